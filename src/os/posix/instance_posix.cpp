// The instance on Linux: flock on <folder>/<name>.lock marks the holder, which listens on the Unix
// socket <folder>/<name>.sock (mode 0600, peers checked to be the same user). A request is the
// text up to the sender's end of writing; the answer is one byte, '1' taken, '0' not.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "base/path.h"
#include "os/fs.h"
#include "os/instance_internal.h"
#include "os/posix/posix_internal.h"

namespace kelm::os {
namespace {

// A peer that connects and then says nothing is let go after this long.
constexpr timeval kPeerTimeout{2, 0};

// Sole owner of a descriptor, -1 meaning none. A move leaves -1 behind, so the emptied object
// closes nothing and no descriptor is closed twice.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The zeroed address supplies the terminating zero, so one byte must stay free: of the 108 bytes
// sun_path has on Linux, 107 can be used, and a longer path is refused rather than cut to name
// another file.
Result<sockaddr_un> socketAddress(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return fail("instance socket path too long: " + path);
  path.copy(address.sun_path, path.size());
  return address;
}

// Holds the lock and serves requests on a thread of its own. The destructor joins that thread
// before anything is released, because serve() uses the descriptors and the handler until it
// returns.
class SocketInstance final : public Instance {
 public:
  SocketInstance(Descriptor lock, Descriptor listener, Descriptor wakeRead, Descriptor wakeWrite,
                 std::string socketPath, InstanceRequestHandler onRequest)
      : lock_(std::move(lock)),
        listener_(std::move(listener)),
        wakeRead_(std::move(wakeRead)),
        wakeWrite_(std::move(wakeWrite)),
        socketPath_(std::move(socketPath)),
        onRequest_(std::move(onRequest)),
        thread_([this] { serve(); }) {}

  // The socket goes before the lock, so that a later start finds either both or the lock free.
  ~SocketInstance() override {
    // One byte in the pipe makes wakeRead_ readable, which ends a poll() that otherwise waits
    // without limit.
    const char wake = 0;
    (void)!::write(wakeWrite_.get(), &wake, 1);
    thread_.join();
    ::unlink(socketPath_.c_str());
  }

 private:
  void serve() {
    for (;;) {
      pollfd ready[2] = {{listener_.get(), POLLIN, 0}, {wakeRead_.get(), POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Looked at before the listener, so an ending instance accepts no further connection even if
      // one is pending.
      if (ready[1].revents != 0) return;
      if ((ready[0].revents & POLLIN) == 0) continue;
      const Descriptor peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (peer.get() >= 0) answer(peer.get());
    }
  }

  // Runs on the serving thread, one peer at a time, so the handler is called there and other peers
  // queue meanwhile. An early return closes the connection without an answer, which offer()
  // reports as false.
  void answer(int peer) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(peer, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || credentials.uid != ::getuid()) {
      return;
    }
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &kPeerTimeout, sizeof kPeerTimeout);
    std::string request;
    // One byte over the limit, so a single read can show a request to be too long; exactly
    // kMaxInstanceRequest bytes still pass.
    char buffer[kMaxInstanceRequest + 1];
    for (;;) {
      const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return;  // silent past the time allowed
      if (got == 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
      if (request.size() > kMaxInstanceRequest) return;
    }
    const char taken = onRequest_(std::move(request)) ? '1' : '0';
    (void)::send(peer, &taken, 1, MSG_NOSIGNAL);
  }

  // The order of the members counts: thread_ is built last, as serve() starts at once and uses the
  // others, and lock_ is destroyed last.
  Descriptor lock_;
  Descriptor listener_;
  Descriptor wakeRead_;
  Descriptor wakeWrite_;
  std::string socketPath_;
  InstanceRequestHandler onRequest_;
  std::thread thread_;
};

// The lock must be held already, since this removes whatever socket file is at the path; bind()
// would fail on one left there. On failure `lock` is closed on return, which frees the name for
// the next try.
Result<std::unique_ptr<Instance>> listen(Descriptor lock, const std::string& socketPath,
                                         const InstanceRequestHandler& onRequest) {
  const auto address = socketAddress(socketPath);
  if (!address) return std::unexpected(address.error());
  ::unlink(socketPath.c_str());  // left by a holder that did not end in order
  Descriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return failErrno("instance socket", errno);
  // The mode is set between bind(), which creates the file, and listen(), before which nobody can
  // connect.
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::chmod(socketPath.c_str(), 0600) != 0 || ::listen(listener.get(), 8) != 0) {
    return failErrno("instance socket " + socketPath, errno);
  }
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return failErrno("instance pipe", errno);
  return std::make_unique<SocketInstance>(std::move(lock), std::move(listener), Descriptor(wake[0]),
                                          Descriptor(wake[1]), socketPath, onRequest);
}

// Offers the request to the holder once: whether it was taken.
bool offer(const std::string& socketPath, std::string_view request) {
  const auto address = socketAddress(socketPath);
  const Descriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!address || peer.get() < 0 ||
      ::connect(peer.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return false;
  }
  ::setsockopt(peer.get(), SOL_SOCKET, SO_RCVTIMEO, &kPeerTimeout, sizeof kPeerTimeout);
  // Ending our writing is what completes the request for answer(), which would otherwise go on
  // reading until its timeout.
  if (::send(peer.get(), request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) ||
      ::shutdown(peer.get(), SHUT_WR) != 0) {
    return false;
  }
  char taken = 0;
  return ::recv(peer.get(), &taken, 1, 0) == 1 && taken == '1';
}

}  // namespace

// Claims the name or, if it is held, offers the request to the holder. `claimed` is set when we
// are now the holder; otherwise `handedOver` tells whether the request was taken.
Result<InstanceTry> tryInstance(std::string_view name, std::string_view folder, std::string_view request,
                                const InstanceRequestHandler& onRequest) {
  if (auto made = createDirs(folder); !made) return std::unexpected(made.error());
  const std::string lockPath = joinPath(folder, std::string(name) + ".lock");
  const std::string socketPath = joinPath(folder, std::string(name) + ".sock");
  // The flock counts, not the file, which stays behind. Close-on-exec is needed because a program
  // that inherited the descriptor would keep the lock after we end.
  Descriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return failErrno("instance lock " + lockPath, errno);
  InstanceTry tried;
  if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
    auto claimed = listen(std::move(lock), socketPath, onRequest);
    if (!claimed) return std::unexpected(claimed.error());
    tried.claimed = std::move(*claimed);
  } else if (errno == EWOULDBLOCK) {
    tried.handedOver = offer(socketPath, request);
  } else {
    return failErrno("instance lock " + lockPath, errno);
  }
  return tried;
}

}  // namespace kelm::os
