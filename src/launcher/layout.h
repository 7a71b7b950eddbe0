// The two trees the launcher works with: the install folder (the launcher, the web application,
// possibly read-only) and the per-user folder under the local application data, with the rules that
// find the per-user folders from the environment and the one-time migration of old data files.
#pragma once

#include <string>
#include <string_view>

#include "base/product.h"

namespace kelm {

// install folder\app and install folder\runtime.
std::string appFolder(std::string_view installDir);
std::string runtimeFolder(std::string_view installDir);

// Whether a folder holds a web application: public\index.php is there (the install folder's app
// folder at start, the unpacked package before it is taken).
bool isAppFolder(std::string_view dir);

// The per-user folders, found afresh at every call; none is created here. perUserDir is
// "Tivara Kelm" itself, where the running launcher marks itself; it, appDataDir and webviewDataDir
// live under LOCALAPPDATA, else APPDATA, else the temporary folder (values trimmed,
// blank counts as unset); updateWorkDir skips APPDATA.
std::string perUserDir();
std::string appDataDir();
std::string webviewDataDir();
std::string updateWorkDir();

// Copies source to target only when the target is absent and the source present. The bytes go to a
// temporary name beside the target that is renamed into place only when the copy is whole, so an
// interrupted copy is never taken as migrated. Reports nothing.
void migrateFile(std::string_view source, std::string_view target);

// An existing folder (links followed); false for a file, a missing path or one that cannot be examined.
bool dirExists(std::string_view path);

// Creates the per-user data folder and migrates app\data\kelm.sqlite and app\data\settings.json into it.
void migrateData(std::string_view appDir, std::string_view dataDir);

}  // namespace kelm
