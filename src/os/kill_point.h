// Kill points: a test build of the launcher can end itself abruptly at the Nth file-system step of
// a chosen operation, to prove that an interrupted update, PHP download or data migration never
// leaves a state the next start takes for whole.
//
// The functions of os/ that change the file system call killPoint() before each step (and once
// more between creating a file and writing it). An operation marks its extent with a
// KillPointScope naming it. The programs we ship link the inert implementation
// (kill_points/inert.cpp); only the test program TivaraKelm.exe of tests/kill_points links the live
// one, which reads KELM_KILL_AT="<operation>:<N>" and ends the process with kKilledExitCode,
// without any clean-up, when the Nth step inside that operation is reached.
#pragma once

#include <string_view>

namespace kelm::os {

inline constexpr int kKilledExitCode = 86;

// `step` names the step for the test's report ("write C:\...\VERSION").
void killPoint(std::string_view step, std::string_view path);

// Scopes nest strictly (they live on the stack of one thread).
class KillPointScope {
 public:
  explicit KillPointScope(std::string_view operation);
  ~KillPointScope();
  KillPointScope(const KillPointScope&) = delete;
  KillPointScope& operator=(const KillPointScope&) = delete;
};

}  // namespace kelm::os
