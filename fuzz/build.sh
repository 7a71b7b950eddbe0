#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan into build/fuzz; with "run" fuzzes each target
# (or those named after it) for FUZZ_SECONDS (default 30) from its committed seed corpus, or until
# FUZZ_RUNS inputs have run when that is set first.
#   fuzz/build.sh                     build only
#   fuzz/build.sh run [name...]       build, then fuzz; names as in fuzz/corpus (zip, manifest, …)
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
status=0
for name in "${names[@]}"; do
  work=$build/corpus-$name
  mkdir -p "$work"
  seeds=("$root/fuzz/corpus/$name")
  [ -d "$root/fuzz/regressions/$name" ] && seeds+=("$root/fuzz/regressions/$name")
  echo "== fuzz $name"
  "$build/fuzz/${name}_fuzz" -max_total_time="${FUZZ_SECONDS:-30}" -runs="${FUZZ_RUNS:--1}" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build/$name-" -print_final_stats=1 "$work" "${seeds[@]}" || status=1
done
exit $status
