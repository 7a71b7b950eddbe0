#!/usr/bin/env bash
# Times the extraction of a PHP-like archive (about 1 500 entries, 31 MB) by our unzip, Info-ZIP
# "unzip -qo" and "bsdtar -xf", RUNS times each in turns, into a fresh folder every time (the
# deletion is not timed), and prints the median of each and our ratio to each peer.
#   bench/run-unzip.sh [RUNS]      (default 7; needs build/linux/bench/unzip_bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
ours=$root/build/linux/bench/unzip_bench
[ -x "$ours" ] || { echo "build first: cmake --build build/linux --target unzip_bench" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
archive=$work/php-like.zip
python3 "$root/bench/make_php_like_zip.py" "$archive"
echo "archive: $(du -m "$archive" | cut -f1) MB, $(unzip -Z1 "$archive" | wc -l) entries"

declare -A times
tools=(ours unzip bsdtar)
run_tool() {
  local dest=$work/out
  rm -rf "$dest"
  mkdir -p "$dest"
  sync
  local start end
  start=$(date +%s%N)
  case $1 in
    ours) "$ours" "$archive" "$dest" ;;
    unzip) unzip -qo "$archive" -d "$dest" ;;
    bsdtar) bsdtar -xf "$archive" -C "$dest" ;;
  esac
  end=$(date +%s%N)
  times[$1]+="$(((end - start) / 1000)) "
}
for tool in "${tools[@]}"; do run_tool "$tool"; times[$tool]=""; done  # warm the cache
for ((i = 0; i < runs; i++)); do
  for tool in "${tools[@]}"; do run_tool "$tool"; done
done

median() { tr ' ' '\n' | grep . | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A med
for tool in "${tools[@]}"; do
  med[$tool]=$(echo "${times[$tool]}" | median)
  printf '%-7s median %7.1f ms   runs(us): %s\n' "$tool" "$(echo "${med[$tool]} / 1000" | bc -l)" "${times[$tool]}"
done
printf 'ours/unzip  %.2f  (target <= 0.80)\n' "$(echo "${med[ours]} / ${med[unzip]}" | bc -l)"
printf 'ours/bsdtar %.2f  (target <= 1.00)\n' "$(echo "${med[ours]} / ${med[bsdtar]}" | bc -l)"
