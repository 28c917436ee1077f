#!/usr/bin/env bash
# sway.sh DIR: sway on the headless back end (no display needed) with waybar (its tray is the
# StatusNotifierItem host) and mako, XWayland on, on a private session bus. sway refuses to run as
# root: the session belongs to a throw-away user (DESK_USER, default "tikosdesk", made if missing),
# and DIR is handed to that user. Screenshots by grim. It stays up until stop.sh DIR (or DESK_HOLD
# seconds).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
desk_init "$1"
desk_mark
export DESK_USER=${DESK_USER:-tikosdesk} DESK_KIND=wayland
id "$DESK_USER" >/dev/null 2>&1 || useradd --create-home --shell /usr/sbin/nologin "$DESK_USER"
chown -R "$DESK_USER" "$DESK"
# The user's runtime folder holds the Wayland socket; grim needs it too.
runtime="$DESK/run"
echo "$runtime" >"$DESK/user-runtime"
as_user() { runuser -u "$DESK_USER" -- env HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" \
  XDG_DATA_HOME="$XDG_DATA_HOME" XDG_CACHE_HOME="$XDG_CACHE_HOME" XDG_RUNTIME_DIR="$runtime" \
  DESK_SESSION="$DESK" ${DBUS_SESSION_BUS_ADDRESS:+DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS"} "$@"; }
# The user's session bus; its policy lets root watch it too.
DESK_AS=as_user desk_bus session
chown "$DESK_USER" "$DESK/session.bus"
desk_monitor
mkdir -p "$XDG_CONFIG_HOME/sway" "$XDG_CONFIG_HOME/waybar"
cat >"$XDG_CONFIG_HOME/sway/config" <<CONF
output HEADLESS-1 resolution 1280x1024 position 0 0
xwayland force
default_border normal
bar {
  swaybar_command waybar
}
exec mako
exec sh -c 'echo "\$DISPLAY" > $DESK/xdisplay; echo "\$WAYLAND_DISPLAY" > $DESK/wdisplay'
CONF
cat >"$XDG_CONFIG_HOME/waybar/config" <<CONF
{ "layer": "top", "position": "top", "height": 30,
  "modules-left": ["sway/workspaces", "sway/window"],
  "modules-right": ["tray", "clock"],
  "tray": { "icon-size": 21, "spacing": 10 } }
CONF
chown -R "$DESK_USER" "$DESK"
desk_spawn sway as_user env WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  WLR_HEADLESS_OUTPUTS=1 XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway sway
wait_for "[ -s '$DESK/xdisplay' ] && [ -s '$DESK/wdisplay' ]" 600 || desk_fail "sway did not start"
DISPLAY=$(cat "$DESK/xdisplay")
WAYLAND_DISPLAY=$(cat "$DESK/wdisplay")
export DISPLAY WAYLAND_DISPLAY XDG_SESSION_TYPE=wayland
export XDG_CURRENT_DESKTOP=sway
# XWayland lets in only its user: root's xdotool, xprop and import are let in by name.
runuser -u "$DESK_USER" -- env DISPLAY="$DISPLAY" xhost +si:localuser:root >/dev/null
wait_for "desk_name_owned org.kde.StatusNotifierWatcher" 600 || desk_fail "waybar's tray did not come"
wait_for "desk_name_owned org.freedesktop.Notifications" 600 || desk_fail "mako did not come"
desk_env
sleep 3
"$here/shot.sh" "$DESK" desktop >/dev/null
desk_hold
