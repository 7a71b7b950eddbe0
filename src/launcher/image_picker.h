// The image picker of the page function pickImages: the application's picker script shows the
// dialog and writes the chosen paths into a pick output file; the photos of accepted kinds are copied
// as 0001.jpg, 0002.png, … into the staging folder "tivara-import" in the temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/layout.h"

namespace kelm {

inline constexpr std::string_view kImageDialogTitle = "Διάλεξε φωτογραφίες";
inline constexpr std::string_view kStagingFolderName = "tivara-import";

// The staged copies, none when nothing could be staged (a chosen path is never handed on as it
// came); never fails. Every pick empties the staging folder first, also one that was cancelled.
// `owner` is the native handle of the window the dialog belongs to (0 for none).
std::vector<std::string> pickImages(const Layout& layout, std::intptr_t owner);

// Removes the staging folder with every copy in it; nothing when it is not there.
void clearStagingFolder();

// Clears the staging folder when made and again when it goes: held for the time a launcher serves,
// so that a customer's photos outlast neither the run nor a killed one (the next start clears them).
class StagingCleared {
 public:
  StagingCleared() { clearStagingFolder(); }
  ~StagingCleared() { clearStagingFolder(); }
  StagingCleared(const StagingCleared&) = delete;
  StagingCleared& operator=(const StagingCleared&) = delete;
};

// Runs the picker script and returns what it chose (no paths when there is no script).
std::vector<std::string> pickImagesPS(const Layout& layout, std::intptr_t owner);

// The entries of a pick output file: a JSON array of strings (or null), a JSON string, or text lines.
std::vector<std::string> readPickJSON(std::string_view path);

// The entries that the content of a pick output file names, as readPickJSON reads them.
std::vector<std::string> pickEntries(std::string_view content);

// Trimmed, without the empty ones, order kept.
std::vector<std::string> nonemptyStrings(const std::vector<std::string>& values);

// Empties the staging folder and copies the accepted photos into it; the paths of the copies. A
// path is accepted by its extension (.jpg, .jpeg, .png, .webp), then copied only when it is a local
// absolute path of a regular file, and the copy kept only when its first bytes are of the kind its
// extension names (imageBytesMatch); every accepted path takes the next number, also one that is
// skipped, fails to copy or is refused by its bytes. Each skip is logged.
std::vector<std::string> stagePickedImages(const std::vector<std::string>& paths);

// Whether a file's first bytes (at least 12 for WebP) are those of the accepted kind the
// lower-cased extension names: JPEG FF D8 FF, PNG's eight-byte signature, WebP's "RIFF" with "WEBP"
// at offset 8. False for any other extension.
bool imageBytesMatch(std::string_view extension, std::string_view head);

// The lower-cased extension (from the last "." after the last separator), "" when none.
std::string imageExtension(std::string_view path);

// USERPROFILE (trimmed) joined with "Pictures" or "Εικόνες" when that folder exists, else USERPROFILE.
std::string pickStartFolder();

}  // namespace kelm
