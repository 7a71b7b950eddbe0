// The update manifest: one JSON object read from the update endpoint.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kelm {

struct LatestInfo {
  std::string Version;    // "version": offered version, major.minor.patch
  std::string URL;        // "url": the application package (ZIP)
  std::string SHA256;     // "sha256": its digest in hexadecimal, either case
  std::string ExeURL;     // "exe_url": a new launcher executable, or empty
  std::string ExeSHA256;  // "exe_sha256": its digest
  std::string Notes;      // "notes": free text about the changes
  std::vector<std::string> Changelog;  // "changelog": used when the notes are blank
  bool Free = false;      // "free": kept, changes nothing
  std::optional<std::uint64_t> Size;     // "size": the package's size in bytes
  std::optional<std::uint64_t> ExeSize;  // "exe_size": the executable's size in bytes
  std::optional<std::int64_t> Expires;   // "expires": RFC 3339, as Unix seconds
};

// Decodes the first JSON value of the body; bytes after it are ignored. Keys match without regard
// to letter case (when two keys name one field, the later wins); unknown keys are ignored; a
// missing key or null leaves the field empty. Fails for an empty body ("η περιγραφή της ενημέρωσης
// (latest.json) είναι κενή"), broken JSON ("… δεν είναι έγκυρο JSON:\n" and the reader's text), a
// value that is not an object, a field of the wrong JSON type (the sizes are whole numbers of at
// least 0, "expires" a string that is one RFC 3339 date-time), or a NUL character in a text or a
// changelog entry ("… έχει χαρακτήρα NUL στο πεδίο \"%s\"").
Result<LatestInfo> decodeManifest(std::string_view body);

// The notes trimmed, or when blank the changelog entries trimmed, blank ones skipped, each as
// "• entry" on a line of its own; the whole trimmed. May be empty.
std::string latestNotes(const LatestInfo& info);

}  // namespace kelm
