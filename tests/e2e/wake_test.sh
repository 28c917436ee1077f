#!/usr/bin/env bash
# The machine's wake for the alarm, on a private system bus that starts the wake helper of this
# build from the package's own activation file and bus policy, with a stand-in polkit authority:
# the helper refuses what it must, forgets a caller that leaves, survives a flood of malformed
# requests; Tikoš with the choice on makes it hold a timer on the kernel's alarm clock a minute
# before the alarm, moves it with "Přidat 5 minut", drops it when the choice goes off and when
# Tikoš ends (and the helper then ends too); and when polkit says no, nothing is held and the
# user is told.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1
build=$(cd "$(dirname "$exe")/.." && pwd)
services="$build/packaging/test-system-services"
[ -f "$services/cz.tikos.Wake.service" ] || fail "no activation file in $services"
reg="$XDG_DATA_HOME/Tikoš/registry.reg"
answer="$E2E_TMP/polkit.answer"
plog="$E2E_TMP/polkit.log"

# --- A private system bus: the machine's own rules in short, and the package's bus policy -------
cat >"$E2E_TMP/system.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$E2E_TMP/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$services</servicedir>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <deny send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus"/>
    <allow send_destination="org.freedesktop.DBus" send_interface="org.freedesktop.DBus.Introspectable"/>
  </policy>
  <policy user="root">
    <allow own="org.freedesktop.PolicyKit1"/>
    <allow send_destination="org.freedesktop.PolicyKit1"/>
  </policy>
  <include>$here/../../packaging/cz.tikos.Wake.conf</include>
</busconfig>
CONF
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$E2E_TMP/system_bus_socket"
# The helper is started by this bus and inherits its environment; its sanitizers report here.
ASAN_OPTIONS=detect_leaks=1 timeout 290 dbus-daemon --config-file="$E2E_TMP/system.conf" --nofork \
  --nopidfile >"$E2E_TMP/system-bus.log" 2>&1 &
E2E_PIDS+=($!)
wait_for "[ -S '$E2E_TMP/system_bus_socket' ]" 50 || fail "the system bus did not start: $(cat "$E2E_TMP/system-bus.log")"

echo yes >"$answer"
"$E2E_PYTHON" "$here/polkit_standin.py" "$answer" "$plog" 240 >"$E2E_TMP/polkit.out" 2>&1 &
E2E_PIDS+=($!)
wait_for "grep -q ready '$plog'" 100 || fail "the polkit stand-in did not start: $(cat "$E2E_TMP/polkit.out")"

client() { "$E2E_PYTHON" "$here/wake_client.py" "$@"; }
# shot NAME: with TIKOS_WAKE_SHOTS=FOLDER, the screen as FOLDER/wake-NAME.png.
shot() {
  if [ -n "${TIKOS_WAKE_SHOTS:-}" ]; then import -window root "$TIKOS_WAKE_SHOTS/wake-$1.png" || true; fi
}

