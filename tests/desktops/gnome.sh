#!/usr/bin/env bash
# gnome.sh DIR [appindicator]: GNOME Shell 43 on X11 (gnome-shell --x11 --replace) on a virtual
# display of its own, with private session and system buses. Plain GNOME has no tray; with
# "appindicator" the AppIndicator extension is switched on and is the StatusNotifierItem host.
# It stays up until stop.sh DIR (or DESK_HOLD seconds).
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
desk_init "$1"
desk_mark
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome DESKTOP_SESSION=gnome DESK_KIND=x11
export XDG_SESSION_TYPE=x11 LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1
desk_xvfb
desk_bus system
# GNOME's helpers (its settings store among them) are started on demand, as on a real session.
desk_bus session activate
desk_monitor
# The welcome tour would cover the screen on a new user's first start.
gsettings set org.gnome.shell welcome-dialog-last-shown-version '999' || true
if [ "${2:-}" = appindicator ]; then
  gsettings set org.gnome.shell enabled-extensions "['ubuntu-appindicators@ubuntu.com']"
  gsettings set org.gnome.shell disable-user-extensions false
fi
desk_log "enabled extensions: $(gsettings get org.gnome.shell enabled-extensions)"
desk_spawn gnome-shell gnome-shell --x11 --replace
wait_for wm_running 1800 || desk_fail "gnome-shell did not start"
wait_for "desk_name_owned org.freedesktop.Notifications" 1800 || desk_fail "GNOME's notifications did not come"
if [ "${2:-}" = appindicator ]; then
  wait_for "desk_name_owned org.kde.StatusNotifierWatcher" 1200 || desk_fail "the AppIndicator extension did not come"
fi
sleep 10
# The shell starts in the overview: Escape leaves it for the desktop, as a user would.
xdotool key Escape || true
desk_env
sleep 3
"$here/shot.sh" "$DESK" desktop >/dev/null
desk_hold
