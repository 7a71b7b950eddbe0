#include "os/thread_priority.h"

#include "os/win/windows_internal.h"

namespace kelm::os {

void lowerThreadPriority() {
  (void)SetThreadPriority(GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN);  // a refusal leaves the thread as it was
}

}  // namespace kelm::os
