#!/usr/bin/env bash
# Times a start with the update check until its first page is drawn, the update host answering "no
# update", silent or unreachable, beside the start with "--noupdate", RUNS times each in turns
# (bench/start_network_bench.py says what is measured).
#   nsrun bench/run-start-network.sh [RUNS]   (default 5; in a network namespace of loopback alone;
#                                              needs build/linux with TivaraKelm.exe and fake,
#                                              Debian's php-cli, curl, openssl, a display or xvfb-run)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
require_built src/TivaraKelm.exe tests/fake
on_display python3 bench/start_network_bench.py "$@"
