#!/usr/bin/env bash
# kde.sh DIR: KDE Plasma 5.27 on X11 on a virtual display of its own: kwin_x11 (no compositing),
# kded5, plasmashell (software GL), with private session and system buses. plasmashell holds the
# tray (a StatusNotifierItem host) and the notification server. It stays up until stop.sh DIR
# (or DESK_HOLD seconds).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
desk_init "$1"
desk_mark
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 DESKTOP_SESSION=plasma
export XDG_SESSION_TYPE=x11 KWIN_COMPOSE=N LIBGL_ALWAYS_SOFTWARE=1 DESK_KIND=x11
desk_xvfb
desk_bus system
desk_bus session activate
desk_monitor
desk_spawn kwin_x11 kwin_x11 --replace
wait_for wm_running 1200 || desk_fail "kwin did not start"
desk_spawn kded5 kded5
wait_for "desk_name_owned org.kde.kded5" 1200 || desk_fail "kded5 did not come"
desk_spawn plasmashell plasmashell
wait_for "desk_name_owned org.kde.plasmashell" 1800 || desk_fail "plasmashell did not come"
wait_for "desk_name_owned org.freedesktop.Notifications" 1800 || desk_fail "Plasma's notifications did not come"
desk_env
sleep 20
"$here/shot.sh" "$DESK" desktop >/dev/null
desk_hold
