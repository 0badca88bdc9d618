#!/usr/bin/env bash
# Runs the tests that depend on the date or the hour again with the clock moved to the instants
# where "today" is easiest to get wrong: 00:30 and 05:59 (before the default 06:00 day start the
# program's day is still the day before), on 29 February 2028 and on the spring DST change of
# Europe/Berlin (2027-03-28, a 23-hour day). Usage: scripts/shifted-clock-check.sh BUILD_DIR [JOBS]
# under a display (test.sh runs it inside its xvfb-run).
#
# The unit tests run under libfaketime (a relative offset, so their timers keep the real pace);
# their own pinned clocks stay pinned, what reads the real clock sees the shifted one. The
# end-to-end scenarios are not preloaded: their harness pins the program's clock itself from
# KSV_E2E_NOW and KSV_E2E_ZONE (see tests/e2e/kestrova_e2e.py).
set -euo pipefail
build=${1:?usage: $0 BUILD_DIR [JOBS]}
jobs=${2:-$(nproc)}
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
if [ ! -e "$faketime_lib" ]; then
  echo "shifted-clock check: libfaketime is not installed (scripts/install-deps.sh --tests installs it)" >&2
  exit 1
fi

# Logical days, day lists and My Day, generation and daily jobs, reminders and countdowns, the
# journal and the progress charts, the task and pack editors that default to today.
units='^(LogicalDay|DayClock|DailyJobs|DayTaskList|MyDay|TasksOfDay|ItemListHeader|TaskMultiSelect|Journal|Countdown|Reminder|Notification|Generat|TaskEditPage|TaskSaving|AddTaskSheet|ChangeLogPage|EditorPageScreen|ProgressSeries|PackEditorsScreen|PlanSectionsScreen|ShellScreen)[A-Za-z]*\.'
# Scenarios whose "today" is the program's logical day go at 00:30, long enough before the day
# start that the scenario cannot run into it; those of calendar days (and the reminders' zone)
# go on the DST day at 05:59.
e2e_logical=(multi_select desktop_quick_add countdown my_day_list)
e2e_calendar=(journal progress pack_editors reminders)
# A scenario spends most of its time waiting for the program (a seventh of a core on average), so
# a few run at once beside the unit tests, straight from their scripts: ctest keeps one record of
# a run per build directory, which two ctest processes at once would write over each other.
scenario_slots=${KSV_SHIFTED_SCENARIOS:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
build_abs=$(cd "$build" && pwd)

# A failed test runs once more, as in test.sh: a screen test on the shared display can lose its
# connection or a popup's grab to a neighbour (seen here once as "these tests need a display").
failed=()
run_units() {  # zone, local instant
  local zone=$1 at=$2 offset
  offset=$(( $(TZ=$zone date -d "$at" +%s) - $(date +%s) ))
  echo "== unit tests at $at $zone"
  if ! env TZ="$zone" LD_PRELOAD="$faketime_lib" FAKETIME="$(printf %+d "$offset")" DONT_FAKE_MONOTONIC=1 \
      ctest --test-dir "$build" -R "$units" --no-tests=error -j "$jobs" --output-on-failure --timeout 300 --repeat until-pass:2 >"$build/shifted-units.log" 2>&1; then
    failed+=("unit tests at $at $zone")
    cat "$build/shifted-units.log"
  fi
  grep -E "tests passed|tests failed|\*\*\*Failed|Timeout|Not Run" "$build/shifted-units.log" || true
}
run_scenario() {  # zone, local instant, name; its result lands in shifted-e2e-NAME.result
  local zone=$1 at=$2 name=$3 log="$build_abs/shifted-e2e-$3.log" status=1 attempt started
  : >"$log"
  started=$(date +%s)
  for attempt in 1 2; do
    echo "-- attempt $attempt" >>"$log"
    status=0
    (cd "$build_abs/tests/e2e" && env KSV_E2E_ZONE="$zone" KSV_E2E_NOW="$at" PYTHONDONTWRITEBYTECODE=1 \
        timeout 300 /usr/bin/python3 "$here/tests/e2e/${name}_scenario.py" --build-dir "$build_abs" \
        --artifacts "$build_abs/e2e-artifacts/$name") >>"$log" 2>&1 || status=$?
    [ "$status" = 0 ] || [ "$status" = 77 ] && break
  done
  echo "$status $(( $(date +%s) - started )) $zone $at" >"$build_abs/shifted-e2e-$name.result"
}
run_scenarios() {  # zone instant name...; at most $scenario_slots at once
  local zone=$1 at=$2 name
  shift 2
  for name in "$@"; do
    while [ "$(jobs -rp | wc -l)" -ge "$scenario_slots" ]; do wait -n || true; done
    run_scenario "$zone" "$at" "$name" &
  done
}

rm -f "$build_abs"/shifted-e2e-*.result
(
  run_scenarios Europe/Berlin 2027-03-28T05:59:00 "${e2e_calendar[@]}"
  run_scenarios UTC 2028-02-29T00:30:00 "${e2e_logical[@]}"
  wait
) &
scenarios_pid=$!

run_units UTC 2028-02-29T00:30:00
run_units UTC 2028-02-29T05:59:00
run_units Europe/Berlin 2027-03-28T00:30:00
run_units Europe/Berlin 2027-03-28T05:59:00

wait "$scenarios_pid" || true
for name in "${e2e_calendar[@]}" "${e2e_logical[@]}"; do
  result="$build_abs/shifted-e2e-$name.result"
  read -r status seconds zone at <"$result" || status=missing
  case $status in
    0) echo "== scenario $name at $at $zone: passed in $seconds s" ;;
    77) echo "== scenario $name at $at $zone: not run (a tool it needs is missing)" ;;
    *) failed+=("scenario $name at ${at:-?} ${zone:-?}")
       echo "== scenario $name at ${at:-?} ${zone:-?}: failed"
       cat "$build_abs/shifted-e2e-$name.log" ;;
  esac
done

if [ ${#failed[@]} -gt 0 ]; then
  printf 'shifted-clock check failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "shifted-clock check passed"
