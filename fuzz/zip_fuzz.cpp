// libFuzzer target for the ZIP reader and both extraction variants. Each input is written as an
// archive file; every entry is read through the reader, then the archive is extracted with unzip
// and with unzipInto into box/dest. Whatever the input, nothing may appear beside the destination:
// the box and the work folder must hold only what the target itself put there. Inside it, no name
// may be one that Windows reads otherwise, and unzipInto must have left out "data" at the top and
// every ".sqlite" file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "archive/entry_name.h"
#include "archive/extract.h"
#include "archive/zip_reader.h"
#include "base/text.h"

namespace fs = std::filesystem;

namespace {

const fs::path& workFolder() {
  static const fs::path work = [] {
    std::string tmpl = (fs::temp_directory_path() / "kelm-zip-fuzz-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return fs::path(tmpl);
  }();
  return work;
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Aborts when a written name breaks the rules above.
// A file entry whose path is the destination itself writes a file there (unzipInto does not make
// the destination first); that file has no name of its own to check.
void checkWrittenNames(const fs::path& dest, bool updatePackage) {
  if (!fs::is_directory(dest)) return;
  for (const auto& e : fs::recursive_directory_iterator(dest)) {
    const std::string relative = fs::relative(e.path(), dest).generic_string();
    if (kelm::reinterpretedByWindows(relative)) std::abort();
    if (!updatePackage) continue;
    if (relative == "data" || relative.starts_with("data/")) std::abort();
    if (e.is_regular_file() && kelm::toLower(relative).ends_with(".sqlite")) std::abort();
  }
}

void readEveryEntry(const std::string& archivePath) {
  auto archive = kelm::ZipArchive::open(archivePath);
  if (!archive) return;
  std::vector<char> buffer(4096);
  for (const auto& entry : archive->entries()) {
    auto stream = archive->openEntry(entry);
    if (!stream) continue;
    std::uint64_t total = 0;
    for (;;) {
      auto n = stream->read(buffer);
      if (!n || *n == 0) break;
      total += *n;
      if (total > entry.uncompressedSize) std::abort();  // the size check must stop it first
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& work = workFolder();
  const fs::path archive = work / "in.zip";
  const fs::path box = work / "box";
  std::ofstream(archive, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  fs::create_directories(box);

  readEveryEntry(archive.string());
  for (auto extract : {&kelm::unzip, &kelm::unzipInto}) {
    (void)extract(archive.string(), (box / "dest").string());
    checkWrittenNames(box / "dest", extract == &kelm::unzipInto);
    auto inBox = namesIn(box);
    if (!(inBox.empty() || inBox == std::set<std::string>{"dest"})) std::abort();
    if (namesIn(work) != std::set<std::string>{"in.zip", "box"}) std::abort();
    fs::remove_all(box / "dest");
  }
  return 0;
}
