#include "launcher/notices.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/path.h"
#include "launcher/bounded_log.h"
#include "launcher/build_settings.h"
#include "launcher/layout.h"
#include "os/clock.h"
#include "os/dialog.h"
#include "os/fs.h"

namespace kelm {

namespace {

struct Holds {
  std::mutex mutex;
  std::condition_variable released;
  int count = 0;
};

// Never destroyed: a fatal end on one thread may meet the static destructors of another's exit.
Holds& holds() {
  static auto* const all = new Holds;
  return *all;
}

}  // namespace

HeldAtFatal::HeldAtFatal() {
  const std::lock_guard lock(holds().mutex);
  ++holds().count;
}

HeldAtFatal::HeldAtFatal(HeldAtFatal&& other) noexcept { other.held_ = false; }

HeldAtFatal::~HeldAtFatal() {
  if (!held_) return;
  {
    const std::lock_guard lock(holds().mutex);
    --holds().count;
  }
  holds().released.notify_all();
}

int messageBox(std::string_view text, unsigned style) { return os::showMessageBox(text, kBoxCaption, style); }

void fatal(std::string_view text) {
  // On one line, as every entry of the log.
  std::string line(text);
  std::ranges::replace(line, '\n', ' ');
  logf("fatal: %v", line);
  fatalUnlogged(text);
}

void fatalUnlogged(std::string_view text) {
  messageBox(text, kStyleError);
  {
    std::unique_lock lock(holds().mutex);
    holds().released.wait_for(lock, kFatalHoldLimit, [] { return holds().count == 0; });
  }
  std::_Exit(1);
}

std::string logLine(const std::tm& local, std::string_view message) {
  char stamp[96];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string line = stamp;
  line += message;
  line += '\n';
  return line;
}

void logMessage(std::string_view message) {
  const std::string path = launcherLogPath();
  // The log has nowhere to report its own failures; a line it cannot write is lost.
  (void)os::createDirs(parentPath(path));
  // One turn of the log at a time: two threads turning at once would drop the older generation.
  // Never destroyed, as holds().
  static auto* const turn = new std::mutex;
  const std::lock_guard lock(*turn);
  appendLogLine(path, logLine(os::localTime(std::time(nullptr)), message), kLogLimit);
}

}  // namespace kelm
