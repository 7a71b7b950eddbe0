/*
 * Builds the texts of the update boxes. The question gets its changes from the manifest through
 * latestNotes, while the message after an update is given those that changelogItems finds in the
 * app folder's changelog. Both go through clipBoxText last, so the limit covers the whole text and
 * not just the list.
 */
#include "launcher/update/notes.h"

#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "base/utf.h"
#include "launcher/update/update_messages.h"
#include "os/fs.h"

namespace kelm {

namespace {

constexpr std::string_view kBullet = "\u2022 ";
constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kChangelogName = "CHANGELOG.md";  // at the top of an app folder

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The first word after a heading's "## ": the text up to the first White_Space character.
std::string firstWord(std::string_view rest) {
  const std::string trimmed = trim(rest);
  std::size_t i = 0;
  while (i < trimmed.size()) {
    // nextCodePoint moves i past the character it reads, so the cut needs the place where that
    // character began.
    const std::size_t start = i;
    if (isWhiteSpace(nextCodePoint(trimmed, i))) return trimmed.substr(0, start);
  }
  return trimmed;
}

}  // namespace

std::string clipBoxText(std::string_view text) {
  std::size_t i = 0;
  // i counts bytes and count code points, so the cut never splits a character. Exactly 900 code
  // points end with i at the size and stay whole; 901 become 900 and the ellipsis.
  for (std::size_t count = 0; i < text.size() && count < kBoxTextLimit; ++count) nextCodePoint(text, i);
  if (i >= text.size()) return std::string(text);
  std::string clipped(text.substr(0, i));
  clipped += kEllipsis;
  return clipped;
}

std::string updatePrompt(std::string_view installedVersion, const LatestInfo& info) {
  const std::string notes = latestNotes(info);
  const std::string changes = notes.empty() ? std::string() : strformat(msg::kPromptChanges, notes);
  return clipBoxText(strformat(msg::kUpdatePrompt, info.Version, installedVersion, changes));
}

std::string changelogItems(std::string_view changelog, std::string_view version) {
  std::string items;
  bool first = true;
  bool inSection = false;  // items before the first heading belong to no version
  std::string section;
  while (!changelog.empty()) {
    const std::size_t end = changelog.find('\n');
    std::string_view line = changelog.substr(0, end);
    // A last line without a line break must empty the rest here: npos + 1 wraps to 0, and the loop
    // would read the same text forever.
    changelog = end == std::string_view::npos ? std::string_view{} : changelog.substr(end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (startsWith(line, "## ")) {
      // "## 1.4.0 (May)" gives "1.4.0". The comparison below is of exact text, so a heading "##
      // v1.4.0" would not match version 1.4.0.
      section = firstWord(line.substr(3));
      inSection = true;
    } else if (inSection && section == version && startsWith(line, "- ")) {
      if (!first) items += '\n';
      first = false;
      items += kBullet;
      items += trim(line.substr(2));
    }
  }
  return items;
}

std::string changelogNotes(std::string_view appFolder, std::string_view version) {
  const auto text = os::readFile(joinPath(appFolder, kChangelogName));
  return text ? changelogItems(*text, version) : std::string();
}

std::string updatedMessage(std::string_view version, std::string_view changes) {
  const std::string list = trim(changes).empty() ? std::string() : strformat(msg::kUpdatedChanges, changes);
  return clipBoxText(strformat(msg::kUpdatedMessage, version, list));
}

}  // namespace kelm
