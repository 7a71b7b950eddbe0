#include "os/end_wait.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "os/posix/posix_internal.h"

namespace kelm::os {
namespace {

// A pidfd turns readable when its process ends; an eventfd, once raised, calls every wait off.
class PidfdWait final : public EndWait {
 public:
  PidfdWait(int pidfd, int cancelled) : pidfd_(pidfd), cancelled_(cancelled) {}
  ~PidfdWait() override {
    ::close(pidfd_);
    ::close(cancelled_);
  }

  void wait() override {
    pollfd ready[] = {{pidfd_, POLLIN, 0}, {cancelled_, POLLIN, 0}};
    while (::poll(ready, 2, -1) < 0 && errno == EINTR) {
    }
  }

  void cancel() override {
    const std::uint64_t one = 1;
    (void)!::write(cancelled_, &one, sizeof one);
  }

 private:
  int pidfd_;
  int cancelled_;
};

}  // namespace

Result<std::unique_ptr<EndWait>> EndWait::open(long pid) {
  // Through syscall(): the C library's own wrapper is not declared for C++ in every version.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (pidfd < 0) return failErrno("pidfd_open", errno);
  const int cancelled = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (cancelled < 0) {
    const int error = errno;
    ::close(pidfd);
    return failErrno("eventfd", error);
  }
  return std::make_unique<PidfdWait>(pidfd, cancelled);
}

}  // namespace kelm::os
