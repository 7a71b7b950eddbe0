#include "launcher/update/keep.h"

#include "base/text.h"
#include "launcher/transfer.h"
#include "launcher/update/marker.h"
#include "launcher/update/version.h"
#include "os/fs.h"

namespace kelm {

namespace {

bool recordedFailed(std::string_view file, std::string_view version) {
  const std::string text = Marker(file).read();
  return !text.empty() && parseVer(text) == parseVer(version);
}

}  // namespace

bool keptExeDiffers(const Layout& layout) {
  return os::pathExists(layout.kept.exe) && !sameFileBytes(layout.kept.exe, layout.installed.exe);
}

bool hasKept(const Layout& layout) { return isAppFolder(layout.kept.app); }

bool versionFailedHere(const Layout& layout, std::string_view version) {
  // This account's record only says which version it runs while the failed one is installed; once
  // that version is no longer installed, an offer of it again is one more of its bounded tries.
  return recordedFailed(layout.failedVersion, version) || (recordedFailed(layout.userFailedVersion, version) &&
                                                           parseVer(localVersion(layout.appDir)) == parseVer(version));
}

}  // namespace kelm
