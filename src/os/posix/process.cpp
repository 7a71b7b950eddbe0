/*
 * Starts programs with posix_spawn, reads their output and collects their exit status.
 * startProcess() finds the program, gathers the child's settings in a SpawnSetup, spawns, and
 * moves the reading end of the pipe into the Impl that the Process owns. wait() records the status
 * there, and kill() relies on it to know whether the id is still the child's.
 */
#include "os/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "os/env.h"
#include "os/fs.h"
#include "os/posix/posix.h"

extern char** environ;

namespace kelm::os {

struct Process::Impl {
  pid_t pid = -1;
  int stdoutFd = -1;         // our end of the stdout pipe, or -1
  std::optional<int> status;  // once reaped

  // Neither ends nor reaps the child; that is left to kill() and wait().
  ~Impl() {
    if (stdoutFd >= 0) ::close(stdoutFd);
  }
};

Result<std::shared_ptr<AppendFile>> AppendFile::open(std::string_view path) {
  auto fd = openForAppend(path);
  if (!fd) return std::unexpected(fd.error());
  return std::shared_ptr<AppendFile>(new AppendFile(*fd));
}

AppendFile::~AppendFile() { ::close(static_cast<int>(handle_)); }

Process::Process() = default;
Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;
Process::~Process() = default;

bool Process::valid() const { return impl_ != nullptr; }

long Process::pid() const { return impl_ ? impl_->pid : -1; }

// The first successful call reaps the child; later ones return the stored status, as a child can
// be reaped only once.
Result<int> Process::wait() {
  if (!impl_) return fail("no process");
  if (impl_->status) return *impl_->status;
  int raw = 0;
  pid_t rc;
  do {
    rc = ::waitpid(impl_->pid, &raw, 0);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return failErrno("waitpid", errno);
  // A child ended by a signal gives 128 plus its number, as in shells: SIGKILL, 9, gives 137.
  impl_->status = WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : WEXITSTATUS(raw);
  return *impl_->status;
}

void Process::kill() {
  // Once reaped, the id may belong to another process.
  if (impl_ && !impl_->status) ::kill(impl_->pid, SIGKILL);
}

// Reads until every copy of the writing end is closed. With much output, call it before wait(): a
// child blocked on a full pipe never ends. A second call returns an empty string.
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

// A name with a slash is returned as it is, unchecked; others are sought in the PATH folders in
// order.
Result<std::string> findProgram(std::string_view name) {
  if (name.empty()) return fail("no program name");
  if (name.find('/') != std::string_view::npos) return std::string(name);
  const std::string path = envOr("PATH");
  std::size_t start = 0;
  // For "/bin:/usr/bin", 13 characters, end is 4 and then 13; start becomes 14 and the loop stops.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find(':', start), path.size());
    const std::string dir = path.substr(start, end - start);
    start = end + 1;
    // Empty and relative entries would name the current folder.
    if (dir.empty() || dir.front() != '/') continue;
    std::string candidate = dir + (dir.back() == '/' ? "" : "/") + std::string(name);
    // A folder can pass X_OK too, hence the test for a regular file.
    if (isRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return fail(std::string(name) + ": not found on the search path");
}

namespace {

// posix_spawn's settings, released on every path out.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int pipeRead = -1;
  int pipeWrite = -1;

  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // pipeRead is still set here only if the start failed. The parent's writing end must close in
    // any case, or readAllStdout() would never see the end.
    if (pipeRead >= 0) ::close(pipeRead);
    if (pipeWrite >= 0) ::close(pipeWrite);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Only records what the child is to do with `target`; it happens during posix_spawn.
  Result<> route(const Stdio& stdio, int target) {
    switch (stdio.kind) {
      case Stdio::Kind::null:
        return check(posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_RDWR, 0));
      case Stdio::Kind::append:
        if (!stdio.file) return fail("no file for a standard stream");
        // The copy made by dup2 stays open across the exec, though the original is close-on-exec.
        return check(posix_spawn_file_actions_adddup2(&actions, static_cast<int>(stdio.file->nativeHandle()), target));
      case Stdio::Kind::pipe:
        if (target == STDIN_FILENO) return fail("standard input cannot be a pipe");
        // Output and errors share one pipe when both ask for it, so their texts arrive mixed.
        if (pipeWrite < 0) {
          int fds[2];
          if (::pipe2(fds, O_CLOEXEC) != 0) return failErrno("pipe", errno);
          pipeRead = fds[0];
          pipeWrite = fds[1];
        }
        return check(posix_spawn_file_actions_adddup2(&actions, pipeWrite, target));
    }
    return fail("unknown standard stream kind");
  }

  // The child starts with default signal handling and nothing blocked, whatever we set up.
  Result<> resetSignals() {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (auto r = check(posix_spawnattr_setsigdefault(&attributes, &all)); !r) return r;
    if (auto r = check(posix_spawnattr_setsigmask(&attributes, &none)); !r) return r;
    // Without these flags the two signal sets above would be ignored.
    return check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
  }

  static Result<> check(int rc) {
    // The posix_spawn functions return the error number and do not report through errno.
    if (rc != 0) return failErrno("posix_spawn setup", rc);
    return {};
  }
};

// The pointers lead into `texts`, which must outlive them unchanged; the null ends the list as
// exec requires.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result<Process> startProcess(const ProcessSpec& spec) {
  auto path = findProgram(spec.program);
  if (!path) return std::unexpected(path.error());

  SpawnSetup setup;
  if (auto r = setup.route(spec.in, STDIN_FILENO); !r) return std::unexpected(r.error());
  if (auto r = setup.route(spec.out, STDOUT_FILENO); !r) return std::unexpected(r.error());
  if (auto r = setup.route(spec.err, STDERR_FILENO); !r) return std::unexpected(r.error());
  if (auto r = setup.resetSignals(); !r) return std::unexpected(r.error());
  if (!spec.workDir.empty()) {
    // Takes effect before the exec, so a relative program path with a slash is resolved from
    // workDir.
    if (auto r = SpawnSetup::check(posix_spawn_file_actions_addchdir_np(&setup.actions, spec.workDir.c_str())); !r)
      return std::unexpected(r.error());
  }

  std::vector<std::string> argvText{*path};
  argvText.insert(argvText.end(), spec.args.begin(), spec.args.end());
  auto argv = pointers(argvText);
  // No env means our own environment is inherited; an empty one gives the child no variables at
  // all.
  std::vector<std::string> envText = spec.env.value_or(std::vector<std::string>{});
  auto envp = pointers(envText);

  auto impl = std::make_unique<Process::Impl>();
  const int rc = posix_spawn(&impl->pid, path->c_str(), &setup.actions, &setup.attributes, argv.data(),
                             spec.env ? envp.data() : environ);
  if (rc != 0) return failErrno("cannot start " + *path, rc);
  impl->stdoutFd = std::exchange(setup.pipeRead, -1);
  return Process(std::move(impl));
}

}  // namespace kelm::os
