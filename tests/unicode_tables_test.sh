#!/bin/bash
# The committed table of characters a name shows escaped is the one Debian's unicode-data gives: the
# generator run again, compared line by line.
#   unicode_tables_test.sh SOURCE_FOLDER
set -u
source "$(dirname "$0")/support/checks.sh"
[ -f /usr/share/unicode/UnicodeData.txt ] || stop "no /usr/share/unicode/UnicodeData.txt (apt-get install unicode-data)"
generated=$(bash "$1/scripts/make_invisible_characters.sh") || stop "the generator failed"
check "src/platform/invisible_characters.inc is the generator's (scripts/make_invisible_characters.sh)" \
  "$(diff <(echo "$generated") "$1/src/platform/invisible_characters.inc" && echo same)" same
finish
