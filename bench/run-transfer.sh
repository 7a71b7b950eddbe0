#!/usr/bin/env bash
# Times fileSHA against "openssl dgst -sha256" and "sha256sum", and download against "curl -o", on
# a 33 MB file (about the size of the PHP archive), RUNS times each in turns after one warm-up
# round, and prints the medians, our speed relative to each peer and our peak RSS growth while
# downloading. The download comes from tests/support/servers.py over loopback HTTP. Each time
# includes the process start; since our program loads libcurl's many libraries and openssl does
# not, the ratios are also given with each program's own start-up time (a run that does nothing)
# taken off. The download is also timed feeding its progress window (a zenity that reads its input,
# the tests' stand-in), against the same download without one.
#   bench/run-transfer.sh [RUNS]      (default 7; needs build/linux/bench/transfer_bench)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
runs=${1:-7}
require_built bench/transfer_bench
ours=$root/build/linux/bench/transfer_bench
size=$((33 * 1024 * 1024))
work=$(mktemp -d)
server=""
# The server runs in its own process group, so that a wrapper in front of python3 (pyenv's) does not
# keep it alive after the script.
cleanup() { [ -n "$server" ] && kill -- "-$server" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

head -c "$size" /dev/urandom > "$work/file"
setsid python3 "$root/tests/support/servers.py" --state-dir "$work/servers" > /dev/null &
server=$!
for _ in $(seq 100); do [ -s "$work/servers/servers.json" ] && break; sleep 0.1; done
port=$(python3 -c "import json,sys; print(json.load(open(sys.argv[1]))['http'])" "$work/servers/servers.json")
url="http://127.0.0.1:$port/big/$size"

run_tool() {
  case $1 in
    sha-ours) time_us "$1" "$ours" sha "$work/file" > /dev/null ;;
    sha-openssl) time_us "$1" openssl dgst -sha256 "$work/file" > /dev/null ;;
    sha-sha256sum) time_us "$1" sha256sum "$work/file" > /dev/null ;;
    dl-ours) time_us "$1" "$ours" download "$url" "$work/dl-ours" > "$work/rss" ;;
    dl-curl) time_us "$1" curl -sS -o "$work/dl-curl" "$url" ;;
    dl-progress) PATH="$work/bin:$PATH" KELM_FAKE_SCENARIOS="$work/scenarios" time_us "$1" "$ours" progress "$url" "$work/dl-progress" > /dev/null ;;
    start-ours) time_us "$1" "$ours" > /dev/null 2>&1 || true ;;
    start-openssl) time_us "$1" openssl version > /dev/null ;;
    start-sha256sum) time_us "$1" sha256sum --version > /dev/null ;;
    start-curl) time_us "$1" curl --version > /dev/null ;;
  esac
}
mkdir -p "$work/bin" "$work/scenarios"
ln -s "$root/build/linux/tests/fake" "$work/bin/zenity"
echo '{"read_stdin": true}' > "$work/scenarios/zenity.json"
tools=(sha-ours sha-openssl sha-sha256sum dl-ours dl-progress dl-curl start-ours start-openssl start-sha256sum start-curl)
alternate_runs "$runs" "${tools[@]}"
cmp "$work/dl-ours" "$work/dl-curl"
cmp "$work/dl-ours" "$work/dl-progress"
[ "$("$ours" sha "$work/file")" = "$(sha256sum "$work/file" | cut -d' ' -f1)" ]

print_medians "${tools[@]}"
# Speed relative to the peer: the peer's time over ours (1.00 = as fast, higher = faster); then the
# same with each program's start-up taken off.
ratio() { echo "${med[$1]} / ${med[$2]}" | bc -l; }
net() { echo "(${med[$1]} - ${med[$3]}) / (${med[$2]} - ${med[start-ours]})" | bc -l; }
printf 'fileSHA speed / openssl   %.2f, without start-up %.2f  (target >= 0.95)\n' \
  "$(ratio sha-openssl sha-ours)" "$(net sha-openssl sha-ours start-openssl)"
printf 'fileSHA speed / sha256sum %.2f, without start-up %.2f\n' \
  "$(ratio sha-sha256sum sha-ours)" "$(net sha-sha256sum sha-ours start-sha256sum)"
printf 'download speed / curl     %.2f, without start-up %.2f  (target >= 0.95)\n' \
  "$(ratio dl-curl dl-ours)" "$(net dl-curl dl-ours start-curl)"
printf 'download speed with progress / without %.2f  (target >= 0.95)\n' "$(ratio dl-ours dl-progress)"
cat "$work/rss"
