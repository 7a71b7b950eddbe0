// The texts of the two update boxes and the list of changes they show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "launcher/update/manifest.h"

namespace kelm {

// Longest text of an update box in code points; a longer one is cut there and "…" appended.
inline constexpr std::size_t kBoxTextLimit = 900;

// The first kBoxTextLimit code points and "…" when the text is longer; else the text itself.
std::string clipBoxText(std::string_view text);

// The question asked when a newer version is offered (msg::kUpdatePrompt, with the notes of
// latestNotes as its list of changes), cut by clipBoxText; installedVersion is the app's.
std::string updatePrompt(std::string_view installedVersion, const LatestInfo& info);

// The items of the section "## <version> …" of appFolder\CHANGELOG.md: each "- " line of that
// section as "• " and its trimmed rest, joined with "\n". Empty when the file cannot be read.
std::string changelogNotes(std::string_view appFolder, std::string_view version);

// The same rule on the file's text.
std::string changelogItems(std::string_view changelog, std::string_view version);

// The message shown at the first start after an update (msg::kUpdatedMessage, with changes as
// its list when they hold more than white space), cut by clipBoxText.
std::string updatedMessage(std::string_view version, std::string_view changes);

}  // namespace kelm
