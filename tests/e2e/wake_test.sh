#!/usr/bin/env bash
# wait_for expands the commands it is given when it runs them: they are single-quoted on purpose.
# shellcheck disable=SC2016
# The machine's wake for the alarm, on a private system bus that starts the wake helper of this
# build from the package's own activation file and bus policy, with a stand-in polkit authority:
# the helper refuses what it must, forgets a caller that leaves, survives a flood of malformed
# requests; Tikoš with the choice on makes it hold a timer on the kernel's alarm clock a minute
# before the alarm (the helper running as its own user with only CAP_WAKE_ALARM), moves it with
# "Přidat 5 minut", holds it again when the helper dies, drops it when the choice goes off and
# when Tikoš ends (and the helper then ends too); and when polkit says no, nothing is held and
# the user is told.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
source "$here/system_bus.sh"
exe=$1
build=$(cd "$(dirname "$exe")/.." && pwd)
reg="$XDG_DATA_HOME/Tikoš/registry.reg"
start_system_bus "$build"
answer="$SB_ANSWER"
plog="$SB_POLKIT_LOG"

client() { "$E2E_PYTHON" "$here/wake_client.py" "$@"; }
# shot NAME: with TIKOS_WAKE_SHOTS=FOLDER, the screen as FOLDER/wake-NAME.png.
shot() {
  if [ -n "${TIKOS_WAKE_SHOTS:-}" ]; then import -window root "$TIKOS_WAKE_SHOTS/wake-$1.png" || true; fi
}

# --- The helper alone ---------------------------------------------------------------------------
refusals=$(client refusals)
for line in "past cz.tikos.Wake.Error.Past" "now cz.tikos.Wake.Error.Past" \
            "far cz.tikos.Wake.Error.TooFar" "max cz.tikos.Wake.Error.TooFar" "min cz.tikos.Wake.Error.Past"; do
  grep -qx "$line" <<<"$refusals" || fail "refusal '$line' not met: $refusals"
done
# A caller that leaves the bus without withdrawing: its wake goes with it. Another connection's
# forged word that it left changes nothing.
now=$(date +%s)
client hold-and-leave 3600 4 >"$E2E_TMP/leaver.out" 2>&1 &
leaver=$!
E2E_PIDS+=("$leaver")
wait_for "grep -q forged '$E2E_TMP/leaver.out'" 100 || fail "the leaving caller's hold: $(cat "$E2E_TMP/leaver.out")"
grep -q '^ok$' "$E2E_TMP/leaver.out" || fail "the leaving caller's hold: $(cat "$E2E_TMP/leaver.out")"
sleep 1
expect_wake $((now + 3600))
wait "$leaver"
expect_no_wake "after its caller left the bus"
# Malformed and stray requests: each is refused and the helper goes on.
fuzz=$(client fuzz 600 21)
grep -q '^after ok$' <<<"$fuzz" || fail "the helper does not answer after the flood: $fuzz"
echo "bus fuzz, 600 messages:"; awk '{print "  " $0}' <<<"$fuzz"
expect_no_wake "after the flood"

# --- Tikoš with the choice on -------------------------------------------------------------------
# The alarm some ten minutes ahead, remembered; the wake choice on.
alarm=$(( ($(date +%s) / 60 + 11) * 60 ))
remember_wake_alarm "$reg" "$(date -d "@$alarm" +%-H)" "$(date -d "@$alarm" +%-M)"

# A notice box bears the program's title too.
notice_window() { tikos_window DIALOG; }

start_display notray
start_tikos_after_update "$exe"
expect_wake $((alarm - 60))
# Started by the bus as root, it runs as its own user with the one capability, and holds the wake.
expect_helper_confined "$HELPER" "started by the bus as root, holding the wake"
{ grep -q '"kind": "system-bus-name"' "$plog" && grep -q '"action": "cz.tikos.wake"' "$plog"; } ||
  fail "polkit was not asked about the caller's bus name and the wake action: $(cat "$plog")"
echo "held a minute before the alarm at $(date -d "@$alarm" +%H:%M)"
no_rtc=
if [ -z "$(ls /sys/class/rtc 2>/dev/null)" ]; then
  # A machine with alarm timers but no real-time clock to wake it (as a VM may be): the timer is
  # held, and the settings window says that it cannot wake the machine; no box at the start.
  no_rtc=1
  wait_for "grep -q 'jádro systému nemá budík' '$E2E_TMP/tikos.log'" 100 ||
    fail "no real-time clock here, and it was not found: $(cat "$E2E_TMP/tikos.log")"
  sleep 1
  [ -z "$(notice_window)" ] || fail "a notice box at the start"
  echo "no real-time clock on this machine: no box at the start"
