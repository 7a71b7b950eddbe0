// The kill points of the test build: KELM_KILL_AT="<operation>:<N>" ends the process at the Nth
// file-system step inside the named operation (steps of nested operations count for every
// enclosing one); "<operation>:@<text>" at its first step whose description ("write C:\...\VERSION")
// holds the text. The step is reported on stderr, then the process ends at once: no destructors,
// no flushing of streams, no clean-up, as when the power fails. With KELM_KILL_HOW=crash it crashes
// there instead, by a write through a null pointer.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "os/kill_point.h"

namespace kelm::os {

namespace {

struct Selection {
  std::string operation;
  long step = 0;
  std::string text;  // when chosen by text
};

const Selection& selection() {
  static const Selection chosen = [] {
    Selection s;
    const char* value = std::getenv("KELM_KILL_AT");
    if (value == nullptr) return s;
    const std::string text(value);
    const auto colon = text.find(':');
    if (colon == std::string::npos) return s;
    s.operation = text.substr(0, colon);
    if (text.compare(colon + 1, 1, "@") == 0) {
      s.text = text.substr(colon + 2);
    } else {
      s.step = std::strtol(text.c_str() + colon + 1, nullptr, 10);
    }
    return s;
  }();
  return chosen;
}

std::vector<bool> openScopes;  // for each open scope, whether it is of the chosen operation
int activeScopes = 0;          // how many of them are
long stepsTaken = 0;

// A write through a null pointer, which the compiler cannot see coming and may not leave out.
[[noreturn]] void crash() {
  volatile int* volatile target = nullptr;
  *target = 1;
  std::abort();
}

}  // namespace

void killPoint(std::string_view step, std::string_view path) {
  if (activeScopes == 0) return;
  ++stepsTaken;
  const Selection& chosen = selection();
  const std::string described = std::string(step) + " " + std::string(path);
  if (chosen.text.empty() ? stepsTaken != chosen.step : described.find(chosen.text) == std::string::npos) return;
  std::fprintf(stderr, "kill point %s:%ld: %s\n", chosen.operation.c_str(), stepsTaken, described.c_str());
  std::fflush(stderr);
  if (const char* how = std::getenv("KELM_KILL_HOW"); how != nullptr && std::string_view(how) == "crash") crash();
  std::_Exit(kKilledExitCode);
}

KillPointScope::KillPointScope(std::string_view operation) {
  const bool chosen = !selection().operation.empty() && operation == selection().operation;
  openScopes.push_back(chosen);
  if (chosen) ++activeScopes;
}

KillPointScope::~KillPointScope() {
  if (openScopes.back()) --activeScopes;
  openScopes.pop_back();
}

}  // namespace kelm::os
