#!/usr/bin/env bash
# openbox with tint2 (an XEmbed tray) and dunst on a private session bus, as Debian packages them.
# See real_desktop.sh for what is checked.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/real_desktop.sh"
exe=$1

start_bare_desktop
start_window_manager openbox openbox
start_daemon tint2 tint2
wait_for tray_up 200 || fail "tint2 has no tray: $(cat "$E2E_TMP/tint2.log")"
start_daemon dunst dunst
wait_bus_name org.freedesktop.Notifications dunst

icon_shown() { tray_icon_window >/dev/null; }
tray_click() { click_in "$(tray_icon_window)" 4 4; }
# The icon's menu is the program's own: its entries from the top, or from the bottom.
menu_entry() {
  local keys
  case $1 in
    "Přidat 5 minut") keys="Down Return" ;;
    "Odebrat 5 minut") keys="Down Down Return" ;;
    "Otevřít") keys="Up Up Return" ;;
    "Ukončit") keys="Up Return" ;;
  esac
  local tray
  tray=$(tray_icon_window)
  xdotool mousemove --window "$tray" 4 4 click 3
  wait_for "xdotool search --onlyvisible --classname '^tikos\$' | grep -qv -e '^$TIKOS_WIN\$' -e '^$tray\$'" 50 ||
    fail "no tray menu"
  sleep 0.3
  # shellcheck disable=SC2086
  xdotool key $keys
  sleep 0.5
}
# dunst acts on a notice with the middle button (the left one only closes it).
notice_click() {
  local bubble
  wait_for "xdotool search --onlyvisible --class '^Dunst\$'" 30 || fail "no notice on the screen"
  bubble=$(xdotool search --onlyvisible --class '^Dunst$' | head -n1)
  xdotool mousemove --window "$bubble" 40 20 click 2
  sleep 0.3
}

desktop_trial "$exe"
echo "openbox, tint2, dunst: icon embedded, one click after a minimize, a critical notice that stayed, the menu, settings saved"
sigterm_ends "$exe" 5
