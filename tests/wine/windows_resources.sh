# What a Windows program carries besides its code, read with windres; sourced by the installer's test,
# after tests/support/checks.sh.

# The sizes of a program's icon group, "256 48 32 16": windres writes each width as an octal byte, and
# 0 is 256.
icon_sizes() {
  local width
  for width in $(x86_64-w64-mingw32-windres -i "$1" -O rc 2>/dev/null |
    sed -n '/RT_GROUP_ICON/,/^END/ s/^ *"\\\([0-7]*\)\\.*Element no.*/\1/p'); do
    [ "$((8#$width))" -eq 0 ] && printf '256 ' || printf '%d ' "$((8#$width))"
  done
}

# The bytes of a program's first icon images, to tell two programs' icons apart.
icon_data() { x86_64-w64-mingw32-windres -i "$1" -O rc 2>/dev/null | awk '/RT_ICON/ { icon = 1 } /RT_GROUP_ICON/ { exit } icon'; }

# That the program's version resource names its version and the project, as the programs' own do.
expect_version_resource() {  # program version
  local resources value
  resources=$(x86_64-w64-mingw32-windres -i "$1" -O rc 2>/dev/null)
  for value in "\"FileVersion\", \"$2\"" '"CompanyName", "the one_extract authors"' '"ProductName", "one_extract"'; do
    grep -qF "$value" <<<"$resources" && pass "$(basename "$1")'s version resource has $value" ||
      fail "$(basename "$1")'s version resource lacks $value"
  done
}
