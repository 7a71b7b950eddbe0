// Message boxes. Windows: MessageBoxW with no owner window. POSIX: zenity (--error, --info or
// --question by the style's buttons and icon; --title, --text and --no-markup).
#pragma once

#include <string_view>

namespace kelm::os {

// Style values of the Windows message box style word that we use.
inline constexpr unsigned kBoxOk = 0x0;
inline constexpr unsigned kBoxYesNo = 0x4;
inline constexpr unsigned kIconError = 0x10;
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr unsigned kIconInformation = 0x40;

// The boxes the two programs show.
inline constexpr unsigned kStyleError = kBoxOk | kIconError;              // a failure, OK only
inline constexpr unsigned kStyleInfo = kBoxOk | kIconInformation;         // a notice, OK only
inline constexpr unsigned kStyleQuestion = kBoxYesNo | kIconInformation;  // the update's offer
inline constexpr unsigned kStyleConfirm = kBoxYesNo | kIconQuestion;      // the uninstaller's question

// Button codes returned.
inline constexpr int kIdOk = 1;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Shows a modal box with exactly this style and returns the button code; 0 when the box could not
// be shown (on POSIX: zenity missing or failing). Blocks the calling thread only.
int showMessageBox(std::string_view text, std::string_view caption, unsigned style);

}  // namespace kelm::os
