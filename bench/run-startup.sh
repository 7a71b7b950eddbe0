#!/usr/bin/env bash
# Times the launcher's start until PHP accepts connections against starting the same "php -S"
# directly, RUNS times each in turns (bench/startup_bench.py says what is measured).
#   bench/run-startup.sh [RUNS]     (default 9; needs build/linux with TivaraKelm.exe and fake,
#                                    Debian's php-cli, and a display or xvfb-run; port 8091 free)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for program in src/TivaraKelm.exe tests/fake; do
  [ -x "$root/build/linux/$program" ] || { echo "build first: cmake --build build/linux" >&2; exit 1; }
done
cd "$root"
if [ -n "${DISPLAY:-}" ]; then
  exec python3 bench/startup_bench.py "$@"
fi
exec xvfb-run -a python3 bench/startup_bench.py "$@"
