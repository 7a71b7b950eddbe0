#include "launcher/php_runtime.h"

#include "archive/extract.h"
#include "base/path.h"
#include "launcher/build_settings.h"
#include "launcher/download_window.h"
#include "launcher/layout.h"
#include "launcher/messages.h"
#include "launcher/notices.h"
#include "os/fs.h"
#include "os/http.h"
#include "os/kill_point.h"

namespace kelm {

const std::string_view kPhpIni =
    "[PHP]\n"
    "extension_dir = \"ext\"\n"
    "extension=gd\n"
    "extension=mbstring\n"
    "extension=exif\n"
    "extension=openssl\n"
    "extension=pdo_sqlite\n"
    "extension=sqlite3\n"
    "extension=fileinfo\n"
    "extension=zip\n"
    "date.timezone = Europe/Athens\n"
    "display_errors = Off\n"
    "log_errors = On\n"
    "upload_max_filesize = 64M\n"
    "post_max_size = 2G\n"
    "max_file_uploads = 300\n"
    "memory_limit = 512M\n"
    "max_execution_time = 300\n"
    "max_input_time = 300\n";

namespace {

// Where one PHP is fetched to: the archive while it downloads, the folder it is unpacked into, and
// the folder that folder becomes.
struct PhpPlace {
  const std::string& archive;
  const std::string& unpacking;
  const std::string& unpackingExe;
  const std::string& dir;
};

// Unpacks the archive next to its final place and moves it there only when php.exe is at its top,
// so that a failed or interrupted extraction never leaves a PHP folder that looks complete.
Result<> unpackRuntime(const PhpPlace& place) {
  // The removals tidy up: what they leave is never run, as only the renamed folder counts, and
  // the next try removes it again. A PHP folder that stays makes the rename fail.
  (void)os::removeAll(place.unpacking);
  if (auto unpacked = unzip(place.archive, place.unpacking); !unpacked) {
    (void)os::removeAll(place.unpacking);
    (void)os::removeFile(place.archive);
    return unpacked;
  }
  (void)os::removeFile(place.archive);
  if (!os::pathExists(place.unpackingExe)) {
    (void)os::removeAll(place.unpacking);
    return fail(std::string(msg::kPhpNotInArchive));
  }
  (void)os::removeAll(place.dir);
  return os::renamePath(place.unpacking, place.dir);
}

// The verified download of the archive (a release the server has moved on from lies in its
// archives folder) and its unpacking into place.
Result<> fetchPHP(const PhpPlace& place, const PhpArchive& source, bool windowless) {
  const os::KillPointScope killPoints("php");
  const std::string archived = archivedReleaseUrl(source.url);
  const VerifiedDownload file{.url = source.url,
                              .fallbackUrl = archived,
                              .sha256 = source.sha256,
                              .maxBytes = source.size,
                              .downloading = msg::kPhpDownloading,
                              .notVerified = msg::kPhpNotVerified,
                              .windowless = windowless};
  if (auto fetched = downloadVerified(file, place.archive); !fetched) return fetched;
  return unpackRuntime(place);
}

}  // namespace

PhpArchive phpArchive() {
  return {std::string(kPhpReleaseHost) + std::string(kPhpArchivePath), std::string(kPhpArchiveSha256), kPhpArchiveSize};
}

std::string archivedReleaseUrl(std::string_view url) {
  const std::size_t at = url.find(kPhpReleasesFolder);
  if (at == std::string_view::npos || url.substr(at).starts_with(kPhpArchivesFolder)) return "";
  return std::string(url.substr(0, at)) + std::string(kPhpArchivesFolder) +
         std::string(url.substr(at + kPhpReleasesFolder.size()));
}

Result<> writePHPIni(std::string_view path) {
  if (auto created = os::createDirs(parentPath(path)); !created) return created;
  return os::writeFile(path, kPhpIni);
}

Result<std::string> ensurePHP(const Layout& layout, const PhpArchive& source) {
  for (const std::string& exe : {layout.phpExe, layout.legacyPhpExe, layout.downloadedPhpExe}) {
    if (os::pathExists(exe)) {
      if (auto written = writePHPIni(layout.phpIni); !written) return std::unexpected(written.error());
      return exe;
    }
  }

  messageBox(msg::kPhpDownloadNotice, kStyleInfo);
  (void)os::createDirs(layout.runtimeDir);  // a failure shows when the download opens its file
  const PhpPlace perUser{layout.phpArchive, layout.phpUnpackingDir, layout.phpUnpackingExe, layout.downloadedPhpDir};
  if (auto fetched = fetchPHP(perUser, source, false); !fetched) return std::unexpected(fetched.error());
  if (auto written = writePHPIni(layout.phpIni); !written) return std::unexpected(written.error());
  return layout.downloadedPhpExe;
}

Result<> provisionPHP(const Layout& layout, bool quiet, const PhpArchive& source) {
  if (os::pathExists(layout.phpExe)) return {};
  const PhpPlace shared{layout.phpSetupZip, layout.phpSetupUnpacking, layout.phpSetupUnpackExe, layout.phpDir};
  return fetchPHP(shared, source, quiet);
}

}  // namespace kelm
