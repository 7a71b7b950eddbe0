// The PHP runtime the application server runs on: the one shipped in install folder\php, else one
// downloaded earlier into install folder\runtime\php, else the official build downloaded now.
// php.ini beside php.exe is rewritten at every start.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm {

inline constexpr std::string_view kPhpArchivePath = "/downloads/releases/php-8.4.24-nts-Win32-vs17-x64.zip";

// The fixed php.ini, 19 lines with "\n" endings.
extern const std::string_view kPhpIni;

// The address of the PHP archive on the release server fixed at build time.
std::string phpArchiveUrl();

// Full path of php.exe with php.ini written beside it, or the failure of the download or the
// extraction. Shows the information box before a download. The archive is unpacked into a
// temporary folder beside runtime\php that takes its place only when php.exe is at its top.
Result<std::string> ensurePHP(std::string_view installDir, std::string_view archiveUrl = phpArchiveUrl());

// Writes php.ini into the folder; a failure is ignored.
void writePHPIni(std::string_view phpDir);

}  // namespace kelm
