#!/usr/bin/env bash
# Builds the fuzz targets with clang, ASan and UBSan into build/fuzz, and with "run" fuzzes the ZIP
# target for a while (FUZZ_SECONDS, default 30) from the committed seed corpus.
#   fuzz/build.sh          build only
#   fuzz/build.sh run      build, then fuzz
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
# libstdc++ 12 offers std::expected only when __cpp_concepts says 202002. Clang 16 implements what
# it needs (conditionally trivial special members) but still announces 201907, so we say it.
cxx=clang++-16
cc=clang-16
sanitize="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
cxxflags="$sanitize -D__cpp_concepts=202002L -Wno-macro-redefined"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DKELM_TESTS=OFF -DKELM_FUZZ=ON >/dev/null
cmake --build "$build" -j2 --target zip_fuzz

if [ "${1:-}" = run ]; then
  work=$build/corpus-zip
  mkdir -p "$work"
  "$build/fuzz/zip_fuzz" -max_total_time="${FUZZ_SECONDS:-30}" -max_len=65536 -timeout=10 \
    "$work" "$root/fuzz/corpus/zip"
fi
