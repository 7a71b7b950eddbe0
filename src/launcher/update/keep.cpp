#include "launcher/update/keep.h"

#include "base/text.h"
#include "launcher/transfer.h"
#include "launcher/update/version.h"
#include "os/fs.h"

namespace kelm {

namespace {

bool recordedFailed(std::string_view file, std::string_view version) {
  const std::string text = readNote(file);
  return !text.empty() && parseVer(text) == parseVer(version);
}

}  // namespace

std::string readNote(std::string_view path) {
  const auto text = os::readFile(path, kNoteMaxBytes);
  return text ? trim(*text) : std::string();
}

bool keptExeDiffers(const Layout& layout) {
  return os::pathExists(layout.kept.exe) && !sameFileBytes(layout.kept.exe, layout.installed.exe);
}

bool hasKept(const Layout& layout) { return isAppFolder(layout.kept.app); }

bool versionFailedHere(const Layout& layout, std::string_view version) {
  return recordedFailed(layout.failedVersion, version) || recordedFailed(layout.userFailedVersion, version);
}

}  // namespace kelm
