#include "launcher/update/start_step.h"

namespace kelm {

StartStep decideStart(const UpdateState& state) {
  if (state.pending != PendingSwitch::none) {
    if (!state.installWritable) return StartStep::runOldVersion;
    return state.pending == PendingSwitch::forward ? StartStep::finishSwitch : StartStep::finishUndo;
  }
  if (!state.noteFailed.empty()) return state.installWritable ? StartStep::putKeptBack : StartStep::runKeptHere;
  if (state.runningKept && state.keptWhole) return StartStep::runKeptHere;
  if (!state.checks) return StartStep::plain;
  return state.trialDue ? StartStep::trial : StartStep::check;
}

}  // namespace kelm
