#include "launcher/cmdline.h"

#include "base/text.h"

namespace kelm {

std::string normalizeArg(std::string_view arg) {
  const auto isDash = [](char c) { return c == '-' || c == '/'; };
  while (!arg.empty() && isDash(arg.front())) arg.remove_prefix(1);
  while (!arg.empty() && isDash(arg.back())) arg.remove_suffix(1);
  // Inner dashes stay, so "--Apply-Update" becomes "apply-update"; an argument of dashes alone
  // becomes empty.
  return toLower(arg);
}

Settings parseCommandLine(const std::vector<std::string>& args) {
  Settings settings;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string word = normalizeArg(args[i]);
    if (word == "web") {
      settings.face = Face::web;
    } else if (word == "studio") {
      settings.face = Face::studio;
    } else if (word == "install") {
      settings.install = true;
    } else if (word == "s" || word == "quiet") {
      settings.quiet = true;
    } else if (word == "report") {
      settings.report = true;
    } else if (word == "noupdate") {
      settings.noupdate = true;
    } else if (word == "apply-update" && i + 1 < args.size()) {
      settings.stagedUpdate = args[++i];
    }
  }
  return settings;
}

RunKind runKind(const Settings& settings) {
  if (!settings.stagedUpdate.empty()) return RunKind::elevatedApply;
  if (settings.install) return RunKind::install;
  if (settings.report) return RunKind::report;
  return RunKind::normal;
}

std::string_view faceWord(Face face) {
  switch (face) {
    case Face::studio:
      return "studio";
    case Face::web:
      return "web";
    case Face::kiosk:
      break;
  }
  return "kiosk";
}

std::optional<Face> faceOfWord(std::string_view word) {
  for (const Face face : {Face::kiosk, Face::studio, Face::web}) {
    if (word == faceWord(face)) return face;
  }
  return std::nullopt;
}

}  // namespace kelm
