#!/usr/bin/env bash
# Times the extraction of a PHP-like archive (about 1 500 entries, 31 MB) by our unzip, Info-ZIP
# "unzip -qo" and "bsdtar -xf", RUNS times each in turns, into a fresh folder every time (the
# deletion is not timed), and prints the median of each and our ratio to each peer.
#   bench/run-unzip.sh [RUNS]      (default 7; needs build/linux/bench/unzip_bench)
set -euo pipefail
. "$(dirname "$0")/timing.sh"
runs=${1:-7}
require_built bench/unzip_bench
ours=$root/build/linux/bench/unzip_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
archive=$work/php-like.zip
python3 "$root/bench/make_php_like_zip.py" "$archive"
echo "archive: $(du -m "$archive" | cut -f1) MB, $(unzip -Z1 "$archive" | wc -l) entries"

tools=(ours unzip bsdtar)
run_tool() {
  local dest=$work/out
  rm -rf "$dest"
  mkdir -p "$dest"
  sync
  case $1 in
    ours) time_us ours "$ours" "$archive" "$dest" ;;
    unzip) time_us unzip unzip -qo "$archive" -d "$dest" ;;
    bsdtar) time_us bsdtar bsdtar -xf "$archive" -C "$dest" ;;
  esac
}
alternate_runs "$runs" "${tools[@]}"

print_medians "${tools[@]}"
printf 'ours/unzip  %.2f  (target <= 0.80)\n' "$(echo "${med[ours]} / ${med[unzip]}" | bc -l)"
printf 'ours/bsdtar %.2f  (target <= 1.00)\n' "$(echo "${med[ours]} / ${med[bsdtar]}" | bc -l)"
