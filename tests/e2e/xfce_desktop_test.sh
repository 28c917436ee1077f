#!/usr/bin/env bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# XFCE's own parts: xfwm4, xfce4-panel (its tray is a StatusNotifierItem host) and xfce4-notifyd,
# on a private session bus. See real_desktop.sh for what is checked.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/real_desktop.sh"
exe=$1

start_bare_desktop
# A panel with the tray alone, so that the icon is the only thing drawn on it.
mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
cat >"$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array"><value type="int" value="1"/></property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
start_daemon xfconfd /usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd
wait_bus_name org.xfce.Xfconf xfconfd
start_window_manager xfwm4 xfwm4 --compositor=off
start_daemon panel xfce4-panel
panel=$DAEMON_PID
wait_bus_name org.kde.StatusNotifierWatcher xfce4-panel
start_daemon notifyd /usr/lib/x86_64-linux-gnu/xfce4/notifyd/xfce4-notifyd
wait_bus_name org.freedesktop.Notifications xfce4-notifyd

# The icon on the panel: the box of what differs from the panel's own colour in its strip.
icon_box() { import -window root -crop 1280x30+0+0 +repage png:- 2>/dev/null | convert - -trim -format '%w %h %X %Y\n' info:; }
icon_shown() {
  sni tooltip >/dev/null 2>&1 || return 1
  local w h x y
  read -r w h x y < <(icon_box) || return 1
  [ "$w" -gt 4 ] && [ "$w" -le 30 ] && [ "$h" -le 30 ]
}
# The icon's place is read until two looks agree: a panel still laying out its plugins moves it.
tray_click() {
  local w h x y box last=""
  for _ in $(seq 20); do
    box=$(icon_box)
    [ -n "$box" ] && [ "$box" = "$last" ] && break
    last=$box
    sleep 0.2
  done
  read -r w h x y <<<"$box"
  xdotool mousemove $((x + w / 2)) $((y + h / 2)) click 1 mousemove 640 1000
  sleep 0.3
}
# The panel turns a pick from its menu into this call on the icon's menu.
menu_entry() { sni click "$1"; sleep 0.5; }
# xfce4-notifyd shows the notice's default action as its button, at the bottom right; a click on
# the rest of the notice only dismisses it.
notice_click() {
  local bubble w h
  wait_for "xdotool search --onlyvisible --classname '^xfce4-notifyd\$'" 30 || fail "no notice on the screen"
  bubble=$(xdotool search --onlyvisible --classname '^xfce4-notifyd$' | head -n1)
  read -r w h < <(xwininfo -id "$bubble" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')
  click_in "$bubble" $((w - 55)) $((h - 30))
}

desktop_trial "$exe"
echo "XFCE: icon on the panel, one click after a minimize, a critical notice that stayed, the menu, settings saved"

# The tray goes while the window is hidden in it: the window comes back, minimized.
start_tikos "$exe"
wait_for icon_shown 100 || fail "the tray does not show the icon again"
tray_click
wait_for '[ "$(window_state "$TIKOS_WIN")" = Withdrawn ]' 30 || fail "a click did not hide the window"
kill "$panel"
wait_for '[ "$(window_state "$TIKOS_WIN")" = Iconic ]' 100 ||
  fail "the panel ended and left the window hidden ($(window_report "$TIKOS_WIN"))"
stop_tikos
echo "XFCE: the panel ended, the window came back minimized"

sigterm_ends "$exe" 5
