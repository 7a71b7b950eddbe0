#!/usr/bin/env bash
# Times installing a staged update of a 42 MB, 3 000-file application (apply_bench apply: the new
# version written whole into the install folder, then the switch of trees) against `cp -r` of the
# same files into a new folder, and the undo's switch back (apply_bench undo), RUNS times each in
# turns, each on a fresh install folder (its making, and for the undo the update before it, is not
# timed); prints the medians and the ratio.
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
export LOCALAPPDATA=$work/user

fresh_install() {
  rm -rf "$work/install" "$work/user" "$work/copy"
  cp -r "$work/installed" "$work/install"
  sync
}

tools=(apply cp undo)
run_tool() {
  fresh_install
  case $1 in
    apply) time_us apply "$ours" apply "$work/install" "$work/staged" ;;
    cp) time_us cp cp -r "$work/staged/app" "$work/copy" ;;
    undo)
      "$ours" apply "$work/install" "$work/staged"
      sync
      time_us undo "$ours" undo "$work/install"
      ;;
  esac
}
alternate_runs "$runs" "${tools[@]}"

print_medians "${tools[@]}"
printf 'apply/cp      %.2f  (target <= 1.10)\n' "$(echo "${med[apply]} / ${med[cp]}" | bc -l)"
printf 'undo          %.1f ms  (target < 50)\n' "$(echo "${med[undo]} / 1000" | bc -l)"
