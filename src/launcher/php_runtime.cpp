#include "launcher/php_runtime.h"

#include "archive/extract.h"
#include "base/path.h"
#include "launcher/build_settings.h"
#include "launcher/layout.h"
#include "launcher/messages.h"
#include "launcher/notices.h"
#include "launcher/transfer.h"
#include "os/fs.h"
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

constexpr std::string_view kPhpExe = "php.exe";

// Unpacks the archive next to its final place and moves it there only when php.exe is at its top,
// so that a failed or interrupted extraction never leaves a runtime\php that looks complete.
Result<> unpackRuntime(const std::string& archive, const std::string& phpDir) {
  const std::string unpacking = phpDir + ".unpacking";
  (void)os::removeAll(unpacking);
  if (auto unpacked = unzip(archive, unpacking); !unpacked) {
    (void)os::removeAll(unpacking);
    return unpacked;
  }
  (void)os::removeFile(archive);
  if (!os::pathExists(joinPath(unpacking, kPhpExe))) {
    (void)os::removeAll(unpacking);
    return fail(std::string(msg::kPhpNotInArchive));
  }
  (void)os::removeAll(phpDir);
  return os::renamePath(unpacking, phpDir);
}

}  // namespace

std::string phpArchiveUrl() { return std::string(kPhpReleaseHost) + std::string(kPhpArchivePath); }

void writePHPIni(std::string_view phpDir) { (void)os::writeFile(joinPath(phpDir, "php.ini"), kPhpIni); }

Result<std::string> ensurePHP(std::string_view installDir, std::string_view archiveUrl) {
  const std::string runtime = runtimeFolder(installDir);
  for (const std::string& phpDir : {joinPath(installDir, "php"), joinPath(runtime, "php")}) {
    const std::string exe = joinPath(phpDir, kPhpExe);
    if (os::pathExists(exe)) {
      writePHPIni(phpDir);
      return exe;
    }
  }

  messageBox(msg::kPhpDownloadNotice, kStyleInfo);
  const os::KillPointScope killPoints("php");
  (void)os::createDirs(runtime);
  const std::string archive = joinPath(runtime, "php.zip");
  if (auto fetched = download(archiveUrl, archive); !fetched) return std::unexpected(fetched.error());
  const std::string phpDir = joinPath(runtime, "php");
  if (auto unpacked = unpackRuntime(archive, phpDir); !unpacked) return std::unexpected(unpacked.error());
  writePHPIni(phpDir);
  return joinPath(phpDir, kPhpExe);
}

}  // namespace kelm
