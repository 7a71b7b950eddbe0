// How the launcher tells the user and itself what happened: message boxes with the caption
// "Tivara Kelm", the fatal end, and the update log (updateLogPath, launcher/layout.h).
// All of them may be called from any thread.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "base/strformat.h"
#include "os/dialog.h"

namespace kelm {

inline constexpr std::string_view kBoxCaption = "Tivara Kelm";
using os::kIdYes;
using os::kStyleError;
using os::kStyleInfo;
using os::kStyleQuestion;

// A modal box without owner, exactly this style; the button code, 0 when it failed.
int messageBox(std::string_view text, unsigned style);

// The box with kStyleError, then the process ends with exit code 1 at once.
[[noreturn]] void fatal(std::string_view text);

// One log line: local "YYYY-MM-DD HH:MM:SS", a space, the message, "\n".
std::string logLine(const std::tm& local, std::string_view message);

// Appends one line to the update log with one write; every failure is silent.
void logMessage(std::string_view message);

template <class... Values>
void logf(std::string_view format, const Values&... values) {
  logMessage(strformat(format, values...));
}

}  // namespace kelm
