#!/usr/bin/env bash
# Times the Windows build's start under Wine until its window is shown with its page, the update
# host answering "no update", silent or unreachable, beside the start with "--noupdate", RUNS times
# each in turns (bench/start_network_wine.py says what is measured).
#   nsrun bench/run-start-network-wine.sh [RUNS]   (default 5; in a network namespace of loopback
#                                                   alone; needs build/windows with TivaraKelm.exe,
#                                                   fake.exe, watcher.exe and the stand-in
#                                                   WebView2Loader.dll, Wine, Xvfb, curl, openssl)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
require_built_in windows src/TivaraKelm.exe tests/fake.exe tests/watcher.exe tests/fake_webview2/WebView2Loader.dll
on_display python3 bench/start_network_wine.py "$@"
