#include "launcher/app_server.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "base/path.h"
#include "base/strformat.h"
#include "base/text.h"
#include "launcher/bounded_log.h"
#include "launcher/build_settings.h"
#include "launcher/layout.h"
#include "launcher/notices.h"
#include "launcher/request_guard.h"
#include "launcher/server_secret.h"
#include "os/end_wait.h"
#include "os/env.h"
#include "os/file.h"
#include "os/fs.h"
#include "os/http.h"
#include "os/net.h"
#include "webhost/app_address.h"

namespace kelm {

namespace {

// The name of a "NAME=value" entry; Windows keeps entries such as "=C:=C:\x" whose name begins
// with "=".
std::string_view entryName(std::string_view entry) {
  // Searching from index 1 gives "=C:" as the name of "=C:=C:\x"; from 0 the name would be empty.
  const std::size_t eq = entry.find('=', 1);
  return entry.substr(0, eq == std::string_view::npos ? entry.size() : eq);
}

// The server's output, read from its pipe on a thread of its own into the bounded server log, so
// that the server never waits for the log and the log never passes its bound.
// It also notes whether the server said that it could not listen ("Failed to listen on").
struct Drain {
  static constexpr std::string_view kListenFailed = "Failed to listen on";

  std::mutex mutex;
  std::condition_variable changed;  // a piece was read, or the pipe closed
  bool done = false;
  bool listenFailed = false;
  std::uint64_t pieces = 0;

  // Reads until every write end of the pipe is closed (ours and each server's).
  static std::shared_ptr<Drain> start(os::OutputPipe::Reader reader, std::string logPath) {
    auto drain = std::make_shared<Drain>();
    std::thread([drain, reader = std::move(reader), logPath = std::move(logPath)]() mutable {
      BoundedLog log(std::move(logPath), kLogLimit);
      std::vector<char> buffer(64 * 1024);
      std::string recent;  // the end of what came before, for words that two pieces split
      while (const std::size_t n = reader.read(buffer)) {
        const std::string_view piece(buffer.data(), n);
        log.append(piece);
        recent.append(piece);
        const bool said = recent.find(kListenFailed) != std::string::npos;
        recent.erase(0, recent.size() - std::min(recent.size(), kListenFailed.size() - 1));
        {
          const std::lock_guard lock(drain->mutex);
          drain->listenFailed = drain->listenFailed || said;
          ++drain->pieces;
        }
        drain->changed.notify_all();
      }
      {
        const std::lock_guard lock(drain->mutex);
        drain->done = true;
      }
      drain->changed.notify_all();
    }).detach();
    return drain;
  }

  // A killed server's pipe closes at once; a child it left holding the pipe is not waited for.
  void waitEnd(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, limit, [this] { return done; });
  }

  // Whether the server said it could not listen; what an ended server wrote may still be in the
  // pipe, so the drain is given until it has been quiet for `quiet`.
  bool saidListenFailed(std::chrono::milliseconds quiet) {
    std::unique_lock lock(mutex);
    for (;;) {
      if (listenFailed || done) return listenFailed;
      const std::uint64_t seen = pieces;
      if (!changed.wait_for(lock, quiet, [&] { return listenFailed || done || pieces != seen; })) return listenFailed;
    }
  }
};

}  // namespace

Result<> probePage(std::string_view address, std::string_view cookie, std::chrono::milliseconds span) {
  constexpr int kFirstServerError = 500;
  os::HttpRequest request;
  request.url = std::string(address);
  request.headers = {{"Cookie", std::string(kWindowCookieName) + "=" + std::string(cookie)}};
  request.timeout = kProbeTry;
  const auto until = std::chrono::steady_clock::now() + span;
  for (;;) {
    const auto status = os::httpGet(
        request, [](int) -> Result<> { return {}; }, [](std::string_view) -> Result<> { return {}; });
    Result<> answer = status ? Result<>() : Result<>(std::unexpected(status.error()));
    if (status && *status >= kFirstServerError) answer = failHttp(*status, strformat("HTTP %d", *status));
    if (answer || std::chrono::steady_clock::now() + kProbePause >= until) return answer;
    std::this_thread::sleep_for(kProbePause);
  }
}

std::vector<std::string> serverArguments(const Layout& layout) {
  // The guard is named twice: as the file PHP prepends to scripts, and last as the router script
  // of the built-in server.
  return {"-c",
          layout.phpIni,
          "-d",
          "auto_prepend_file=" + layout.requestGuard,
          "-S",
          std::string(webhost::kServerAddress),
          "-t",
          layout.appPublicDir,
          layout.requestGuard};
}

std::vector<std::string> serverEnvironment(const std::vector<std::string>& inherited, std::string_view dataDir,
                                           const std::vector<std::string>& secret) {
  std::vector<std::string> all = inherited;
  all.push_back("KELM_KIOSK=1");
  all.push_back("KELM_DATA_DIR=" + std::string(dataDir));
  all.insert(all.end(), secret.begin(), secret.end());
  std::vector<std::string> result;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // An entry yields to a later one of the same name, so an inherited kelm_kiosk=0 gives way to
    // KELM_KIOSK=1, and the secret's entries, appended last, win over both.
    bool overridden = false;
    for (std::size_t later = i + 1; later < all.size() && !overridden; ++later) {
      overridden = equalFold(entryName(all[i]), entryName(all[later]));
    }
    if (!overridden) result.push_back(all[i]);
  }
  return result;
}

