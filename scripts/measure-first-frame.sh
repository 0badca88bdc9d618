#!/usr/bin/env bash
# Measures the time from starting the program to its first frame, over several starts on a
# private Xvfb display with openbox, from the first-frame timestamp in the program's debug log.
# Usage: scripts/measure-first-frame.sh [program] [runs] [seed home] [route] [hold seconds]
# A seed home (made by bench's seed_profile, or scripts/make-large-profile.sh) is copied into
# each private home first, so the start opens "/" (or the route given) over that database.
# With a hold of more than 0 seconds the program stays open that long after its first frame with
# its loop-lateness probe on (a 10 ms timer noting how late each tick comes), and the worst
# lateness of each run, from the start through the hold, is printed beside its first frame.
set -euo pipefail
program=${1:-build/release/out/bin/kestrova}
runs=${2:-7}
seed=${3:-}
route=${4:-}
hold=${5:-0}
work=$(mktemp -d)
trap 'kill "${wm:-}" "${xvfb:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
HOME="$work" openbox --sm-disable 2>/dev/null &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done

times=()
lateness=()
for run in $(seq "$runs"); do
  home="$work/home-$run"
  mkdir -p "$home"
  [ -n "$seed" ] && cp -a "$seed/." "$home/"
  start=$(date +%s%3N)
  HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" \
    NO_AT_BRIDGE=1 G_MESSAGES_DEBUG=kestrova DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" \
    KESTROVA_LOOP_LATENESS_LOG="$([ "$hold" != 0 ] && echo "$home/lateness")" \
    "$program" ${route:+--route "$route"} > "$home/log" 2>&1 &
  pid=$!
  frame=""
  for _ in $(seq 500); do
    # The shell may not have made the log yet when the first look comes.
    frame=$(sed -n 's/.*First frame at \([0-9]*\) ms.*/\1/p' "$home/log" 2>/dev/null || true)
    [ -n "$frame" ] && break
    sleep 0.02
  done
  [ -n "$frame" ] || { echo "run $run: no first frame" >&2; cat "$home/log" >&2; kill "$pid"; exit 1; }
  times+=($((frame - start)))
  if [ "$hold" != 0 ]; then
    sleep "$hold"
    worst=$(sort -k2 -n "$home/lateness" 2>/dev/null | tail -1)
    if [ -n "$worst" ]; then worstText="${worst#* } ms at ${worst%% *} ms after the probe started"; else worstText="under 16 ms"; fi
    echo "run $run: $((frame - start)) ms to the first frame; worst loop lateness $worstText; $(wc -l < "$home/lateness") ticks late by 16 ms or more"
    lateness+=("${worst#* }")
  else
    echo "run $run: $((frame - start)) ms"
  fi
  for _ in $(seq 250); do
    win=$(xdotool search --onlyvisible --pid "$pid" --name '^Kestrova$' 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.02
  done
  [ -n "$win" ] && wmctrl -i -c "$win"
  wait "$pid"
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "median of $runs starts: ${sorted[$((runs / 2))]} ms to the first frame"
if [ "$hold" != 0 ]; then
  echo "worst loop lateness over $runs runs: $(printf '%s\n' "${lateness[@]:-0}" | sed 's/^$/0/' | sort -n | tail -1) ms"
fi
