#include "os/thread_priority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace kelm::os {

void lowerThreadPriority() {
  constexpr int kLowest = 19;
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kLowest);  // a refusal leaves the thread as it was
}

}  // namespace kelm::os
