// The report a shop sends to support, `TivaraKelm.exe report`: one ZIP on the user's desktop with
// the logs, the crash dumps, the versions, what the update's markers say, a listing of the install
// and per-user folders (names, sizes, times: never a file's contents) and the system's version.
// What could let someone in is kept out: the logs are cleaned of the window's secret, start tokens,
// cookies and the passwords of addresses; the application's data, the web view's folder (cookies)
// and the environment (proxy credentials) are listed by name at most.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "launcher/layout.h"

namespace kelm {

inline constexpr std::string_view kReportPrefix = "Tivara Kelm αναφορά ";
inline constexpr std::string_view kRedacted = "***";
// Entries of one folder's listing at most; a line says when more were left out.
inline constexpr std::size_t kListedEntries = 20000;

// The text with every secret a log line may carry replaced by kRedacted: the value after "token=",
// "kelm_window=", "KELM_WINDOW_SECRET=" and "KELM_WINDOW_START=" (up to "&", a space, a quote, ";"
// or the line's end), and the user information of an address ("scheme://user:password@host").
std::string redactSecrets(std::string_view text);

// One line for each entry under the folder, in name order, with its path relative to it ("/"
// between names): "path<TAB>size<TAB>YYYY-MM-DD HH:MM:SS" (UTC) for a file, "path/" for a folder,
// "path -> link" for a link, which is not followed.
std::string folderListing(std::string_view root);

// The report's files, name and bytes, in the order they are written.
std::vector<std::pair<std::string, std::string>> reportFiles(const Layout& layout);

// "Tivara Kelm αναφορά YYYY-MM-DD.zip" (local date) on the desktop of USERPROFILE, written whole or
// not at all (an earlier one of the day is replaced); its path.
Result<std::string> writeReport(const Layout& layout, std::time_t now);

// The run: writes the report and says in a box where it is, or why it is not; 0 when written.
int reportRun(const Layout& layout);

}  // namespace kelm
