#!/usr/bin/env bash
# Page-to-host round trips and the exit flag. First the round trips: bench/bridge_page.html, served
# from 127.0.0.1:8091 by PHP's built-in server, awaits CALLS calls of a host function that answers at
# once, through our host and the launcher's bridge (bridge_bench) and on a bare WebKitGTK page
# (bare_webkit_bench), in turns, RUNS times each after one warm-up round; it prints the medians and
# our time per round trip relative to the bare page's. Then bench/exit_flag_bench.py times RUNS
# closings of the real launcher by its exit flag. Runs itself under xvfb-run when DISPLAY is unset.
#   bench/run-bridge.sh [RUNS]      (default 7; CALLS defaults to 2000; port 8091 must be free)
# Build first: cmake --build build/linux --target bridge_bench bare_webkit_bench TivaraKelm fake
set -euo pipefail
. "$(dirname "$0")/timing.sh"
runs=${1:-7}
calls=${CALLS:-2000}
build=$root/build/linux
require_built bench/bridge_bench bench/bare_webkit_bench src/TivaraKelm.exe tests/fake
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$0" "$@"
fi
port_open() { (exec 3<>/dev/tcp/127.0.0.1/8091) 2>/dev/null; }
if port_open; then echo "something listens on 127.0.0.1:8091 already" >&2; exit 1; fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

work=$(mktemp -d)
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
php -S 127.0.0.1:8091 -t "$root/bench" > "$work/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do port_open && break; sleep 0.1; done
url="http://127.0.0.1:8091/bridge_page.html?n=$calls"

tools=(bridge_bench bare_webkit_bench)
run_tool() {
  local out
  out=$(timeout 120 "$build/bench/$1" "$url" "$work/profile-$1" 2> "$work/$1.err") || true
  [[ $out =~ ^$calls\ [0-9.]+$ ]] || { echo "$1: ${out:-no report}" >&2; cat "$work/$1.err" >&2; exit 1; }
  times[$1]+="${out#* } "
}
alternate_runs "$runs" "${tools[@]}"
kill "$server"
wait "$server" 2>/dev/null || true
server=""

take_medians "${tools[@]}"
for tool in "${tools[@]}"; do
  printf '%-17s median %7.1f ms for %d calls: %5.1f us a round trip, %5.0f calls/s   runs(ms): %s\n' "$tool" \
    "${med[$tool]}" "$calls" "$(echo "${med[$tool]} * 1000 / $calls" | bc -l)" \
    "$(echo "$calls * 1000 / ${med[$tool]}" | bc -l)" "${times[$tool]}"
done
printf 'ours/bare time per round trip %.2f\n' "$(echo "${med[bridge_bench]} / ${med[bare_webkit_bench]}" | bc -l)"

KELM_BUILD_LINUX=$build python3 "$root/bench/exit_flag_bench.py" "$runs"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
