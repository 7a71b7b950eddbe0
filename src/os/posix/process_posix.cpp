#include "os/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "os/env.h"
#include "os/fs.h"
#include "os/posix/posix_internal.h"

extern char** environ;

namespace kelm::os {

struct Process::Impl {
  pid_t pid = -1;
  int stdoutFd = -1;         // our end of the stdout pipe, or -1
  int stdinFd = -1;          // our end of the stdin socket, or -1
  std::optional<int> status;  // once reaped

  // Closing stdinFd ends the child's input, but the child is neither killed nor reaped; a child
  // nobody will wait for goes to reapWhenEnded().
  ~Impl() {
    if (stdoutFd >= 0) ::close(stdoutFd);
    if (stdinFd >= 0) ::close(stdinFd);
  }

  // Signals are kept apart from most exit codes by adding 128: SIGTERM, 15, gives 143, while
  // exit(3) gives 3.
  void keep(int raw) { status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw); }
};

Result<std::shared_ptr<AppendFile>> AppendFile::open(std::string_view path) {
  auto fd = openForAppend(path);
  if (!fd) return std::unexpected(fd.error());
  return std::shared_ptr<AppendFile>(new AppendFile(*fd));
}

AppendFile::~AppendFile() { ::close(static_cast<int>(handle_)); }

Result<OutputPipe> OutputPipe::open() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return failErrno("pipe", errno);
  return OutputPipe{std::shared_ptr<AppendFile>(new AppendFile(ends[1])), Reader(ends[0])};
}

