// libFuzzer target for the list of changes read from the application's CHANGELOG.md: the bytes
// before the first NUL are the version asked for, the rest is the file. The file read from disk
// gives what its text gives (checked for one input in 16: fuzz_support.h); every line of the list is a bullet and a
// trimmed item; the message after an update keeps the 900-code-point rule.
#include <cstdint>
#include <fstream>

#include "base/text.h"
#include "box_text.h"
#include "launcher/update/notes.h"
#include "launcher/update/update_messages.h"

using kelm::fuzz::require;
using kelm::fuzz::templatePiece;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kelm::fuzz::bytesOf(data, size);
  const std::size_t nul = input.find('\0');
  const std::string_view version = nul == std::string_view::npos ? "1.6.0" : input.substr(0, nul);
  const std::string_view changelog = nul == std::string_view::npos ? input : input.substr(nul + 1);

  const std::string items = kelm::changelogItems(changelog, version);
  if (kelm::fuzz::throughFile(input)) {
    const auto folder = kelm::fuzz::workFolder("kelm-changelog-fuzz");
    std::ofstream(folder / "CHANGELOG.md", std::ios::binary | std::ios::trunc)
        .write(changelog.data(), static_cast<std::streamsize>(changelog.size()));
    require(kelm::changelogNotes(folder.string(), version) == items, "the file gives what its text gives", items);
  }

  for (std::size_t start = 0; !items.empty() && start <= items.size();) {
    std::size_t end = items.find('\n', start);
    if (end == std::string::npos) end = items.size();
    const std::string_view line = std::string_view(items).substr(start, end - start);
    require(line.starts_with("\u2022 "), "every line of the list is a bullet", line);
    const std::string_view item = line.substr(std::string_view("\u2022 ").size());
    require(kelm::trim(item) == item, "items are trimmed", line);
    start = end + 1;
  }

  kelm::fuzz::requireBoxText(kelm::updatedMessage(version, items), templatePiece(kelm::msg::kUpdatedMessage, 0),
                             kelm::trim(items).empty() ? templatePiece(kelm::msg::kUpdatedMessage, 1) : items);
  return 0;
}
