#include "os/dir_watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace kelm::os {
namespace {

class InotifyWatch final : public DirWatch {
 public:
  InotifyWatch(int fd, int cancelled) : fd_(fd), cancelled_(cancelled) {}
  ~InotifyWatch() override {
    ::close(fd_);
    ::close(cancelled_);
  }

  bool wait() override {
    if (lost_) return false;
    pollfd ready[] = {{fd_, POLLIN, 0}, {cancelled_, POLLIN, 0}};
    if (::poll(ready, 2, -1) <= 0 || ready[1].revents != 0) return true;
    // Empty the queue, noting only a loss of the watch: the caller looks at the folder itself.
    alignas(inotify_event) char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) lost_ = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return !lost_;
  }

  // The counter is never read back: once raised it keeps every wait short.
  void cancel() override {
    const std::uint64_t one = 1;
    (void)!::write(cancelled_, &one, sizeof one);
  }

 private:
  int fd_;
  int cancelled_;  // an eventfd
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<DirWatch> DirWatch::open(std::string_view dir) {
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::inotify_add_watch(fd, std::string(dir).c_str(),
                          IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR) < 0) {
    ::close(fd);
    return nullptr;
  }
  const int cancelled = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (cancelled < 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<InotifyWatch>(fd, cancelled);
}

}  // namespace kelm::os
