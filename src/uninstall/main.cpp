/*
 * Restricts the DLL search before anything else runs, then ends with the uninstaller's exit code.
 */
#include "os/self.h"
#include "uninstall/uninstaller.h"

int main(int argc, char** argv) {
  kelm::os::hardenProcess();
  return kelm::uninstall::runUninstaller(kelm::os::commandLineArgs(argc, argv));
}
