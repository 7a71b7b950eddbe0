// The PHP runtime the application server runs on: the one shipped in (or provisioned by the install
// run into) install folder\php, else one
// that an older version downloaded into install folder\runtime\php, else one downloaded earlier
// into the per-user runtime folder, else the official build downloaded there now. php.ini is
// rewritten in the per-user runtime folder at every start; PHP is given it with "-c", so nothing
// of this is written into the install folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "launcher/layout.h"
#include "launcher/transfer.h"

namespace kelm {

inline constexpr std::string_view kPhpArchivePath = "/downloads/releases/php-8.4.24-nts-Win32-vs17-x64.zip";
// Where the release server keeps a release once a newer one has replaced it.
inline constexpr std::string_view kPhpReleasesFolder = "/downloads/releases/";
inline constexpr std::string_view kPhpArchivesFolder = "/downloads/releases/archives/";

// Where the PHP archive comes from, the digest it must have and its size: the download stops
// beyond it.
struct PhpArchive {
  std::string url;
  std::string sha256;  // hexadecimal, either case
  std::uint64_t size = kDownloadCeiling;
};

// The fixed php.ini, 19 lines with "\n" endings.
extern const std::string_view kPhpIni;

// The PHP archive on the release server fixed at build time, with the digest and size fixed beside it.
PhpArchive phpArchive();

// The address in the archives folder of a release address, "" when it lies elsewhere.
std::string archivedReleaseUrl(std::string_view url);

// Full path of php.exe with php.ini written, or the failure of the download, the digest
// check or the extraction. Shows the information box before a download. A 404 answer is tried
// once more at the archives folder. A download stops beyond the archive's size (transfer.h). An
// archive whose digest differs is deleted unopened ("το αρχείο της PHP δεν επαληθεύτηκε (sha256)"),
// one that cannot be unpacked (also within the extraction limits) is deleted too. The archive is
// unpacked into a temporary folder beside runtime\php that takes its place only when php.exe is at
// its top. A php.ini that cannot be written is a failure: the server would run without the
// application's extensions.
Result<std::string> ensurePHP(const Layout& layout, const PhpArchive& archive = phpArchive());

// The install run's PHP for every account: unless install folder\php\php.exe is there, the same
// verified download as ensurePHP's (no box before it; no progress window when `quiet`), unpacked
// into php.unpacking beside install folder\php, which it becomes when whole. php.ini stays each
// start's own.
Result<> provisionPHP(const Layout& layout, bool quiet, const PhpArchive& archive = phpArchive());

// Writes php.ini (creating its folder).
Result<> writePHPIni(std::string_view path);

}  // namespace kelm
