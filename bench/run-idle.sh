#!/usr/bin/env bash
# Samples the launcher and a bare web view, each idle with the demo page, over SECONDS
# (bench/idle_bench.py says what is measured).
#   bench/run-idle.sh [SECONDS]     (default 60; needs build/linux with TivaraKelm.exe, fake and
#                                    bare_webkit_bench, Debian's php-cli, a display or xvfb-run;
#                                    port 8091 free)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
require_built src/TivaraKelm.exe tests/fake bench/bare_webkit_bench
on_display python3 bench/idle_bench.py "$@"
