// libFuzzer target for the update manifest: the body is decoded (bytes after the first NUL, when
// there is one, are the installed version), and a manifest that decodes gives the question and the
// after-update text, both held to the 900-code-point rule, and survives being written out and read
// back field for field.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "box_text.h"
#include "launcher/update/manifest.h"
#include "launcher/update/notes.h"
#include "launcher/update/update_messages.h"

namespace {

using kelm::fuzz::require;
using kelm::fuzz::templatePiece;

nlohmann::json written(const kelm::LatestInfo& info) {
  return {{"version", info.Version},     {"url", info.URL},     {"sha256", info.SHA256},
          {"exe_url", info.ExeURL},      {"exe_sha256", info.ExeSHA256}, {"notes", info.Notes},
          {"changelog", info.Changelog}, {"free", info.Free}};
}

bool sameFields(const kelm::LatestInfo& a, const kelm::LatestInfo& b) {
  return a.Version == b.Version && a.URL == b.URL && a.SHA256 == b.SHA256 && a.ExeURL == b.ExeURL &&
         a.ExeSHA256 == b.ExeSHA256 && a.Notes == b.Notes && a.Changelog == b.Changelog && a.Free == b.Free;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kelm::fuzz::bytesOf(data, size);
  const std::size_t nul = input.find('\0');
  const std::string_view body = input.substr(0, nul);
  const std::string_view installed = nul == std::string_view::npos ? "1.5.11" : input.substr(nul + 1);

  const auto info = kelm::decodeManifest(body);
  if (!info) {
    require(!info.error().message.empty(), "a refused manifest says why");
    return 0;
  }
  const std::string text = written(*info).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  const auto again = kelm::decodeManifest(text);
  require(again && sameFields(*info, *again), "a decoded manifest written out reads back the same", text);

  const std::string notes = kelm::latestNotes(*info);
  require(kelm::trim(notes) == notes, "the notes are trimmed", notes);
  if (kelm::trim(info->Notes).empty()) {
    require(notes.empty() || notes.starts_with("\u2022 "), "changelog notes start with a bullet", notes);
  }

  kelm::fuzz::requireBoxText(kelm::updatePrompt(installed, *info), templatePiece(kelm::msg::kUpdatePrompt, 0),
                             templatePiece(kelm::msg::kUpdatePrompt, 3));
  const std::string updated = kelm::updatedMessage(info->Version, notes);
  kelm::fuzz::requireBoxText(updated, templatePiece(kelm::msg::kUpdatedMessage, 0),
                             kelm::trim(notes).empty() ? templatePiece(kelm::msg::kUpdatedMessage, 1) : notes);
  return 0;
}
