#!/usr/bin/env bash
# Makes the large profile in a home folder: 100,000 tasks (1,000 of them today, a long history
# before), plans and progress accounts up to the store's limits of live ones (100 and 10), and
# 10,000 clippings without a category, for scripts/measure-first-frame.sh to start the program over.
# Usage: scripts/make-large-profile.sh HOME [seed_profile program]
# "Today" is the logical day of now in the profile's zone (Europe/Berlin, day start 06:00).
set -euo pipefail
home=${1:?usage: make-large-profile.sh HOME [seed_profile]}
seeder=${2:-build/release/out/bench/seed_profile}
today=$(TZ=Europe/Berlin date -d '-6 hours' +%F)
"$seeder" "$home" 100000 "$today" 1000 1000 10000 100
