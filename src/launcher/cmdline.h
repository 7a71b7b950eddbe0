// The launcher's command line: seven words, each accepted with any leading and trailing "-" and "/"
// and in any letter case, and the kind of run they make.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelm {

// The three faces of the application, each a window of its own.
enum class Face { kiosk, studio, web };
inline constexpr std::size_t kFaceCount = 3;

struct Settings {
  Face face = Face::kiosk;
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

// The face's word as the single-instance channel carries it: "kiosk", "studio" or "web".
std::string_view faceWord(Face face);

// The face a word of the channel names, exactly as faceWord gives it; nullopt for any other word.
std::optional<Face> faceOfWord(std::string_view word);

}  // namespace kelm
