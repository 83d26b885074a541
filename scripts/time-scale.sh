#!/usr/bin/env bash
# Sourced by the test scripts: exports MQ_TEST_TIME_SCALE, the one factor every bounded wait of the
# desktop and end-to-end suites is multiplied by. Left alone when already set. Otherwise it is 1
# while the load is below the number of usable cores, and one more for every further core's worth
# (at most 10). The load is the larger of the one-minute average and the tasks running right now,
# so load that has only just begun (stress-ng at the start of a run) counts too.
if [ -z "${MQ_TEST_TIME_SCALE:-}" ]; then
  MQ_TEST_TIME_SCALE=$(awk -v cores="$(nproc)" '
    FILENAME == "/proc/loadavg" { load = $1 }
    FILENAME == "/proc/stat" && $1 == "procs_running" && $2 - 1 > load { load = $2 - 1 }
    END { s = 1 + int(load / cores); print (s > 10 ? 10 : s) }' /proc/loadavg /proc/stat)
fi
export MQ_TEST_TIME_SCALE
