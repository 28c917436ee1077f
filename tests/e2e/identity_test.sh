#!/usr/bin/env bash
# What the installation gives the desktop: a menu entry and an autostart entry of the same name,
# both valid, and a running window whose class and desktop file name match them, so that task bars
# group it under Tikoš's icon and the desktop's start-up settings can switch the autostart off.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
build=$(cd "$(dirname "$exe")/.." && pwd)
root="$E2E_TMP/root"

DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null || fail "installation failed"
menu="$root/usr/share/applications/tikos.desktop"
autostart="$root/etc/xdg/autostart/tikos.desktop"
[ -f "$menu" ] || fail "no menu entry"
[ -f "$autostart" ] || fail "no autostart entry"
desktop-file-validate "$menu" || fail "the menu entry is not valid"
desktop-file-validate "$autostart" || fail "the autostart entry is not valid"

key() { sed -n "s/^$2=//p" "$1"; }
for entry in "$menu" "$autostart"; do
  [ "$(key "$entry" Exec)" = tikos ] || fail "$entry does not start tikos"
  [ "$(key "$entry" Icon)" = tikos ] || fail "$entry has another icon"
  [ "$(key "$entry" StartupWMClass)" = Tikos ] || fail "$entry names another window class"
  ! grep -q '^Hidden=true' "$entry" || fail "$entry is switched off"
done
ls "$root"/usr/share/icons/hicolor/*/apps/tikos.png >/dev/null || fail "the icon named by the entries is not installed"

start_display
start_tikos "$exe"
# The class is plain ASCII, as window managers read it (Latin-1), and is the one the menu entry
# names; the title stays "Tikoš". So for every window of the program.
open_from_menu "$TIKOS_WIN" settings
for w in "$TIKOS_WIN" "$WIN"; do
  wm_class=$(xprop -id "$w" WM_CLASS)
  [ "$wm_class" = "WM_CLASS(STRING) = \"tikos\", \"$(key "$menu" StartupWMClass)\"" ] ||
    fail "window class $wm_class, menu entry $(key "$menu" StartupWMClass)"
  ! xprop -id "$w" WM_CLASS | LC_ALL=C grep -q '[^ -~]' || fail "the window class is not plain ASCII"
done
xprop -id "$TIKOS_WIN" _NET_WM_NAME | grep -qF '= "Tikoš"' || fail "title: $(xprop -id "$TIKOS_WIN" _NET_WM_NAME)"
desktop_file=$(xprop -id "$TIKOS_WIN" _KDE_NET_WM_DESKTOP_FILE | sed -n 's/.* = "\(.*\)"$/\1/p')
[ "$desktop_file.desktop" = "$(basename "$menu")" ] || fail "the window names the desktop file '$desktop_file'"
stop_tikos
echo "menu and autostart entries installed and valid; the window's class and desktop file match"
