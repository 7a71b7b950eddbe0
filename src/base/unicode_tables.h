// Tables of the Unicode Character Database, generated at build time by cmake/gen_unicode_tables.py
// (see cmake/unicode.cmake). Each table is sorted by code point, its entries do not overlap.
#pragma once

#include <cstdint>
#include <span>

namespace kelm::unicode {

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The code points first, first + stride, ... up to last map to themselves plus delta.
struct CaseRun {
  char32_t first;
  char32_t last;
  std::int32_t delta;
  std::uint8_t stride;
};

std::span<const CodePointRange> whiteSpaceRanges();  // White_Space (PropList.txt)
std::span<const CaseRun> lowerRuns();                // simple lower-case mapping (UnicodeData.txt)
std::span<const CaseRun> foldRuns();                 // simple case folding (CaseFolding.txt, C and S)

}  // namespace kelm::unicode
