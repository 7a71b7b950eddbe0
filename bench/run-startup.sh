#!/usr/bin/env bash
# Times the launcher's start until PHP accepts connections against starting the same "php -S"
# directly, RUNS times each in turns (bench/startup_bench.py says what is measured).
#   bench/run-startup.sh [RUNS]     (default 9; needs build/linux with TivaraKelm.exe and fake,
#                                    Debian's php-cli, and a display or xvfb-run; port 8091 free)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
require_built src/TivaraKelm.exe tests/fake
on_display python3 bench/startup_bench.py "$@"
