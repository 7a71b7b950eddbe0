// The folder picker of the page function browseFolder: the application's own picker script run by
// PowerShell, else a built-in folder dialog. Also the reading of PowerShell output shared with the
// image picker.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "launcher/layout.h"

namespace kelm {

inline constexpr std::string_view kFolderDialogTitle = "Επιλογή φακέλου";

// The chosen folder, "" when none was chosen or no dialog could be shown.
std::string browseFolder(const Layout& layout, std::string_view start);

// The built-in dialog, opened at `start` (or USERPROFILE when it is blank).
std::string browseFolderLegacy(std::string_view start);

// The PowerShell script of the built-in dialog for a start folder; the folder enters it only as a
// single-quoted literal.
std::string legacyFolderScript(std::string_view startFolder);

// PowerShell output bytes as text: NUL bytes removed (ASCII-only UTF-16LE reads the same), a UTF-8
// byte-order mark dropped, white space trimmed at both ends. Not split into lines.
std::string decodePS(std::string_view bytes);

// app\bin\<name> of the application that runs, else bin\<name> of the install folder, whichever
// exists first; nullopt when neither does.
std::optional<std::string> findPickerScript(const Layout& layout, std::string_view name);

}  // namespace kelm
