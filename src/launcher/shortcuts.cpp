#include "launcher/shortcuts.h"

#include <algorithm>

#include "base/path.h"
#include "base/product.h"
#include "base/quote.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/identity.h"
#include "os/process.h"

namespace kelm {

namespace {

constexpr std::string_view kKioskDescription = "Κιόσκ εκτυπώσεων";
constexpr std::string_view kStudioDescription = "Studio παραγγελιών";
constexpr std::string_view kStudioArguments = "/studio";
constexpr std::string_view kReportDescription = "Αναφορά προβλήματος για την υποστήριξη";
constexpr std::string_view kReportArguments = "report";

// Only fixed text of ours goes in unquoted; the script holds no double quote, which the command
// line handling of powershell would strip.
void appendFixedLiteral(std::string& script, std::string_view text) {
  script += '\'';
  script += text;
  script += '\'';
}

// A per-user shortcut folder and its all-users counterpart, which the setup fills ("" when the
// variable that names it is empty).
struct FolderPair {
  std::string user;
  std::string allUsers;
};

// Whether the all-users folder already holds a shortcut of the same name: a per-user twin would
// show the same entry twice.
bool givenForAllUsers(const Shortcut& link, const std::vector<FolderPair>& folders) {
  for (const auto& pair : folders) {
    if (pair.allUsers.empty() || parentPath(link.path) != pair.user) continue;
    return os::pathExists(joinPath(pair.allUsers, baseName(link.path)));
  }
  return false;
}

bool isEmptyFolder(std::string_view folder) {
  const auto names = os::listFolder(folder);
  return names && names->empty();
}

}  // namespace

void setAppID() { os::setAppID(kAppID); }

std::vector<Shortcut> shortcutList(std::string_view desktopDir, std::string_view startMenuDir) {
  std::vector<Shortcut> links;
  for (const std::string_view folder : {desktopDir, startMenuDir}) {
    links.push_back({joinPath(folder, kKioskShortcutName), "", kKioskDescription});
    links.push_back({joinPath(folder, kStudioShortcutName), kStudioArguments, kStudioDescription});
  }
  links.push_back({joinPath(startMenuDir, kReportShortcutName), kReportArguments, kReportDescription});
  return links;
}

std::string shortcutScript(std::string_view target, std::string_view workDir, const std::vector<Shortcut>& links) {
  std::string script =
      "$ErrorActionPreference = 'Stop'\n"
      "$shell = New-Object -ComObject 'WScript.Shell'\n";
  script += "$target = ";
  script += psLiteral(target);
  script += "\n$folder = ";
  script += psLiteral(workDir);
  script += '\n';
  script += "$links = @(\n";
  for (std::size_t i = 0; i < links.size(); ++i) {
    script += "  @(";
    script += psLiteral(links[i].path);
    script += ", ";
    appendFixedLiteral(script, links[i].arguments);
    script += ", ";
    appendFixedLiteral(script, links[i].description);
    script += i + 1 < links.size() ? "),\n" : ")\n";
  }
  script +=
      ")\n"
      "$failed = 0\n"
      "foreach ($link in $links) {\n"
      "  try {\n"
      "    $shortcut = $shell.CreateShortcut($link[0])\n"
      "    $shortcut.TargetPath = $target\n"
      "    $shortcut.Arguments = $link[1]\n"
      "    $shortcut.WorkingDirectory = $folder\n"
      "    $shortcut.Description = $link[2]\n"
      "    $shortcut.IconLocation = $target + ',0'\n"
      "    $shortcut.Save()\n"
      "  } catch {\n"
      "    [Console]::Error.WriteLine($link[0] + ': ' + $_)\n"
      "    $failed = 1\n"
      "  }\n"
      "}\n"
      "exit $failed\n";
  return script;
}

Result<> createShortcuts(const Layout& layout) {
  const std::string desktop = desktopFolder(os::envOr("USERPROFILE"));
  if (desktop.empty()) return fail("USERPROFILE is not set");
  const std::string startMenu = startMenuFolder(os::envOr("APPDATA"));
  if (startMenu.empty()) return fail("APPDATA is not set");

  const std::vector<FolderPair> folders = {{desktop, desktopFolder(os::envOr("PUBLIC"))},
                                           {startMenu, startMenuFolder(os::envOr("ProgramData"))}};
  std::vector<Shortcut> links;
  for (auto& link : shortcutList(desktop, startMenu)) {
    if (givenForAllUsers(link, folders)) {
      (void)os::removeFile(link.path);  // left by a start before the setup ran
    } else {
      links.push_back(std::move(link));
    }
  }
  if (isEmptyFolder(startMenu)) (void)os::removeAll(startMenu);  // an empty folder left is harmless
  if (links.empty()) return {};
  // A folder that cannot be made shows as the failure of its shortcuts inside the script.
  if (std::ranges::any_of(links, [&startMenu](const Shortcut& link) { return parentPath(link.path) == startMenu; }))
    (void)os::createDirs(startMenu);

  os::ProcessSpec spec;
  spec.program = "powershell";
  spec.args = {"-NoProfile", "-ExecutionPolicy", "Bypass", "-Command",
               shortcutScript(layout.exe, layout.installDir, links)};
  spec.hidden = true;
  auto process = os::startProcess(spec);
  if (!process) return std::unexpected(process.error());
  const auto status = process->wait();
  if (!status) return std::unexpected(status.error());
  if (*status != 0) return fail("shortcut script ended with exit status " + std::to_string(*status));
  return {};
}

}  // namespace kelm
