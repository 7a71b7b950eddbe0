// The launcher's command line: seven words, each accepted with any leading and trailing "-" and "/"
// and in any letter case, and the kind of run they make.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelm {

inline constexpr std::string_view kFaceKiosk = "kiosk";
inline constexpr std::string_view kFaceStudio = "studio";
inline constexpr std::string_view kFaceWeb = "web";

struct Settings {
  std::string face{kFaceKiosk};  // "kiosk", "studio" or "web"
  bool install = false;
  bool quiet = false;  // "S" or "quiet": the install run shows no box
  bool noupdate = false;
  bool report = false;       // "report": the report to send to support (launcher/report.h)
  std::string stagedUpdate;  // the folder after "apply-update", taken verbatim
};

enum class RunKind {
  elevatedApply,  // a staged update folder was given
  install,
  report,
  normal,
};

// Every leading and trailing "-" and "/" removed, the rest lower-cased.
std::string normalizeArg(std::string_view arg);

// The arguments after the program's own name, left to right; later words override earlier ones.
Settings parseCommandLine(const std::vector<std::string>& args);

RunKind runKind(const Settings& settings);

// Whether the word is one of the three faces of the application, exactly as Settings holds them.
bool isFace(std::string_view word);

}  // namespace kelm
