#!/usr/bin/env bash
# Times applying a staged update of a 30 MB, 3 000-file application (apply_bench apply: the keeping
# of the installed version, then the copy over it) against `cp -r` of the same files into a new
# folder and over the installed ones, and the keeping alone, RUNS times each in turns, each on a
# fresh install folder (its making is not timed); prints the medians and the ratios.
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

tools=(apply keep cp cpover)
run_tool() {
  fresh_install
  case $1 in
    apply) time_us apply "$ours" apply "$work/install" "$work/staged" ;;
    keep) time_us keep "$ours" keep "$work/install" ;;
    cp) time_us cp cp -r "$work/staged/app" "$work/copy" ;;
    cpover) time_us cpover cp -r "$work/staged/app/." "$work/install/app/" ;;
  esac
}
alternate_runs "$runs" "${tools[@]}"

print_medians "${tools[@]}"
printf 'apply/cp      %.2f  (target <= 1.30)\n' "$(echo "${med[apply]} / ${med[cp]}" | bc -l)"
printf 'apply/cpover  %.2f\n' "$(echo "${med[apply]} / ${med[cpover]}" | bc -l)"
printf 'keep/cp       %.2f\n' "$(echo "${med[keep]} / ${med[cp]}" | bc -l)"
