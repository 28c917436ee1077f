#!/usr/bin/env bash
# openbox.sh DIR: openbox with tint2 (an XEmbed tray) and dunst on a virtual display of its own and
# a private session bus. It stays up until stop.sh DIR (or DESK_HOLD seconds).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
desk_init "$1"
desk_mark
export DESK_KIND=x11
desk_xvfb
desk_bus session
desk_monitor
desk_spawn openbox openbox
wait_for wm_running 600 || desk_fail "openbox did not start"
desk_spawn tint2 tint2
desk_spawn dunst dunst
wait_for "xdotool search --classname tint2" 600 || desk_fail "tint2 did not come"
wait_for "desk_name_owned org.freedesktop.Notifications" 600 || desk_fail "dunst did not come"
desk_env
sleep 3
"$here/shot.sh" "$DESK" desktop >/dev/null
desk_hold
