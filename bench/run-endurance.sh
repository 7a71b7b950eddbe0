#!/usr/bin/env bash
# A day in ten minutes: the real launcher under a long load of page calls, reloads, links to the
# browser, PHP kills and second starts, and what grows (bench/endurance_bench.py says what is
# measured; bench/endurance_wine.py the same for the Windows build under Wine).
#   bench/run-endurance.sh [OPTIONS]          the Linux build (python3 bench/endurance_bench.py --help)
#   bench/run-endurance.sh --wine [OPTIONS]   the Windows build under Wine (endurance_wine.py --help)
# Needs build/linux with TivaraKelm.exe and fake (and build/windows with TivaraKelm.exe, fake.exe,
# handle_count.exe and the stand-in WebView2Loader.dll for --wine), Debian's php-cli, a display or
# xvfb-run; port 8091 free (the run waits while it is taken). The 50 PHP kills, 21 s apart so that
# the watchdog's 3 restarts a minute are never exceeded, make the default run last about 18 minutes.
set -euo pipefail
. "$(dirname "$0")/timing.sh"
driver=bench/endurance_bench.py
if [ "${1:-}" = --wine ]; then
  shift
  driver=bench/endurance_wine.py
  require_built_in windows src/TivaraKelm.exe tests/fake.exe tests/handle_count.exe \
    tests/fake_webview2/WebView2Loader.dll
else
  require_built src/TivaraKelm.exe tests/fake
fi
on_display python3 "$driver" "$@"