struct AppServer::Shared {
  std::mutex mutex;
  os::ProcessSpec spec;
  os::Process process;
  std::shared_ptr<Drain> drain;
  bool stopped = false;
  // What stop() wakes: the watchdog's wait for the process's end, or its pause where there is none.
  std::shared_ptr<os::EndWait> endWait;
  std::condition_variable woken;
  bool toldNoEndWait = false;
};

Result<AppServer> AppServer::start(std::string_view phpExe, const Layout& layout, const ServerSecret& secret) {
  if (auto guard = writeRequestGuard(layout); !guard) return std::unexpected(guard.error());
  AppServer server;
  server.shared_ = std::make_shared<Shared>();
  Shared& shared = *server.shared_;
  // The guard's folder is there now. Without its log the server still runs; the reason is kept.
  auto pipe = os::OutputPipe::open();
  if (pipe) {
    shared.spec.out = shared.spec.err = os::Stdio::append(pipe->writeEnd);
    shared.drain = Drain::start(std::move(pipe->readEnd), layout.serverLog);
  } else {
    logf("server log: %v", pipe.error());
  }

  os::ProcessSpec& spec = shared.spec;
  spec.program = std::string(phpExe);
  spec.args = serverArguments(layout);
  spec.workDir = layout.appDir;
  spec.env = serverEnvironment(os::environment(), layout.dataDir, secretEnvironment(secret));
  spec.hidden = true;
  spec.endsWithUs = true;
  if (auto started = server.restart(); !started) return std::unexpected(started.error());
  return server;
}

Result<> AppServer::restart() {
  // The lock covers both the check and the launch: stop() either comes first and the launch is
  // refused, or waits and then kills the new process.
  std::lock_guard lock(shared_->mutex);
  if (shared_->stopped) return fail("the server was stopped");
  auto process = os::startProcess(shared_->spec);
  if (!process) return std::unexpected(process.error());
  if (const auto& notTied = process->notTiedToUs()) logf("php server not tied to the launcher: %v", *notTied);
  shared_->process = std::move(*process);
  return {};
}

bool AppServer::ownsPort() const {
  std::lock_guard lock(shared_->mutex);
  const os::Process& process = shared_->process;
  return process.valid() && os::loopbackPortOwnedBy(webhost::kServerPort, process.pid());
}

bool AppServer::endedByItself() const {
  std::lock_guard lock(shared_->mutex);
  if (shared_->stopped || !shared_->process.valid()) return false;
  const auto status = shared_->process.waitFor(std::chrono::milliseconds(0));
  // A zero wait only looks. A failed look counts as ended, just like an exit status; only a look
  // that succeeds without a status means the process still runs.
  return !status || status->has_value();
}

bool AppServer::endedOnTakenPort() const {
  constexpr std::chrono::milliseconds kQuiet{200};
  if (!endedByItself()) return false;
  std::shared_ptr<Drain> drain;
  {
    const std::lock_guard lock(shared_->mutex);
    drain = shared_->drain;
  }
  return drain && drain->saidListenFailed(kQuiet);
}

bool AppServer::waitForEnd(std::chrono::milliseconds fallback) const {
  std::shared_ptr<os::EndWait> end;
  {
    std::unique_lock lock(shared_->mutex);
    if (shared_->stopped) return false;
    // Asked first, so that the id is still the child's own when the wait opens.
    const auto status = shared_->process.waitFor(std::chrono::milliseconds(0));
    if (!status || status->has_value()) return true;
    auto opened = os::EndWait::open(shared_->process.pid());
    if (!opened) {
      if (!shared_->toldNoEndWait) {
        shared_->toldNoEndWait = true;
        logf("php server: %v; looked at every %v ms", opened.error(), fallback.count());
      }
      // The wait releases the mutex, so stop() can get in, and the predicate ignores spurious
      // wake-ups. A pause that merely ran out returns true as well, so true does not prove here
      // that the process has ended.
      shared_->woken.wait_for(lock, fallback, [this] { return shared_->stopped; });
      return !shared_->stopped;
    }
    end = std::move(*opened);
    // Stored under the same lock that saw stopped as false, so a later stop() finds the wait and
    // can cancel it. The local pointer keeps it alive while this thread sleeps without the mutex.
    shared_->endWait = end;
  }
  end->wait();
  const std::lock_guard lock(shared_->mutex);
  shared_->endWait.reset();
  return !shared_->stopped;
}

void AppServer::stop() {
  std::shared_ptr<Drain> drain;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
    if (shared_->process.valid()) shared_->process.kill();
    if (shared_->endWait) shared_->endWait->cancel();
    shared_->woken.notify_all();
    shared_->spec.out = shared_->spec.err = os::Stdio::null();
    drain = std::exchange(shared_->drain, nullptr);
  }
  if (drain) drain->waitEnd(kDrainSpan);
}

bool waitPort(std::string_view host, unsigned short port, std::chrono::milliseconds span,
              std::chrono::milliseconds attemptTimeout, std::chrono::milliseconds pause) {
  const auto deadline = std::chrono::steady_clock::now() + span;
  // The deadline is tested only before an attempt, so the call can overrun by one attempt and one
  // pause: 12000, 400 and 10 ms make about 12410 ms. A span of zero makes no attempt.
  while (std::chrono::steady_clock::now() < deadline) {
    if (os::tcpConnect(host, port, attemptTimeout)) return true;
    std::this_thread::sleep_for(pause);
  }
  return false;
}

}  // namespace kelm
