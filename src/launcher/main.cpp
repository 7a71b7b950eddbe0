#include "launcher/crash_report.h"
#include "launcher/startup.h"
#include "os/self.h"
#include "webhost/host.h"

int main(int argc, char** argv) {
  kelm::os::hardenProcess();
  kelm::watchCrashes();
  kelm::webhost::initWindowThread();
  return kelm::runLauncher(kelm::os::commandLineArgs(argc, argv));
}
