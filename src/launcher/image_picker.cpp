#include "launcher/image_picker.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <span>

#include "base/json.h"
#include "base/path.h"
#include "base/text.h"
#include "base/utf.h"
#include "launcher/folder_picker.h"
#include "launcher/layout.h"
#include "launcher/notices.h"
#include "os/env.h"
#include "os/file.h"
#include "os/fs.h"
#include "os/process.h"
#include "os/window.h"

namespace kelm {

namespace {

// The accepted kinds by extension, each with the bytes its files begin with: `lead` at the start
// and, when given, `tag` at kTagOffset (a RIFF container names its kind there).
struct ImageKind {
  std::string_view extension;
  std::string_view lead;
  std::string_view tag;
};
constexpr std::string_view kJpegLead = "\xFF\xD8\xFF";
constexpr std::array<ImageKind, 4> kImageKinds = {{
    {".jpg", kJpegLead, ""},
    {".jpeg", kJpegLead, ""},
    {".png", "\x89PNG\r\n\x1A\n", ""},
    {".webp", "RIFF", "WEBP"},
}};
constexpr std::size_t kTagOffset = 8;
constexpr std::size_t kHeadSize = 12;
constexpr std::string_view kNotThatKind = "its first bytes are not of that kind of image";
// Only files on a local drive named by a full path are copied: the pick output comes from a script
// and may name shares, devices or folders.
constexpr std::string_view kNotALocalFile = "not a file on a local drive";

// The pick output file of this call: unique by the time in nanoseconds, removed on every way out.
class PickFile {
 public:
  PickFile() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    path_ = joinPath(os::tempDir(), "tivara-pick-" + std::to_string(ns) + ".json");
  }
  ~PickFile() { (void)os::removeFile(path_); }  // absent after a cancel; a name with the time in it is not used again
  PickFile(const PickFile&) = delete;
  PickFile& operator=(const PickFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const ImageKind* acceptedKind(std::string_view extension) {
  for (const ImageKind& kind : kImageKinds) {
    if (kind.extension == extension) return &kind;
  }
  return nullptr;
}

// The first bytes of the file, fewer when it is shorter; "" when it cannot be read.
std::string fileHead(const std::string& path) {
  std::string head(kHeadSize, '\0');
  auto file = os::File::openRead(path);
  if (!file) return "";
  const auto got = file->read(std::span<char>(head));
  head.resize(got ? *got : 0);
  return head;
}

std::vector<std::string> textLines(std::string_view bytes) {
  const std::string text = decodePS(bytes);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = trim(std::string_view(text).substr(start, end - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The JSON forms; nullopt when the content is neither an array of strings (or null) nor a non-blank string.
std::optional<std::vector<std::string>> jsonEntries(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::nullopt;  // a byte-order mark makes it text
  const nlohmann::json value = nlohmann::json::parse(sanitizeUtf8(bytes), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  if (value.is_null()) return std::vector<std::string>{};
  if (value.is_array()) {
    const auto strings = stringList(value);
    if (!strings) return std::nullopt;
    return nonemptyStrings(*strings);
  }
  if (value.is_string()) {
    std::string entry = trim(value.get<std::string>());
    if (!entry.empty()) return std::vector<std::string>{std::move(entry)};
  }
  return std::nullopt;
}

std::string stagingFolder() { return joinPath(os::tempDir(), kStagingFolderName); }

}  // namespace

std::vector<std::string> nonemptyStrings(const std::vector<std::string>& values) {
  std::vector<std::string> out;
  for (const auto& value : values) {
    std::string trimmed = trim(value);
    if (!trimmed.empty()) out.push_back(std::move(trimmed));
  }
  return out;
}

std::vector<std::string> readPickJSON(std::string_view path) {
  const auto content = os::readFile(path);
  return content ? pickEntries(*content) : std::vector<std::string>{};
}

std::vector<std::string> pickEntries(std::string_view content) {
  if (content.empty()) return {};
  if (auto entries = jsonEntries(content)) return *entries;
  return textLines(content);
}

std::string imageExtension(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t separator = path.find_last_of("\\/");
  if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator)) return "";
  return toLower(path.substr(dot));
}

bool imageBytesMatch(std::string_view extension, std::string_view head) {
  const ImageKind* kind = acceptedKind(extension);
  if (kind == nullptr || !head.starts_with(kind->lead)) return false;
  return kind->tag.empty() || head.substr(std::min(head.size(), kTagOffset)).starts_with(kind->tag);
}

std::string pickStartFolder() {
  const std::string home = trim(os::envOr("USERPROFILE"));
  for (const std::string_view name : {"Pictures", "Εικόνες"}) {
    const std::string candidate = home.empty() ? std::string(name) : joinPath(home, name);
    if (os::isDirectory(candidate)) return candidate;
  }
  return home;
}

void clearStagingFolder() {
  if (auto removed = os::removeAll(stagingFolder()); !removed) logf("staging: %v", removed.error());
}

std::vector<std::string> stagePickedImages(const std::vector<std::string>& paths) {
  const std::string staging = stagingFolder();
  (void)os::removeAll(staging);  // an earlier pick's copies; what stays is overwritten or never returned
  if (paths.empty() || !os::createDirs(staging)) return {};
  std::vector<std::string> staged;
  int number = 0;
  for (const auto& path : paths) {
    const std::string extension = imageExtension(path);
    if (acceptedKind(extension) == nullptr) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%04d", ++number);
    if (!isLocalAbsolutePath(path) || !os::isRegularFile(path)) {
      logf("stage %s: %s", path, kNotALocalFile);
      continue;
    }
    std::string copy = joinPath(staging, name + extension);
    if (auto copied = os::copyFile(path, copy); !copied) {
      logf("stage %s: %v", path, copied.error());
      continue;
    }
    // The copy is what the page gets, so its bytes are judged, not the original's that may change.
    if (!imageBytesMatch(extension, fileHead(copy))) {
      logf("stage %s: %s", path, kNotThatKind);
      (void)os::removeFile(copy);  // never returned to the page, and cleared with the folder next time
      continue;
    }
    staged.push_back(std::move(copy));
  }
  return staged;
}

std::vector<std::string> pickImagesPS(const Layout& layout, std::intptr_t owner) {
  const auto script = findPickerScript(layout, "pick-images.ps1");
  const PickFile pickFile;
  if (script) {
    os::ProcessSpec spec;
    spec.program = "powershell";
    spec.args = {"-STA",
                 "-NoProfile",
                 "-ExecutionPolicy",
                 "Bypass",
                 "-File",
                 *script,
                 "-Title",
                 std::string(kImageDialogTitle),
                 "-OutFile",
                 pickFile.path(),
                 "-Start",
                 pickStartFolder(),
                 "-Owner",
                 std::to_string(owner)};
    spec.hidden = true;
    if (auto process = os::startProcess(spec)) (void)process->wait();  // the answer is the file it writes
  }
  return readPickJSON(pickFile.path());
}

std::vector<std::string> pickImages(const Layout& layout, std::intptr_t owner) {
  if (owner != 0) os::bringToFront(owner);
  std::vector<std::string> chosen = pickImagesPS(layout, owner);
  logf("pickImages: %d files", chosen.size());
  std::vector<std::string> staged = stagePickedImages(chosen);
  if (!chosen.empty()) logf("pickImages staged: %d files", staged.size());
  return staged;
}

}  // namespace kelm
