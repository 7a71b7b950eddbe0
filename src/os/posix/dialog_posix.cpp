#include "os/dialog.h"

#include <string>

#include "os/process.h"

namespace kelm::os {

// zenity's exit status is the answer: 0 for OK or Yes, 1 for No or a closed box; anything else
// (a time-out, a crash) and a zenity that cannot be started mean the box failed.
int showMessageBox(std::string_view text, std::string_view caption, unsigned style) {
  const bool question = (style & 0xF) == kBoxYesNo;
  const char* kind = question ? "--question" : (style & 0xF0) == kIconError ? "--error" : "--info";
  ProcessSpec spec;
  spec.program = "zenity";
  spec.args = {kind, "--title=" + std::string(caption), "--text=" + std::string(text), "--no-markup"};
  auto process = startProcess(spec);
  if (!process) return 0;
  const auto status = process->wait();
  if (!status || (*status != 0 && *status != 1)) return 0;
  if (question) return *status == 0 ? kIdYes : kIdNo;
  return kIdOk;
}

}  // namespace kelm::os
