#include "launcher/update/manifest.h"

#include <sstream>

#include "base/json.h"
#include "base/rfc3339.h"
#include "base/strformat.h"
#include "base/text.h"
#include "base/utf.h"
#include "launcher/update/update_messages.h"

namespace kelm {

namespace {

using Json = nlohmann::ordered_json;  // document order, so that the later of two spellings wins

struct TextField {
  std::string_view key;
  std::string LatestInfo::*field;
};

constexpr TextField kTextFields[] = {
    {"version", &LatestInfo::Version}, {"url", &LatestInfo::URL},
    {"sha256", &LatestInfo::SHA256},   {"exe_url", &LatestInfo::ExeURL},
    {"exe_sha256", &LatestInfo::ExeSHA256}, {"notes", &LatestInfo::Notes},
};

Error wrongType(std::string_view key, const Json& value, std::string_view expected) {
  return Error{"manifest: \"" + std::string(key) + "\" is " + value.type_name() + ", not " + std::string(expected)};
}

struct SizeField {
  std::string_view key;
  std::optional<std::uint64_t> LatestInfo::*field;
};

constexpr SizeField kSizeFields[] = {{"size", &LatestInfo::Size}, {"exe_size", &LatestInfo::ExeSize}};

Result<> decodeExpires(LatestInfo& info, const std::string& key, const Json& value) {
  if (!value.is_string()) return std::unexpected(wrongType(key, value, "a string"));
  info.Expires = parseRfc3339(value.get<std::string>());
  // An unreadable date fails the whole manifest; it does not pass for a missing one.
  if (!info.Expires) return fail("manifest: \"" + key + "\" is not an RFC 3339 date-time");
  return {};
}

Result<> noNul(const std::string& key, std::string_view text) {
  if (text.find('\0') == std::string_view::npos) return {};
  return fail(ErrorKind::refused, strformat(msg::kManifestNul, key));
}

Result<> decodeMember(LatestInfo& info, const std::string& key, const Json& value) {
  if (value.is_null()) return {};
  for (const auto& text : kTextFields) {
    if (!equalFold(key, text.key)) continue;
    if (!value.is_string()) return std::unexpected(wrongType(key, value, "a string"));
    info.*text.field = value.get<std::string>();
    return noNul(key, info.*text.field);
  }
  for (const auto& size : kSizeFields) {
    if (!equalFold(key, size.key)) continue;
    if (!value.is_number_unsigned()) return std::unexpected(wrongType(key, value, "a whole number of bytes"));
    info.*size.field = value.get<std::uint64_t>();
    return {};
  }
  if (equalFold(key, "expires")) return decodeExpires(info, key, value);
  if (equalFold(key, "changelog")) {
    if (!value.is_array()) return std::unexpected(wrongType(key, value, "an array of strings"));
    auto entries = stringList(value);
    if (!entries) return std::unexpected(wrongType(key, *entries.error(), "a string in the list"));
    for (const std::string& entry : *entries) {
      if (auto clean = noNul(key, entry); !clean) return clean;
    }
    info.Changelog = std::move(*entries);
  } else if (equalFold(key, "free")) {
    if (!value.is_boolean()) return std::unexpected(wrongType(key, value, "a boolean"));
    info.Free = value.get<bool>();
  }
  return {};
}

}  // namespace

Result<LatestInfo> decodeManifest(std::string_view body) {
  Json document;
  try {
    // The JSON reader refuses a string with an invalid UTF-8 byte; one bad byte in the notes must
    // not cost the whole check, so it reads as U+FFFD.
    std::istringstream in{sanitizeUtf8(body)};
    in >> document;  // reads one value and leaves what follows it unread
  } catch (const Json::exception& e) {
    if (trim(body).empty()) return fail(std::string(msg::kManifestEmpty));
    return fail(strformat(msg::kManifestNotJson, e.what()));
  }
  LatestInfo info;
  if (document.is_null()) return info;
  if (!document.is_object()) return fail(std::string("manifest: ") + document.type_name() + ", not an object");
  for (const auto& [key, value] : document.items()) {
    if (auto decoded = decodeMember(info, key, value); !decoded) return std::unexpected(decoded.error());
  }
  return info;
}

std::string latestNotes(const LatestInfo& info) {
  std::string notes = trim(info.Notes);
  if (!notes.empty()) return notes;
  for (const auto& entry : info.Changelog) {
    const std::string item = trim(entry);
    if (item.empty()) continue;
    notes += "\u2022 ";
    notes += item;
    notes += '\n';
  }
  // Takes off the last entry's line break: "A", " ", "B" give "• A\n• B".
  return trim(notes);
}

}  // namespace kelm
