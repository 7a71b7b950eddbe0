#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan into build/fuzz; with "run" fuzzes each target
# (or those named after it) for FUZZ_SECONDS (default 30) from its committed seed corpus, or until
# FUZZ_RUNS inputs have run when that is set first.
#   fuzz/build.sh                     build only
#   fuzz/build.sh run [name...]       build, then fuzz; names as in fuzz/corpus (zip, manifest, …)
#   FUZZ_JOBS=n fuzz/build.sh run     n targets at a time, each logging to build/fuzz/<name>.log
# A crash leaves its input as build/fuzz/<name>-crash-*, to be committed under fuzz/regressions/<name>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
# libstdc++ 12 offers std::expected only when __cpp_concepts says 202002. Clang 16 implements what
# it needs (conditionally trivial special members) but still announces 201907, so we say it.
cxx=clang++-16
cc=clang-16
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cxxflags="$sanitize -D__cpp_concepts=202002L -Wno-macro-redefined"
werror=${KELM_WERROR:-ON}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DKELM_TESTS=OFF -DKELM_BENCH=OFF -DKELM_FUZZ=ON -DKELM_WERROR="$werror" >/dev/null
cmake --build "$build" -j2 --target fuzz_all

[ "${1:-}" = run ] || exit 0
shift
names=("$@")
[ ${#names[@]} -gt 0 ] || names=($(cd "$root/fuzz/corpus" && ls))
# One target: its corpus folder, its seeds and regressions; a crash leaves its input beside.
fuzz_one() {
  local name=$1 work=$build/corpus-$1
  mkdir -p "$work"
  local seeds=("$root/fuzz/corpus/$name")
  [ -d "$root/fuzz/regressions/$name" ] && seeds+=("$root/fuzz/regressions/$name")
  "$build/fuzz/${name}_fuzz" -max_total_time="${FUZZ_SECONDS:-30}" -runs="${FUZZ_RUNS:--1}" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/$name-" -print_final_stats=1 "$work" "${seeds[@]}"
}
status=0
if [ "${FUZZ_JOBS:-1}" -gt 1 ]; then
  # FUZZ_JOBS targets at a time, each writing to build/fuzz/<name>.log.
  export -f fuzz_one; export root build
  printf '%s\n' "${names[@]}" | xargs -P "$FUZZ_JOBS" -I{} bash -c 'echo "== fuzz {}"; fuzz_one {} > "$build/{}.log" 2>&1 || { echo "== fuzz {}: FAILED"; exit 1; }' || status=1
  exit $status
fi
for name in "${names[@]}"; do
  echo "== fuzz $name"
  fuzz_one "$name" || status=1
done
exit $status