OutputPipe::Reader::Reader(Reader&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputPipe::Reader::~Reader() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::size_t OutputPipe::Reader::read(std::span<char> buffer) {
  for (;;) {
    const ssize_t n = ::read(static_cast<int>(handle_), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
}

Process::Process() = default;
Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

bool Process::valid() const { return impl_ != nullptr; }

long Process::pid() const { return impl_ ? impl_->pid : -1; }

// Blocks until the child ends, unless wait() or waitFor() has already stored its status.
Result<int> Process::wait() {
  if (!impl_) return fail("no process");
  if (impl_->status) return *impl_->status;
  int raw = 0;
  pid_t rc;
  do {
    rc = ::waitpid(impl_->pid, &raw, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return failErrno("waitpid", errno);
  impl_->keep(raw);
  return *impl_->status;
}

// Asks every 5 ms without blocking. An empty optional means the child was still running at the
// limit and remains to be reaped; a limit of zero still checks once.
Result<std::optional<int>> Process::waitFor(std::chrono::milliseconds limit) {
  if (!impl_) return fail("no process");
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!impl_->status) {
    int raw = 0;
    const pid_t rc = ::waitpid(impl_->pid, &raw, WNOHANG);
    if (rc < 0 && errno != EINTR) return failErrno("waitpid", errno);
    if (rc > 0) {
      impl_->keep(raw);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return impl_->status;
}

// Sends in pieces until all is gone. It does not wait for a slow reader: a full buffer is a
// failure, and part of the text may have been delivered by then.
Result<> Process::writeInput(std::string_view text) {
  if (!impl_ || impl_->stdinFd < 0) return fail("no input stream");
  while (!text.empty()) {
    // A socket, so that a reader that is gone gives EPIPE rather than SIGPIPE.
    const ssize_t n = ::send(impl_->stdinFd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failErrno("write to the child", errno);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

void Process::closeInput() {
  // The exchange leaves -1, so a second call and the destructor do not close the number again.
  if (impl_ && impl_->stdinFd >= 0) ::close(std::exchange(impl_->stdinFd, -1));
}

void Process::kill() {
  // Once reaped, the id may belong to another process.
  if (impl_ && !impl_->status) ::kill(impl_->pid, SIGKILL);
}

// Ends when no writer is left or on a read error, returning what came so far. Call it before
// wait() if the output may fill the pipe, as the child would then block and never end.
std::string Process::readAllStdout() {
  std::string out;
  if (!impl_ || impl_->stdoutFd < 0) return out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(impl_->stdoutFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(impl_->stdoutFd);
  impl_->stdoutFd = -1;
  return out;
}

// Only a bare name is searched for; with a slash it is returned unchecked, and a bad path shows up
// when the exec fails.
Result<std::string> findProgram(std::string_view name) {
  if (name.empty()) return fail("no program name");
  if (name.find('/') != std::string_view::npos) return std::string(name);
  const std::string path = envOr("PATH");
  std::size_t start = 0;
  // The `<=` lets an empty PATH or a trailing colon give one last empty entry, which is skipped;
  // after the last entry start is size + 1.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string dir = path.substr(start, end - start);
    start = end + 1;
    // Empty and relative entries would name the current folder.
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = dir + (dir.back() == '/' ? "" : "/") + std::string(name);
    // X_OK alone would also accept a folder that may be entered.
    if (isRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return fail(ErrorKind::notFound, std::string(name) + ": not found on the search path");
}

namespace {

// The descriptors the child's standard streams come from, opened before the fork so that the child
// only has to call async-signal-safe functions; closed on every path out in the parent.
struct ChildStreams {
  // The source for each of 0, 1 and 2. These are borrowed: several may be the same descriptor, and
  // an append file's belongs to its AppendFile, so the destructor closes the named members
  // instead.
  int fds[3] = {-1, -1, -1};
  int nullFd = -1;
  int pipeRead = -1;
  int pipeWrite = -1;
  int inputOurs = -1;   // stdin as a socket pair: our end
  int inputChild = -1;  // and the child's

  ChildStreams() = default;
  ChildStreams(const ChildStreams&) = delete;
  ChildStreams& operator=(const ChildStreams&) = delete;
  ~ChildStreams() {
    // startProcess() sets pipeRead and inputOurs to -1 once the Process has them. The child's ends
    // must close in the parent, or reading its output would never finish.
    for (const int fd : {nullFd, pipeRead, pipeWrite, inputOurs, inputChild}) {
      if (fd >= 0) ::close(fd);
    }
  }

  Result<> route(const Stdio& stdio, int target) {
    switch (stdio.kind) {
      case Stdio::Kind::null:
        if (nullFd < 0 && (nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC)) < 0) return failErrno("/dev/null", errno);
        fds[target] = nullFd;
        return {};
      case Stdio::Kind::append:
        if (!stdio.file) return fail("no file for a standard stream");
        fds[target] = static_cast<int>(stdio.file->nativeHandle());
        return {};
      case Stdio::Kind::pipe:
        if (target == STDIN_FILENO) {
          int ends[2];
          // Close-on-exec keeps our end out of the child, which would otherwise hold its own input
          // open and never see it end. The two shutdowns make the pair one-way.
          if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return failErrno("socketpair", errno);
          inputOurs = ends[0];
          inputChild = ends[1];
          ::shutdown(inputOurs, SHUT_RD);
          ::shutdown(inputChild, SHUT_WR);
          fds[target] = inputChild;
          return {};
        }
        // Output and errors use the same pipe when both ask for one.
        if (pipeWrite < 0) {
          int ends[2];
          if (::pipe2(ends, O_CLOEXEC) != 0) return failErrno("pipe", errno);
          pipeRead = ends[0];
          pipeWrite = ends[1];
        }
        fds[target] = pipeWrite;
        return {};
    }
    return fail("unknown standard stream kind");
  }
};

// Points into `texts`, so those strings must stay alive and unchanged until the exec; the final
// null marks the end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// In the forked child: only async-signal-safe calls. Reports a failure's errno through `report`.
[[noreturn]] void becomeChild(const ChildStreams& streams, const ProcessSpec& spec, pid_t parent, const char* path,
                              char* const* argv, char* const* envp, int report) {
  // If the parent died before prctl took effect, no signal would come, hence the check of the
  // parent afterwards. Linux counts the thread that forked as the parent, so that thread has to
  // live as long as the child should.
  if (spec.endsWithUs) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the launcher is already gone
  }
  int error = 0;
  for (int target = 0; target < 3 && error == 0; ++target) {
    const int fd = streams.fds[target];
    // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
    // cleared by hand; a real copy never has it.
    if (fd == target) {
      if (::fcntl(fd, F_SETFD, 0) != 0) error = errno;
    } else if (::dup2(fd, target) < 0) {
      error = errno;
    }
  }
  if (error == 0 && !spec.workDir.empty() && ::chdir(spec.workDir.c_str()) != 0) error = errno;
  if (error == 0) {
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    // An exec resets handlers but keeps ignored signals ignored. This comes before the unblocking,
    // so that a pending signal cannot run one of our handlers in the child. SIGKILL and SIGSTOP
    // refuse the change, which is ignored.
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(path, argv, envp);
    // Reached only when execve failed, as it does not return otherwise.
    error = errno;
  }
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

// The detached thread owns the Process and blocks in wait(), so the ended child does not stay a
// zombie.
void reapWhenEnded(Process process) {
  std::thread([child = std::move(process)]() mutable { (void)child.wait(); }).detach();
}

// Returns once the child has passed its exec or failed to, so a missing or unusable program is an
// error here and not an exit status.
Result<Process> startProcess(const ProcessSpec& spec) {
  auto path = findProgram(spec.program);
  if (!path) return std::unexpected(path.error());

  ChildStreams streams;
  if (auto r = streams.route(spec.in, STDIN_FILENO); !r) return std::unexpected(r.error());
  if (auto r = streams.route(spec.out, STDOUT_FILENO); !r) return std::unexpected(r.error());
  if (auto r = streams.route(spec.err, STDERR_FILENO); !r) return std::unexpected(r.error());

  std::vector<std::string> argvText{*path};
  argvText.insert(argvText.end(), spec.args.begin(), spec.args.end());
  auto argv = pointers(argvText);
  std::vector<std::string> envText = spec.env.value_or(std::vector<std::string>{});
  auto envp = pointers(envText);

  // The child writes the errno of a failed start into this pipe; a successful exec closes it.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return failErrno("pipe", errno);
  // Taken before the fork, so the child can compare it with its own parent.
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) becomeChild(streams, spec, parent, path->c_str(), argv.data(), spec.env ? envp.data() : environ, report[1]);
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return failErrno("cannot start " + *path, errno);
  }
  int error = 0;
  ssize_t got;
  do {
    // Needs our copy of the writing end closed first, or it would never return. It gives 0 bytes
    // after an exec and a whole int after a reported failure.
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    // The failed child has still to be reaped; its status adds nothing to the errno it sent.
    int ignored = 0;
    ::waitpid(pid, &ignored, 0);
    return failErrno("cannot start " + *path, error);
  }

  auto impl = std::make_unique<Process::Impl>();
  impl->pid = pid;
  impl->stdoutFd = std::exchange(streams.pipeRead, -1);
  impl->stdinFd = std::exchange(streams.inputOurs, -1);
  return Process(std::move(impl));
}

}  // namespace kelm::os
