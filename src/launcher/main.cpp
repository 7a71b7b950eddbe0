#include "launcher/startup.h"
#include "os/self.h"

int main(int argc, char** argv) {
  kelm::os::hardenProcess();
  return kelm::runLauncher(kelm::os::commandLineArgs(argc, argv));
}
