// libFuzzer target for what the picker scripts hand back: the input is read as the content of a pick
// output file (and, for one input in 16, written as that file and read with readPickJSON, which must
// give the same entries), and read as PowerShell output with decodePS. Whatever the bytes, every
// entry is a trimmed, non-empty path, and the decoded output holds no NUL and no outer white space.
#include <cstdint>
#include <fstream>

#include "base/text.h"
#include "fuzz_support.h"
#include "launcher/folder_picker.h"
#include "launcher/image_picker.h"

using kelm::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kelm::fuzz::bytesOf(data, size);
  const std::vector<std::string> entries = kelm::pickEntries(input);
  if (kelm::fuzz::throughFile(input)) {
    const auto file = kelm::fuzz::workFolder("kelm-pick-fuzz") / "pick.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(input.data(), static_cast<std::streamsize>(size));
    require(kelm::readPickJSON(file.string()) == entries, "the file gives what its content gives", input);
  }
  for (const auto& entry : entries) {
    require(!entry.empty(), "no empty entry", input);
    require(kelm::trim(entry) == entry, "entries are trimmed", entry);
  }

  const std::string text = kelm::decodePS(input);
  require(text.find('\0') == std::string::npos, "decoded output holds no NUL", text);
  require(kelm::trim(text) == text, "decoded output is trimmed", text);
  require(kelm::decodePS(text) == text || text.starts_with("\xEF\xBB\xBF"), "decoding twice changes nothing", text);
  return 0;
}
