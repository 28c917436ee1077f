#!/usr/bin/env bash
# Real runs of the program: settings changed through its windows survive the next start, first in
# the INI file, then in the key tree.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
ini="$XDG_CONFIG_HOME/Tikoš/Tikoš.ini"
reg="$XDG_DATA_HOME/Tikoš/registry.reg"

start_display

# Run 1: alarm hour 6, remember it, store in the INI file.
start_tikos "$exe"
focus_window "$TIKOS_WIN"
xdotool key BackSpace 6
open_from_menu "$TIKOS_WIN" settings
sw=$WIN
click_setting "$sw" remember
click_setting "$sw" ini
[ -f "$ini" ] || fail "choosing the INI file did not write it at once"
focus_window "$sw"
xdotool key Escape
stop_tikos
ini_text "$ini" | grep -qx 'pamatovat čas buzení=1' || fail "remembering not stored: $(ini_text "$ini")"
ini_text "$ini" | grep -qx 'hodiny=6' || fail "alarm hour not stored: $(ini_text "$ini")"
if [ -f "$reg" ] && grep -qF "Software\\Tikoš\\" "$reg"; then fail "the key tree still holds settings"; fi

# Run 2: the hour comes back; switch to the key tree.
start_tikos "$exe"
open_from_menu "$TIKOS_WIN" settings
sw=$WIN
click_setting "$sw" registry
[ ! -f "$ini" ] || fail "the INI file was not deleted"
focus_window "$sw"
xdotool key Escape
stop_tikos
grep -q '"hodiny"="6"' "$reg" || fail "alarm hour not in the key tree: $(cat "$reg")"

# Run 3: still there after a start and close in the key tree.
start_tikos "$exe"
stop_tikos
grep -q '"hodiny"="6"' "$reg" || fail "alarm hour lost: $(cat "$reg")"
grep -q '"pamatovat čas buzení"="1"' "$reg" || fail "remembering lost"
echo "settings kept across three runs"
