// PowerShell's reading of a single-quoted string literal, for checking that a literal we wrote
// reads back as exactly the text it was made from: any of the five single-quote characters ends the
// literal unless another of them follows, in which case the pair reads as one quote character.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kelm::test {

// Reads the literal that starts at text[pos] (a quote character); on success pos is moved past it.
std::optional<std::string> readPsLiteral(std::string_view text, std::size_t& pos);

// The single literal that follows `prefix` in `script` (e.g. "$dialog.SelectedPath = ").
std::optional<std::string> psLiteralAfter(std::string_view script, std::string_view prefix);

}  // namespace kelm::test
