#!/usr/bin/env bash
# Times a start until its first page is drawn: the launcher against a bare web view showing the same
# page, RUNS times each in turns (bench/page_bench.py says what is measured).
#   bench/run-page.sh [RUNS]     (default 9; needs build/linux with TivaraKelm.exe, fake and
#                                 bare_webkit_bench, Debian's php-cli, a display or xvfb-run; port
#                                 8091 free)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
require_built src/TivaraKelm.exe tests/fake bench/bare_webkit_bench
on_display python3 bench/page_bench.py "$@"
