#!/usr/bin/env bash
# What a blind user hears: the real screen reader (Orca, speaking Czech) against the real program,
# its speech read from its debug log. The new-version window speaks the version; at every start
# with 7:30 remembered the focused hour field tells "Buzení v 07:30" the first time it is read;
# the alarm is spoken once, at the moment it shows, as the full-screen alert and as the balloon
# the tray draws itself, with no notification server and without taking the focus. What Orca
# said is printed at the end.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
command -v orca >/dev/null || fail "Orca is not installed (scripts/setup.sh)"
reg="$XDG_DATA_HOME/Tikoš/registry.reg"

start_display
no_system_bus
# No dconf: the accessibility bus keeps its settings in memory (see start_screen_reader).
export GSETTINGS_BACKEND=memory
# The session bus starts the accessibility bus when asked for it, and nothing else: no
# notification server answers.
mkdir -p "$E2E_TMP/services"
cp /usr/share/dbus-1/services/org.a11y.Bus.service "$E2E_TMP/services/"
start_session_bus "$E2E_TMP/services"
start_sound_server
use_czech_locale
start_screen_reader

# Orca's utterances from the Nth on; heard N PATTERN: one of them matches PATTERN (grep -E).
spoken_from() { speech | tail -n +"$(($1 + 1))"; }
heard() { spoken_from "$1" | grep -Eq "$2"; }
utterances() { speech | wc -l; }
# expect_heard N PATTERN WHAT: waits up to 15 s for such an utterance.
expect_heard() {
  wait_for "heard $1 '$2'" 150 || {
    echo "--- Orca said since then:" >&2
    spoken_from "$1" >&2
    fail "$3"
  }
}
# expect_alarm_once N TEXT WHAT: the alarm, spoken with TEXT, and spoken once.
expect_alarm_once() {
  expect_heard "$1" "$2" "$3"
  sleep 2
  [ "$(spoken_from "$1" | grep -c "$2")" = 1 ] || {
    spoken_from "$1" >&2
    fail "$3: spoken more than once"
  }
}
# expect_hour_field N WHAT: the hour field is read, and its first reading tells the alarm.
expect_hour_field() {
  expect_heard "$1" 'Hodina buzení' "$2: the hour field was not read"
  spoken_from "$1" | grep -m1 'Hodina buzení' | grep -q 'Buzení v 07:30,' || {
    spoken_from "$1" >&2
    fail "$2: the hour field was first read with another alarm"
  }
}

# A start after an update, full-screen alarm: the new-version window comes first and speaks the
# version; the main window then reads the remembered alarm.
store_alarm_settings 1
n=$(utterances)
launch_tikos "$exe" "@$E2E_DAY 07:25:00"
expect_heard "$n" 'Nová verze dialog' "the new-version window was not read"
expect_heard "$n" 'Nová verze dialog.*1511250 \(25/11/2015\)' "the new-version window did not speak its version"
n=$(utterances)
close_new_version_window Return
expect_hour_field "$n" "after the new-version window"

# The alarm, full screen: the alert is spoken though it takes no focus.
n=$(utterances)
ring
expect_alert
expect_alarm_once "$n" 'Buzení 07:30' "the full-screen alert was not spoken"
stop_tikos

# Plain starts, the main window first: its focused hour field tells the remembered alarm the
# first time it is read, each time.
sed -i 's/"poslední verze"="[0-9]*"/"poslední verze"="1511250"/' "$reg"
for start in 1 2 3; do
  n=$(utterances)
  launch_tikos "$exe" "@$E2E_DAY 0$((start + 3)):59:3$start"
  await_main_window
  expect_hour_field "$n" "start $start"
  stop_tikos
done

# Balloon style on a desktop with a tray and no notification server: the tray draws its own
# balloon, spoken with the alarm time. The clock stands still until the program is ready.
sed -i 's/"celá obrazovka"="1"/"celá obrazovka"="0"/' "$reg"
launch_tikos "$exe" "$E2E_DAY 07:29:50"
await_main_window
wait_for tray_icon_window 100 || fail "no tray icon"
n=$(utterances)
ring
expect_alarm_once "$n" 'Tikoš 07:30' "the tray's own balloon was not spoken"
stop_tikos

echo "--- what Orca said:"
speech
