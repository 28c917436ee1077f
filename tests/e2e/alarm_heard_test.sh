#!/usr/bin/env bash
# The alarm is heard through a muted or turned-down output: a private sound server's output is
# recorded at the alarm, and afterwards it is as the user left it, whether the sound played out or
# the program was closed while it played.
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
exe=$1

start_display
start_sound_server
# No login manager here, and never the machine's own system bus.
no_system_bus
mkdir -p "$E2E_TMP/work"
cd "$E2E_TMP/work"

# tone SECONDS: "Tikoš.wav" in the current folder, where the program looks first; with "none" no
# such file, with "bad" one that is no sound (the desktop's alarm sound plays for both).
tone() {
  rm -f Tikoš.wav
  case $1 in
    none) return ;;
    bad) echo 'no sound' >Tikoš.wav && return ;;
  esac
  python3 - "$1" <<'PY'
import math, struct, sys, wave
seconds = float(sys.argv[1])
with wave.open("Tikoš.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(22050)
    w.writeframes(b"".join(struct.pack("<h", int(30000 * math.sin(i * 2 * math.pi * 660 / 22050)))
                           for i in range(int(seconds * 22050))))
PY
}

# The loudest sample of a raw 16-bit recording.
peak() {
  python3 -c 'import sys, array; a = array.array("h", open(sys.argv[1], "rb").read()); print(max(map(abs, a), default=0))' "$1"
}

# The processes playing a sound for the program.
players() { pgrep -f -- '--tikos-sound-player' || true; }

# heard WHAT MUTE VOLUME SECONDS END: the output muted (1) or not at VOLUME, a tone of SECONDS (or as
# tone takes it), and
# the program left to let the sound play out (END=played), closed while it plays (END=closed) or
# killed then (END=killed).
heard() {
  local what=$1 mute=$2 volume=$3 seconds=$4 end=$5 before rec loudest
  pactl set-sink-mute out "$mute"
  pactl set-sink-volume out "$volume"
  before=$(output_state)
  [[ "$before" =~ ^(yes|no)\ [0-9]+$ ]] || fail "$what: cannot read the output's state: '$before'"
  tone "$seconds"
  start_tikos "$exe" '2026-12-15 07:29:00'
  focus_window "$TIKOS_WIN"
  xdotool key 7 Tab 3 0
  sleep 0.5
  parec -d out.monitor --raw --format=s16le --channels=1 --rate=8000 >"$E2E_TMP/rec.raw" &
  rec=$!
  E2E_PIDS+=("$rec")
  set_clock '@2026-12-15 07:29:57'
  if ! wait_for "pactl list short sink-inputs | grep -q ." 150; then
    import -window root /tmp/heard-fail.png 2>/dev/null || true
    fail "$what: no sound at the alarm (alert shown: $(xdotool search --onlyvisible --name '^Upozornění$' | wc -l); $(cat "$E2E_TMP/tikos.log"))"
  fi
  if [ "$end" = closed ]; then
    sleep 1
    stop_tikos
    [ "$(output_state)" = "$before" ] || fail "$what: closed during the sound, the output is left at '$(output_state)', not '$before'"
    [ -z "$(players)" ] || fail "$what: a sound player outlived the program: $(players)"
  elif [ "$end" = killed ]; then
    sleep 1
    kill -KILL "$TIKOS_PID"
    wait_for "[ \"\$(output_state)\" = '$before' ]" 50 ||
      fail "$what: killed during the sound, the output is left at '$(output_state)', not '$before'"
    wait_for "[ -z \"\$(players)\" ]" 50 || fail "$what: a sound player outlived the killed program: $(players)"
  else
    wait_for "! pactl list short sink-inputs | grep -q ." 150 || fail "$what: the sound did not end"
    wait_for "[ \"\$(output_state)\" = '$before' ]" 50 ||
      fail "$what: after the sound the output is '$(output_state)', not '$before'"
    # Between alarms the program holds no connection to the sound server, and no process of it.
    wait_for "! pactl list clients | grep -q 'application.process.id = \"$TIKOS_PID\"'" 50 ||
      fail "$what: still connected to the sound server after the sound"
    wait_for "[ -z \"\$(pgrep -P $TIKOS_PID)\" ]" 50 || fail "$what: left after the sound: $(pgrep -P "$TIKOS_PID" -a)"
    # The sound server's client libraries never come into the program that runs all day.
    ! grep -E 'libpulse|libsndfile|libcanberra-pulse' "/proc/$TIKOS_PID/maps" >/dev/null ||
      fail "$what: the program has loaded the sound server's client: $(grep -oE '[^/]*(pulse|sndfile)[^/]*$' "/proc/$TIKOS_PID/maps" | sort -u | tr '\n' ' ')"
    stop_tikos
  fi
  kill "$rec" 2>/dev/null || true
  wait "$rec" 2>/dev/null || true
  loudest=$(peak "$E2E_TMP/rec.raw")
  [ "$loudest" -gt 1000 ] || fail "$what: the output carried no sound (loudest sample $loudest)"
  echo "$what: heard (loudest sample $loudest), output back at '$before'"
}

heard "muted" 1 100% 1.5 played
heard "at 5 %" 0 5% 1.5 played
heard "muted at 5 %, closed while it sounds" 1 5% 20 closed
heard "muted, killed while it sounds" 1 100% 20 killed
heard "muted, no sound file" 1 100% none played
heard "muted, a sound file that is no sound" 1 100% bad played
