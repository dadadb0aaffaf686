# Wine and its registry as the installer's test reads them. Source it after checks.sh, with `work` (a
# scratch folder), `log` (where every Wine call's own output goes) and `link_reader` (the shortcut
# reader's .exe) set.
# Every Wine call's own output goes to a file: a process it leaves running must not hold a pipe of ours.
quiet() { "$@" >>"$log" 2>&1 </dev/null; }
# The data of one value ("" for the default), or nothing when the key or value is missing.
reg_value() {
  local key=$1 name=$2 output
  if [ -z "$name" ]; then
    output=$(wine_tool reg query "$key" /ve 2>/dev/null </dev/null)
  else
    output=$(wine_tool reg query "$key" /v "$name" 2>/dev/null </dev/null)
  fi
  tr -d '\r' <<<"$output" | awk -F '    ' 'NF >= 4 && $3 ~ /^REG_/ { print $4 }'
}
reg_type() {  # key name
  wine_tool reg query "$1" /v "$2" 2>/dev/null </dev/null | tr -d '\r' | awk -F '    ' 'NF >= 4 && $3 ~ /^REG_/ { print $3 }'
}
# A key as reg export writes it, in UTF-8; nothing where the key (or the registry view) does not exist.
export_text() {  # key [view]
  wine_tool reg export "$1" "$work/export.reg" /y ${2:+/reg:$2} >/dev/null 2>&1 </dev/null &&
    iconv -f UTF-16LE -t UTF-8 "$work/export.reg" 2>/dev/null | tr -d '\r'
}
# The user's classes and our entry, exported once to be read many times: a Wine start per value would
# take most of the test's time.
load_registry() {  # key...
  local key
  : >"$work/loaded.reg"
  for key in "$@"; do
    export_text "$key" >>"$work/loaded.reg" || echo "note: reg export of $key failed (status $?); Wine's last lines: $(tail -n 4 "$log")"
  done
}
# The lines of one key from the last load_registry.
loaded_key() {  # key
  local full=${1/#HKCU\\/HKEY_CURRENT_USER\\}
  awk -v key="[$full]" '/^\[/ { inside = (tolower($0) == tolower(key)); next } inside' "$work/loaded.reg"
}
# A value from the last load_registry, as reg_value gives it: a string, or a number as 0x1.
loaded_value() {  # key name
  local data
  data=$(loaded_key "$1" | awk -v name="$2" '
    (name == "" && index($0, "@=") == 1) || (name != "" && index($0, "\"" name "\"=") == 1) {
      print substr($0, index($0, "=") + 1); exit
    }')
  case $data in
    dword:*) printf '0x%x\n' "$((16#${data#dword:}))" ;;
    \"*) data=${data#\"}; data=${data%\"}; data=${data//\\\"/\"}; printf '%s\n' "${data//\\\\/\\}" ;;
    *) printf '%s\n' "$data" ;;
  esac
}
expect_value() {  # key name wanted what (read from the last load_registry)
  local got
  got=$(loaded_value "$1" "$2")
  [ "$got" = "$3" ] && pass "$4" || fail "$4: $1 [$2] is '$got', not '$3'"
}
# Whether a value stands, whatever its data (an empty one included).
expect_present() {  # key name what (read from the last load_registry)
  loaded_key "$1" | awk -v name="$2" 'index($0, "\"" name "\"=") == 1 { found = 1 } END { exit !found }' &&
    pass "$3" || fail "$3: $1 has no value $2"
}
expect_unset() {  # key what: the key's default value is not set (read from the last load_registry)
  local got
  got=$(loaded_value "$1" "")
  [ -z "$got" ] || [ "$got" = "(value not set)" ] && pass "$2" || fail "$2: $1's default value is '$got'"
}
# Waits for an uninstall's steps to end, should they outlive the uninstall.exe that started them (NSIS's
# own copy, %TEMP%\~nsuN.tmp, did). The server stays up between the test's calls (it is started
# persistent), which saves a start each time.
settle() {
  local waited=0
  while pgrep -f '~nsu[^ ]*[.]tmp|uninstall-steps[.]exe' >/dev/null && [ "$waited" -lt 600 ]; do
    sleep 0.1
    waited=$((waited + 1))
  done
}
# The silent uninstall of the install at FOLDER. uninstall.exe waits for the steps it runs: once it
# returns, its entry and every file of ours are gone, uninstall.exe itself too, and the folder unless
# something stays in it: the user's own files, or uninstall.exe where it cannot move itself off the
# folder's volume (it stays until the next restart).
uninstall_at() {  # FOLDER (a Unix path) [WHAT STAYS, as find lists it: "./uninstall.exe"]
  local left
  quiet wine "$1/uninstall.exe" /S
  left=$([ -d "$1" ] && cd "$1" && find . | sort | paste -sd ' ')
  [ "$left" = "${2:+. $2}" ] && ! quiet wine_tool reg query "$uninstall_key" &&
    pass "uninstall.exe /S at $(basename "$1") returns with $([ -n "${2:-}" ] && echo "only $2 left" || echo "the folder gone")" ||
    fail "uninstall.exe /S at $(basename "$1") returned with '$left' left, and its entry: $(wine_tool reg query "$uninstall_key" 2>&1 | head -n 2)"
  settle
}
windows_path() { wine_tool winepath -w "$1" 2>/dev/null | tr -d '\r'; }
# A shortcut's fields as the link reader prints them ("target: ...", "arguments: ...").
read_link() { wine "$link_reader" "$(windows_path "$1")" 2>>"$log" </dev/null | tr -d '\r'; }
link_field() { sed -n "s/^$2: //p" <<<"$1"; }  # fields field
# Runs a registered command line, '"PROGRAM" [OPTION] "%1"', for a file or folder as Explorer would.
run_registered() {  # command-line path
  local program option
  program=$(sed -E 's/^"([^"]*)"( --[a-z-]+)? "%1"$/\1/' <<<"$1")
  option=$(sed -E 's/^"([^"]*)"( (--[a-z-]+))? "%1"$/\3/' <<<"$1")
  [ "$program" != "$1" ] || { fail "not a command line of the form \"PROGRAM\" \"%1\": $1"; return; }
  (cd "$(dirname "$2")" && timeout 120 wine "$program" $option "$(windows_path "$2")" >>"$log" 2>&1 </dev/null)
  settle
}
# Runs a shortcut's target with its arguments and then the given files, as Send to does: one run.
run_link() {  # file.lnk path...
  local fields target arguments paths=() path
  fields=$(read_link "$1")
  target=$(link_field "$fields" target)
  arguments=$(link_field "$fields" arguments)
  shift
  for path in "$@"; do paths+=("$(windows_path "$path")"); done
  (cd "$work" && timeout 120 wine "$target" $arguments "${paths[@]}" >>"$log" 2>&1 </dev/null)
  settle
}
export_key() {  # key [view]: its lines sorted, or "absent"
  local text
  text=$(export_text "$@") && sort <<<"$text" || echo absent
}
# What the user's registry, the machine's keys and the install's folders hold, to compare before and
# after: needs `user_keys`, `machine_keys`, `install_folder`, `desktop`, `send_to` and `start_menu`.
snapshot() {
  local key view folder
  for key in "${user_keys[@]}"; do echo "== $key"; export_key "$key"; done
  for key in "${machine_keys[@]}"; do
    for view in 32 64; do echo "== $key /reg:$view"; export_key "$key" "$view"; done
  done
  for folder in "$install_folder" "$desktop" "$send_to" "$start_menu"; do
    echo "== $folder"
    (cd "$folder" 2>/dev/null && find . -mindepth 1 -exec sh -c 'printf "%s " "$1"; [ -f "$1" ] && cksum <"$1" || echo' _ {} \; | sort)
  done
}
# The lines two snapshots differ in, with the key or folder each stands under, on one line (the
# mutation runner shows a failure's first line only).
differences() {  # before after
  diff <(awk '/^== /{where=$0; next} {print where ": " $0}' <<<"$1") \
       <(awk '/^== /{where=$0; next} {print where ": " $0}' <<<"$2") | grep '^[<>]' | head -n 6 | paste -sd ' '
}
expect_as_before() {  # snapshot-before what
  local after
  after=$(snapshot)
  [ "$1" = "$after" ] && pass "$2" || fail "$2: $(differences "$1" "$after")"
}
# Sets the user's Path, of a type (REG_SZ, REG_EXPAND_SZ), or removes it.
set_path() {  # type value, or "missing"
  quiet wine_tool reg delete 'HKCU\Environment' /v Path /f
  [ "$1" = missing ] || quiet wine_tool reg add 'HKCU\Environment' /v Path /t "$1" /d "$2" /f
}
# A shortcut read back from its own bytes: its target, its arguments, its icon and words of its
# description.
# A program's shortcut shows the program's own first icon; a document's, none of its own.
expect_link() {  # file.lnk target arguments description-words what
  local file=$1 what=$5
  [ -f "$file" ] || { fail "$what: no $file"; return; }
  local fields target arguments description icon wanted_icon=""
  fields=$(read_link "$file")
  target=$(link_field "$fields" target)
  arguments=$(link_field "$fields" arguments)
  description=$(link_field "$fields" description)
  icon=$(link_field "$fields" icon)
  case $2 in *.exe) wanted_icon="$2,0" ;; esac
  [ "$target" = "$2" ] && [ "$arguments" = "$3" ] && [ "$icon" = "$wanted_icon" ] && grep -qF "$4" <<<"$description" &&
    pass "$what" || fail "$what: '$target' '$arguments', icon '$icon' ('$description')"
}
