#include "launcher/crash_report.h"

#include <algorithm>

#include "base/path.h"
#include "launcher/layout.h"
#include "launcher/notices.h"
#include "os/crash.h"
#include "os/fs.h"

namespace kelm {

std::vector<std::string> crashDumps(const std::string& dir) {
  std::vector<std::string> dumps = os::listFolder(dir).value_or(std::vector<std::string>{});
  std::erase_if(dumps, [](const std::string& name) {
    return !name.starts_with(os::kDumpPrefix) || !name.ends_with(os::kDumpSuffix);
  });
  return dumps;  // listFolder sorts by the names' bytes
}

void watchCrashes() {
  // Nothing is written into a shared temporary folder that is not this account's (layout.h); the
  // start tells why.
  if (!claimPerUserDirs()) return;
  const std::string dir = crashesDir();
  os::installCrashHandler(launcherLogPath(), dir);
  std::vector<std::string> dumps = crashDumps(dir);
  if (dumps.empty()) return;
  const std::string toldPath = joinPath(dir, kToldDumpsName);
  const std::string told = os::readFile(toldPath).value_or("");
  for (const auto& name : dumps) {
    if (told.find(name + "\n") == std::string::npos) logf("crash: a dump was written: %v", joinPath(dir, name));
  }
  while (dumps.size() > kDumpsKept - 1) {
    (void)os::removeFile(joinPath(dir, dumps.front()));  // one left behind is removed at the next start
    dumps.erase(dumps.begin());
  }
  std::string list;
  for (const auto& name : dumps) list += name + "\n";
  (void)os::writeFileAtomic(toldPath, list);  // without it, the next start tells of them again
}

}  // namespace kelm