fi

# "Přidat 5 minut" from the window's menu (no tray here): the wake moves.
focus_window "$TIKOS_WIN"
add_five_minutes_from_window_menu
expect_wake $((alarm + 300 - 60))
echo "moved by \"Přidat 5 minut\""

# The helper dies (killed, out of memory): Tikoš sees its name go and asks again, and the bus
# starts a new helper that holds the wake. Ended by SIGTERM, the same.
for sig in KILL TERM; do
  old=$HELPER
  kill -$sig "$old"
  wait_for "! kill -0 $old" 50 || fail "SIG$sig did not end the helper"
  expect_wake $((alarm + 300 - 60))
  [ "$HELPER" != "$old" ] || fail "the same helper holds the wake after SIG$sig"
  echo "the helper ended by SIG$sig: the wake held again by a new one"
done

# The choice off in the settings window: the wake goes; on again: it comes back.
settings_box() {
  open_from_menu "$TIKOS_WIN" settings
  local sw
  sw=$WIN
  click_setting "$sw" wake
  focus_window "$sw"
  xdotool key Escape
  sleep 0.3
}
settings_box
expect_no_wake "after the choice went off"
echo "dropped when the choice went off"
if [ -n "$no_rtc" ]; then
  # Ticked by the user where the machine cannot be woken: one box, beside the settings window and
  # not over it, with the focus: Enter closes the box and leaves the settings window open.
  open_from_menu "$TIKOS_WIN" settings
  sw=$WIN
  focus_window "$sw"
  click_setting "$sw" wake
  wait_for '[ -n "$(notice_window)" ]' 50 || fail "no notice box after the tick"
  nw=$(notice_window)
  sleep 0.5
  shot ticked
  read -r sx sy swd sht <<<"$(window_box "$sw")"
  read -r nx ny nwd nht <<<"$(window_box "$nw")"
  [ $((nx + nwd)) -le "$sx" ] || [ "$nx" -ge $((sx + swd)) ] || [ $((ny + nht)) -le "$sy" ] ||
    [ "$ny" -ge $((sy + sht)) ] || fail "the box ($nx $ny $nwd $nht) covers the settings window ($sx $sy $swd $sht)"
  [ "$(xdotool getwindowfocus)" = "$nw" ] || fail "the box has no focus: $(xdotool getwindowfocus), box $nw"
  xdotool key Return
  wait_for '[ -z "$(notice_window)" ]' 50 || fail "Enter did not close the box"
  window_viewable "$sw" || fail "Enter closed the settings window"
  focus_window "$sw"
  xdotool key Escape
  sleep 0.3
  echo "ticked where the machine cannot be woken: one box beside the settings window, closed by Enter"
else
  settings_box
fi
expect_wake $((alarm + 300 - 60))
stop_tikos
expect_no_wake "after Tikoš ended"
grep -q '"probudit počítač"="1"' "$reg" || fail "the choice was not saved: $(cat "$reg")"
echo "dropped when Tikoš ended; the helper ended too"

# --- polkit says no -----------------------------------------------------------------------------
echo no >"$answer"
asked=$(grep -c '"answer"' "$plog")
sed -i 's/"poslední verze"="[0-9]*"/"poslední verze"="1511240"/' "$reg"
start_tikos_after_update "$exe"
wait_for "[ \$(grep -c '\"answer\": false' '$plog') -ge 1 ]" 100 || fail "polkit was not asked again: $(cat "$plog")"
wait_for "grep -q 'systém to nedovolil' '$E2E_TMP/tikos.log'" 100 || fail "the refusal was not found: $(cat "$E2E_TMP/tikos.log")"
sleep 1
[ -z "$(notice_window)" ] || fail "a notice box at the start"
shot denied
pid=$(helper_pid)
[ -z "$pid" ] || [ -z "$(helper_wakes "$pid")" ] || fail "a wake is held although polkit said no"
[ "$(grep -c 'Počítač se kvůli buzení neprobudí' "$E2E_TMP/tikos.log")" -eq 1 ] || fail "found more than once: $(cat "$E2E_TMP/tikos.log")"
stop_tikos
echo "polkit said no ($(( $(grep -c '"answer"' "$plog") - asked )) question): nothing held, no box at the start"

expect_sanitizers_quiet
echo "wake: held by a confined helper, moved, held again after the helper died, dropped; refused, forgotten, fuzzed; denied, no box at the start, one box after a tick"
