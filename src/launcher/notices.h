// How the launcher tells the user and itself what happened: message boxes with the caption
// "Tivara Kelm", the fatal end, and the launcher's log (launcherLogPath, launcher/layout.h).
// All of them may be called from any thread.
#pragma once

#include <chrono>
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

// The text into the log ("fatal: " before it, line breaks as spaces), the box with kStyleError, then the process ends
// with exit code 1 as soon as no HeldAtFatal is left, after kFatalHoldLimit at the latest.
[[noreturn]] void fatal(std::string_view text);
// The same end without the log line: for a per-user folder that was refused, where the log lies.
[[noreturn]] void fatalUnlogged(std::string_view text);

inline constexpr std::chrono::seconds kFatalHoldLimit{5};

// Work that a fatal end waits for while this object lives (a script writing files, whose failure
// must reach the log and which must not be cut mid-write). Made where the work is handed out and
// moved along with it.
class HeldAtFatal {
 public:
  HeldAtFatal();
  HeldAtFatal(HeldAtFatal&& other) noexcept;
  HeldAtFatal& operator=(HeldAtFatal&&) = delete;
  ~HeldAtFatal();

 private:
  bool held_ = true;
};

// One log line: local "YYYY-MM-DD HH:MM:SS", a space, the message, "\n".
std::string logLine(const std::tm& local, std::string_view message);

// Appends one line to the launcher's log with one write, kept under kLogLimit
// (launcher/bounded_log.h); every failure is silent.
void logMessage(std::string_view message);

template <class... Values>
void logf(std::string_view format, const Values&... values) {
  logMessage(strformat(format, values...));
}

}  // namespace kelm
