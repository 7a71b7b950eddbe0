// libFuzzer target for the ZIP reader and both extraction variants, all in memory: the input is
// read as an archive in place, every entry is read through the reader, then the archive is
// extracted with the rules of unzip and of unzipInto into a sink that only records what would be
// written. Whatever the input, nothing may be written beside the destination (folders may be made
// only there, below it or on the way to it; files only there or below it). No name may hold a NUL
// byte, and below the destination none may be one that Windows reads otherwise, and the update variant must have left
// out "data" at the top and every ".sqlite" file.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "archive/entry_name.h"
#include "archive/extract.h"
#include "archive/zip_reader.h"
#include "base/text.h"

namespace {

constexpr std::string_view kDest = "/kelm-fuzz/box/dest";

bool isBelow(std::string_view path, std::string_view folder) {
  return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Aborts when a written name breaks the rules above.
// A NUL byte would cut the name at every file call, so a name must hold none.
void checkWrittenName(const std::string& path, bool updatePackage) {
  if (path.find('\0') != std::string::npos) std::abort();
  if (path == kDest) return;
  if (!isBelow(path, kDest)) std::abort();
  const std::string relative = path.substr(kDest.size() + 1);
  if (kelm::reinterpretedByWindows(relative)) std::abort();
  if (!updatePackage) return;
  if (relative == "data" || relative.starts_with("data/")) std::abort();
}

class CheckingSink final : public kelm::ExtractSink {
 public:
  explicit CheckingSink(bool updatePackage) : update_(updatePackage) {}

  void makeFolder(const std::string& path) override {
    if (isBelow(kDest, path)) return;  // on the way to the destination
    checkWrittenName(path, update_);
  }
  kelm::Result<> openFile(const std::string& path) override {
    checkWrittenName(path, update_);
    if (update_ && kelm::toLower(path).ends_with(".sqlite")) std::abort();
    return {};
  }
  kelm::Result<> write(std::string_view) override { return {}; }
  kelm::Result<> closeFile() override { return {}; }

 private:
  bool update_;
};

void readEveryEntry(kelm::ZipArchive& archive) {
  std::vector<char> buffer(4096);
  for (const auto& entry : archive.entries()) {
    auto stream = archive.openEntry(entry);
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
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto archive = kelm::ZipArchive::openBytes(bytes);
  if (!archive) return 0;
  readEveryEntry(*archive);
  for (const auto variant : {kelm::ExtractVariant::whole, kelm::ExtractVariant::update}) {
    CheckingSink sink(variant == kelm::ExtractVariant::update);
    (void)kelm::extractTo(*archive, kDest, variant, sink);
  }
  return 0;
}
