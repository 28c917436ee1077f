#!/usr/bin/env bash
# xfce.sh DIR: an XFCE 4.18 desktop on a virtual display of its own: xfwm4, xfce4-panel (its tray
# plugin is a StatusNotifierItem host and an XEmbed tray) and xfce4-notifyd, on a private session
# bus. It stays up until stop.sh DIR (or DESK_HOLD seconds); tikos.sh and shot.sh work in it.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
desk_init "$1"
desk_mark
export XDG_CURRENT_DESKTOP=XFCE DESK_KIND=x11
desk_xvfb
desk_bus session
desk_monitor
# The panel's default layout; without it the panel asks on its first start.
mkdir -p "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
cp /etc/xdg/xfce4/panel/default.xml "$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml"
lib=/usr/lib/x86_64-linux-gnu/xfce4
desk_spawn xfconfd "$lib/xfconf/xfconfd"
wait_for "desk_name_owned org.xfce.Xfconf" 300 || desk_fail "xfconfd did not come"
desk_spawn xfwm4 xfwm4 --compositor=off
wait_for wm_running 600 || desk_fail "xfwm4 did not start"
desk_spawn xfce4-panel xfce4-panel
desk_spawn xfce4-notifyd "$lib/notifyd/xfce4-notifyd"
wait_for "desk_name_owned org.kde.StatusNotifierWatcher" 900 || desk_fail "the panel's tray did not come"
wait_for "desk_name_owned org.freedesktop.Notifications" 600 || desk_fail "xfce4-notifyd did not come"
desk_env
sleep 3
"$here/shot.sh" "$DESK" desktop >/dev/null
desk_hold
