#include "launcher/report.h"

#include <array>
#include <cstdio>

#include "archive/zip_writer.h"
#include "base/path.h"
#include "base/product.h"
#include "base/strformat.h"
#include "base/text.h"
#include "base/version.h"
#include "launcher/bounded_log.h"
#include "launcher/crash_report.h"
#include "launcher/messages.h"
#include "launcher/notices.h"
#include "launcher/update/version.h"
#include "os/clock.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/process.h"
#include "os/system_info.h"

namespace kelm {

namespace {

constexpr std::array<std::string_view, 4> kSecretKeys = {
    "token=", "kelm_window=", "KELM_WINDOW_SECRET=", "KELM_WINDOW_START="};

bool endsValue(char c) { return c == '&' || c == ' ' || c == '"' || c == '\'' || c == ';' || c == '\n' || c == '\r'; }

std::string stamp(const std::tm& t, const char* format) {
  char text[96];
  std::snprintf(text, sizeof text, format, t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

void listInto(std::string& out, std::size_t& count, const std::string& folder, const std::string& relative) {
  for (const auto& name : os::listFolder(folder).value_or(std::vector<std::string>{})) {
    if (++count > kListedEntries) return;
    const std::string path = joinPath(folder, name);
    const std::string shown = relative.empty() ? name : relative + "/" + name;
    switch (os::entryKind(path).value_or(os::EntryKind::missing)) {
      case os::EntryKind::folder:
        out += shown + "/\n";
        listInto(out, count, path, shown);
        break;
      case os::EntryKind::link:
        out += shown + " -> link\n";
        break;
      case os::EntryKind::file: {
        const auto seconds = static_cast<std::time_t>(os::modifiedTime(path).value_or(0));
        out += shown + "\t" + std::to_string(os::fileSize(path).value_or(0)) + "\t" +
               stamp(os::utcTime(seconds), "%04d-%02d-%02d %02d:%02d:%02d") + "\n";
        break;
      }
      case os::EntryKind::missing:
        break;
    }
  }
}

std::string phpVersion(const Layout& layout) {
  const std::string php = os::isRegularFile(layout.phpExe) ? layout.phpExe : layout.downloadedPhpExe;
  if (!os::isRegularFile(php)) return {};
  os::ProcessSpec spec;
  spec.program = php;
  spec.args = {"-n", "-v"};
  spec.hidden = true;
  const auto ran = os::runCapture(std::move(spec));
  if (!ran) return {};
  return std::string(trim(ran->out.substr(0, ran->out.find('\n'))));
}

std::string versions(const Layout& layout) {
  const auto orUnknown = [](std::string text) { return text.empty() ? std::string("unknown") : text; };
  return "launcher: " + std::string(version) + "\napplication: " + localVersion(layout.appDir) +
         "\nphp: " + orUnknown(phpVersion(layout)) + "\nweb view runtime: " + orUnknown(os::webviewRuntimeVersion()) +
         "\nsystem: " + orUnknown(os::systemVersion()) + "\n";
}

// Each tree and marker of the update: absent, or present with the start of what it says.
std::string updateState(const Layout& layout) {
  const std::pair<std::string_view, const std::string*> markers[] = {
      {"update.url", &layout.updateUrlFile},
      {"install: failed-version", &layout.failedVersion},
      {"install: previous-version", &layout.kept.dir},
      {"install: next-version", &layout.incoming.dir},
      {"install: next-version.partial", &layout.incomingPartial.dir},
      {"install: undone-version", &layout.undone.dir},
      {"install: previous-version.partial", &layout.discardedDir},
      {"user: just-updated", &layout.justUpdated},
      {"user: failed-version", &layout.userFailedVersion},
      {"user: run-previous", &layout.runPreviousNote},
      {"user: held-version", &layout.heldVersion},
      {"user: update folder", &layout.updateWorkDir},
  };
  std::string out;
  for (const auto& [label, path] : markers) {
    out += std::string(label) + ": ";
    if (!os::pathExists(*path)) {
      out += "absent\n";
    } else if (!os::isRegularFile(*path)) {
      out += "present\n";
    } else {
      const std::string text = os::readFile(*path).value_or("").substr(0, 200);
      out += '"';
      out += redactSecrets(trim(text.substr(0, text.find('\n'))));
      out += "\"\n";
    }
  }
  return out;
}

}  // namespace

std::string redactSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    bool matched = false;
    for (const std::string_view key : kSecretKeys) {
      if (text.substr(i, key.size()) != key) continue;
      out += key;
      out += kRedacted;
      i += key.size();
      while (i < text.size() && !endsValue(text[i])) ++i;
      matched = true;
      break;
    }
    if (!matched && text.substr(i, 3) == "://") {
      // The user information ends at "@" before the host's end ("/", a space, the line's end).
      std::size_t end = i + 3;
      while (end < text.size() && text[end] != '@' && text[end] != '/' && !endsValue(text[end])) ++end;
      if (end < text.size() && text[end] == '@') {
        out += "://";
        out += kRedacted;
        i = end;
        matched = true;
      }
    }
    if (!matched) out += text[i++];
  }
  return out;
}

std::string folderListing(std::string_view root) {
  std::string out;
  std::size_t count = 0;
  listInto(out, count, std::string(root), "");
  if (count > kListedEntries) out += strformat("… more than %v entries; the rest left out\n", kListedEntries);
  return out;
}

std::vector<std::pair<std::string, std::string>> reportFiles(const Layout& layout) {
  std::vector<std::pair<std::string, std::string>> files;
  files.emplace_back("versions.txt", versions(layout));
  files.emplace_back("update-state.txt", updateState(layout));
  const std::string updateLog = launcherLogPath();
  for (const std::string& log : {updateLog, layout.serverLog}) {
    for (const std::string& path : {log + std::string(kOlderLogSuffix), log}) {
      if (auto text = os::readFile(path)) files.emplace_back("logs/" + baseName(path), redactSecrets(*text));
    }
  }
  const std::string crashes = crashesDir();
  for (const auto& name : crashDumps(crashes)) {
    if (auto dump = os::readFile(joinPath(crashes, name))) files.emplace_back("crashes/" + name, std::move(*dump));
  }
  files.emplace_back("folders/install.txt", folderListing(layout.installDir));
  files.emplace_back("folders/user.txt", folderListing(layout.perUserDir));
  if (localPerUserDir() != layout.perUserDir)
    files.emplace_back("folders/user-local.txt", folderListing(localPerUserDir()));
  return files;
}

Result<std::string> writeReport(const Layout& layout, std::time_t now) {
  const std::string desktop = desktopFolder(os::envOr("USERPROFILE"));
  if (desktop.empty()) return fail("USERPROFILE is not set");
  const std::tm local = os::localTime(now);
  const ZipTime time{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
  ZipWriter zip;
  for (const auto& [name, bytes] : reportFiles(layout)) {
    if (auto added = zip.add(name, bytes, time); !added) return std::unexpected(added.error());
  }
  auto archive = zip.finish();
  if (!archive) return std::unexpected(archive.error());
  const std::string path = joinPath(desktop, std::string(kReportPrefix) + stamp(local, "%04d-%02d-%02d") + ".zip");
  if (auto made = os::createDirs(desktop); !made) return std::unexpected(made.error());
  if (auto written = os::writeFileAtomic(path, *archive); !written) return std::unexpected(written.error());
  return path;
}

int reportRun(const Layout& layout) {
  const auto written = writeReport(layout, std::time(nullptr));
  if (!written) {
    logf("report: %v", written.error());
    messageBox(strformat(msg::kReportFailed, written.error()), kStyleError);
    return 1;
  }
  logf("report: %v", *written);
  messageBox(strformat(msg::kReportWritten, *written), kStyleInfo);
  return 0;
}

}  // namespace kelm