# The helper's process, while it runs; empty when it has ended.
helper_pid() {
  dbus-send --system --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:cz.tikos.Wake 2>/dev/null | awk '{print $2}' || true
}
# The moments (seconds since the epoch) of the helper's timers on CLOCK_REALTIME_ALARM (clock 8),
# read from its descriptors' fdinfo, one a line.
helper_wakes() {
  local pid=$1 f now
  now=$(date +%s)
  for f in /proc/"$pid"/fdinfo/*; do
    awk -v now="$now" '/^clockid:/ {c=$2} /^it_value:/ {gsub(/[(),]/, " "); s=$2; n=$3}
      END {if (c == 8 && (s > 0 || n > 0)) print now + s + (n > 500000000 ? 1 : 0)}' "$f" 2>/dev/null || true
  done
}
HELPER=""
# expect_wake MOMENT: the helper holds exactly one alarm-clock timer, at MOMENT (within 2 s).
expect_wake() {
  local want=$1 got=""
  for _ in $(seq 100); do
    HELPER=$(helper_pid)
    if [ -n "$HELPER" ]; then
      got=$(helper_wakes "$HELPER" | tr '\n' ' ')
      set -- $got
      if [ $# -eq 1 ] && [ $(( $1 - want )) -ge -2 ] && [ $(( $1 - want )) -le 2 ]; then return 0; fi
    fi
    sleep 0.1
  done
  fail "the helper (pid '${HELPER}') holds '${got}', expected one wake at $want ($(date -d "@$want" +%T)); $(tail -5 "$E2E_TMP/system-bus.log")"
}
# expect_no_wake: the helper holds no timer, and ends within a few seconds.
expect_no_wake() {
  local pid
  for _ in $(seq 100); do
    pid=$(helper_pid)
    [ -z "$pid" ] || [ -z "$(helper_wakes "$pid")" ] && break
    sleep 0.1
  done
  pid=$(helper_pid)
  [ -z "$pid" ] || [ -z "$(helper_wakes "$pid")" ] || fail "the helper still holds $(helper_wakes "$pid"): $1"
  wait_for '[ -z "$(helper_pid)" ]' 100 || fail "the helper holds nothing and did not end: $1"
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
echo "bus fuzz, 600 messages:"; sed 's/^/  /' <<<"$fuzz"
expect_no_wake "after the flood"

# --- Tikoš with the choice on -------------------------------------------------------------------
# The alarm some ten minutes ahead, remembered; the wake choice on.
alarm=$(( ($(date +%s) / 60 + 11) * 60 ))
mkdir -p "$(dirname "$reg")"
printf '%s\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Tikoš]' '' \
  '[HKEY_CURRENT_USER\Software\Tikoš\hlavní]' '"celá obrazovka"="1"' \
  '"pamatovat čas buzení"="1"' '"barva písma"="255"' '"poslední verze"="1511240"' \
  '"probudit počítač"="1"' '' \
  '[HKEY_CURRENT_USER\Software\Tikoš\čas buzení]' "\"hodiny\"=\"$(date -d "@$alarm" +%-H)\"" \
  "\"minuty\"=\"$(date -d "@$alarm" +%-M)\"" '' >"$reg"

# A notice box bears the program's title too.
notice_window() { tikos_window DIALOG; }

start_display notray
start_tikos_after_update "$exe"
expect_wake $((alarm - 60))
grep -q '"kind": "system-bus-name"' "$plog" && grep -q '"action": "cz.tikos.wake"' "$plog" ||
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
xdotool mousemove --window "$TIKOS_WIN" 60 60 click 3
wait_for "xdotool search --onlyvisible --classname '^tikos\$' | grep -qv '^$TIKOS_WIN\$'" 50 ||
  fail "no context menu on the window"
sleep 0.3
xdotool key Down Return
expect_wake $((alarm + 300 - 60))
echo "moved by \"Přidat 5 minut\""

# The choice off in the settings window: the wake goes; on again: it comes back.
settings_box() {
  click_in "$TIKOS_WIN" 25 10                   # menu bar: "Nastavení"
  wait_for "xdotool search --onlyvisible --name '^Nastavení\$'" 50 || fail "no settings window"
  local sw
  sw=$(xdotool search --onlyvisible --name '^Nastavení$' | head -n1)
  click_in "$sw" 12 38                          # "Probudit počítač ze spánku"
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
  click_in "$TIKOS_WIN" 25 10
  wait_for "xdotool search --onlyvisible --name '^Nastavení\$'" 50 || fail "no settings window"
  sw=$(xdotool search --onlyvisible --name '^Nastavení$' | head -n1)
  focus_window "$sw"
  click_in "$sw" 12 38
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

if grep -E 'ERROR: (Address|Leak)Sanitizer|runtime error' "$E2E_TMP/system-bus.log"; then
  fail "the helper's sanitizers reported"
fi
echo "wake: held, moved, dropped; refused, forgotten, fuzzed; denied, no box at the start, one box after a tick"
