#include "launcher/notices.h"

#include <cstdio>
#include <cstdlib>

#include "base/path.h"
#include "launcher/layout.h"
#include "os/clock.h"
#include "os/dialog.h"
#include "os/fs.h"

namespace kelm {

int messageBox(std::string_view text, unsigned style) { return os::showMessageBox(text, kBoxCaption, style); }

void fatal(std::string_view text) {
  messageBox(text, kStyleError);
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
  const std::string path = updateLogPath();
  // The log has nowhere to report its own failures; a line it cannot write is lost.
  (void)os::createDirs(parentPath(path));
  (void)os::appendFile(path, logLine(os::localTime(std::time(nullptr)), message));
}

}  // namespace kelm
