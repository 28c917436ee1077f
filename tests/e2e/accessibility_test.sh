#!/usr/bin/env bash
# The program as a screen reader meets it (the AT-SPI tree, read through pyatspi) and as a user
# without a mouse drives it, on a desktop without a tray: the new-version, settings and About
# windows are dialogs named by their titles and every focusable control in them has a name; the
# face is one text with the time and no pictures, and it reports nothing every second; the alarm
# row tells the alarm time and the time left; Enter presses the focused button; the context-menu
# key and Shift+F10 open the program's own menu; the full-screen alert, and the balloon the tray
# draws itself, are notifications (which a screen reader announces as they show, though they take
# no focus) named with the alarm time. Set TIKOS_SHOTS to a folder to keep
# screenshots of the windows.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
shots=${TIKOS_SHOTS:-$E2E_TMP/shots}
mkdir -p "$shots"
probe() { "$E2E_PYTHON" "$here/a11y_probe.py" "$@"; }

start_display notray
start_session_bus
# The accessibility bus of this session: the launcher registers it on the session bus and starts
# its own bus beside it.
timeout 290 /usr/libexec/at-spi-bus-launcher --launch-immediately >"$E2E_TMP/at-spi.log" 2>&1 &
E2E_PIDS+=($!)
wait_bus_name org.a11y.Bus "the accessibility bus"
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
no_system_bus

# Full-screen alarm at 7:30 remembered, and an older version last run: the new-version window
# comes first. The clock runs from 7:25, well away from the alarm until the test moves it there,
# and the watch for reports falls within the first minute.
store_alarm_settings 1
start_tikos "$exe" '@2026-12-15 07:25:00'

# dialog TITLE SHOT: the window titled TITLE (WIN) is a dialog of that name to a screen reader,
# no focusable control of the program's shown windows is without a name, and a screenshot of the
# window is kept as SHOT.
dialog() {
  local out
  probe window dialog "$1" || fail "the window '$1' is no dialog named by its title"
  out=$(probe unnamed) || fail "unnamed focusable controls with the window '$1' shown: $out"
  import -window "$WIN" "$shots/$2.png" 2>/dev/null || true
}

expect_window 'Nová verze'
dialog 'Nová verze' nova-verze
# The version, a short label of its own, is read in the sentence before it.
probe node label 'Program Tikoš byl aktualizován na verzi: 1511250 (25/11/2015)' ||
  fail "the new-version window's sentence does not carry the version"
# Its own rule: Enter closes it, from its button too.
focus_window "$WIN"
xdotool key Return
window_gone 'Nová verze' 50 || fail "Enter did not close the new-version window"

# The main window: one text with the time, no pictures; the row tells the alarm and the time left.
focus_window "$TIKOS_WIN"
probe face '07:25' || fail "the face is not one text with the time"
probe node text Hodina 'Buzení v 07:30, za 4 minuty.' || fail "the hour field does not tell the alarm"
probe node text Minuta 'Buzení v 07:30, za 4 minuty.' || fail "the minute field does not tell the alarm"
out=$(probe unnamed) || fail "unnamed focusable controls in the main window: $out"
out=$(probe quiet 3) || fail "the program reports changes every second: $out"
import -window "$TIKOS_WIN" "$shots/main.png" 2>/dev/null || true

# Without a tray the context-menu key and Shift+F10 open the program's menu, in the hour field too.
for key in Menu shift+F10; do
  focus_window "$TIKOS_WIN"
  probe menu-by-keys "$key Down" 'Přidat 5 minut' 'Odebrat 5 minut' 'Otevřít' 'Ukončit' ||
    fail "$key does not open the program's menu"
  xdotool key Escape
  sleep 0.3
done

# The settings window: a dialog; the colour button says its colour; the radio pair is a group.
open_from_menu "$TIKOS_WIN" settings
settings=$WIN
dialog 'Nastavení' nastaveni
probe node 'push button' 'Barva písma při buzení přes celou obrazovku: červená' ||
  fail "the colour button does not say its colour"
probe radio-group 'Nastavení ukládat do:' || fail "the radio buttons are not grouped under their label"
focus_window "$settings"
xdotool key Escape
window_gone 'Nastavení' 50 || fail "the settings window stayed"

# The About window: a dialog; Enter on its focused button "Zavřít" presses it.
open_from_menu "$TIKOS_WIN" about
about=$WIN
dialog 'O programu' o-programu
probe node text 'Číslo účtu pro dobrovolný příspěvek' || fail "the account field has no name"
probe node link 'tikos@tikos.invalid' || fail "the e-mail address is no link"
probe node link 'http://www.tikos.invalid' || fail "the web address is no link"
focus_window "$about"
xdotool key Return
window_gone 'O programu' 50 || fail "Enter on the focused \"Zavřít\" did not press it"

# The alarm: the full-screen alert is a notification named with the alarm time.
ring
expect_alert 200
probe window notification 'Buzení 07:30' || fail "the alert is no notification with the alarm time"
stop_tikos

# Balloon style on a desktop with a tray and no notification server: the tray draws its own
# balloon, a notification too, which reads the title and the alarm time.
stop_wm
start_wm
store_alarm_settings 0
start_tikos "$exe" '@2026-12-15 07:20:00'
close_new_version_window Escape
wait_for tray_icon_window 100 || fail "no tray icon"
ring
probe window notification 'Tikoš 07:30' || fail "the tray's own balloon is no notification with the alarm time"
stop_tikos
echo "dialogs and the alarm's notifications with their roles and names, the face one text, keys as without a mouse"
