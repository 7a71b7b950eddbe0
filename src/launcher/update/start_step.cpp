#include "launcher/update/start_step.h"

#include "launcher/update/version.h"

namespace kelm {

TrialFailures countFailure(const TrialFailures& counted, std::string_view version) {
  const bool same = parseVer(counted.version) == parseVer(version) && counted.count > 0;
  return {std::string(version), same ? counted.count + 1 : 1};
}

bool failedForAll(const TrialFailures& counted) { return counted.count >= kTrialTries; }

bool switchLeftOver(const UpdateState& state) {
  if (state.installedVersion.empty()) return false;  // between the renames of a switch
  switch (state.pending) {
    case PendingSwitch::forward:
      return !state.incomingVersion.empty() && versionLess(state.incomingVersion, state.installedVersion);
    case PendingSwitch::back:
      return state.keptWhole && parseVer(state.undoneVersion) != parseVer(state.installedVersion);
    case PendingSwitch::none:
      break;
  }
  return false;
}

bool dropsLeftOver(const UpdateState& state) { return state.installWritable && switchLeftOver(state); }

StartStep decideStart(const UpdateState& state) {
  if (state.pending != PendingSwitch::none && !switchLeftOver(state)) {
    if (!state.installWritable) return StartStep::runOldVersion;
    return state.pending == PendingSwitch::forward ? StartStep::finishSwitch : StartStep::finishUndo;
  }
  if (!state.noteFailed.empty()) return state.installWritable ? StartStep::putKeptBack : StartStep::runKeptHere;
  if (state.runningKept && state.keptWhole) return StartStep::runKeptHere;
  if (!state.checks) return StartStep::plain;
  if (state.trialDue) return StartStep::trial;
  return state.trialFailed ? StartStep::plain : StartStep::check;
}

}  // namespace kelm
