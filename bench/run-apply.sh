#!/usr/bin/env bash
# Times installing a staged update of a 42 MB, 3 000-file application (apply_bench apply: the new
# version written whole into the install folder, then the switch of trees), the same with the key
# of the signed test build (apply_bench keyed: the signed manifest verified, the package copied
# into the administrators' folder, checked by digest and unpacked there, then installed from
# there), against `cp -r` of the same files into a new folder, and the undo's switch back
# (apply_bench undo), RUNS times each in turns, each on a fresh install folder (its making, and for
# the undo the update before it, is not timed); prints the medians and the ratios, the direct
# path's also with each program's own start-up (a run that does nothing) taken off.
#   bench/run-apply.sh [RUNS]      (default 7; needs build/linux/bench/apply_bench)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
runs=${1:-7}
require_built bench/apply_bench
ours=$root/build/linux/bench/apply_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$root/bench/make_app_tree.py" "$work/installed/app" 1.5.11
python3 "$root/bench/make_app_tree.py" "$work/staged/app" 1.6.0
echo "application: $(du -sm "$work/staged/app" | cut -f1) MB, $(find "$work/staged/app" -type f | wc -l) files"
# The staged folder as a build with a key leaves it: the package beside its unpacked application,
# the manifest and its signature (by tools/release.py, with the key of the signed test build).
mkdir "$work/signed"
cp -r "$work/staged/app" "$work/signed/app"
release() { python3 "$root/tools/release.py" "$@" > /dev/null; }
release package "$work/staged/app" "$work/signed/app-update.zip"
release 1.6.0 "$work/signed/app-update.zip" --base-url https://localhost/kelm/update \
  --notes bench --sign-key "$root/tests/support/update-test-key.pem" --output "$work/signed/latest.json"
echo "package: $(du -m "$work/signed/app-update.zip" | cut -f1) MB"
export LOCALAPPDATA=$work/user

fresh_install() {
  rm -rf "$work/install" "$work/user" "$work/copy"
  cp -r "$work/installed" "$work/install"
  sync
}

installed() { [ "$(cat "$work/install/app/VERSION")" = "$1" ] || { echo "not installed: $1" >&2; exit 1; }; }

tools=(apply keyed cp undo start-ours start-cp)
run_tool() {
  case $1 in
    apply) fresh_install && time_us apply "$ours" apply "$work/install" "$work/staged" && installed 1.6.0 ;;
    keyed) fresh_install && time_us keyed "$ours" keyed "$work/install" "$work/signed" && installed 1.6.0 ;;
    cp) fresh_install && time_us cp cp -r "$work/staged/app" "$work/copy" ;;
    undo)
      fresh_install
      "$ours" apply "$work/install" "$work/staged"
      sync
      time_us undo "$ours" undo "$work/install"
      installed 1.5.11
      ;;
    start-ours) time_us "$1" "$ours" 2> /dev/null || true ;;  # the usage, exit 64
    start-cp) time_us "$1" cp --version > /dev/null ;;
  esac
}
alternate_runs "$runs" "${tools[@]}"

print_medians "${tools[@]}"
printf 'apply/cp      %.2f, without start-up %.2f  (target <= 1.10)\n' "$(echo "${med[apply]} / ${med[cp]}" | bc -l)" \
  "$(echo "(${med[apply]} - ${med[start-ours]}) / (${med[cp]} - ${med[start-cp]})" | bc -l)"
printf 'keyed/cp      %.2f, keyed - apply %.1f ms (the key: verify, copy, digest, unpack)\n' \
  "$(echo "${med[keyed]} / ${med[cp]}" | bc -l)" "$(echo "(${med[keyed]} - ${med[apply]}) / 1000" | bc -l)"
printf 'undo          %.1f ms  (target < 50)\n' "$(echo "${med[undo]} / 1000" | bc -l)"
