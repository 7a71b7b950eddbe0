// The application server: PHP's built-in web server for the app folder on 127.0.0.1:8091, a hidden
// child whose output goes through a pipe that the launcher drains into the server log in the per-user
// runtime folder, kept under kLogLimit (launcher/bounded_log.h). It never outlives the launcher.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "launcher/build_settings.h"
#include "launcher/layout.h"
#include "launcher/server_secret.h"
#include "os/process.h"

namespace kelm {

inline constexpr std::chrono::milliseconds kPortWaitSpan{12000};
inline constexpr std::chrono::milliseconds kConnectTimeout{400};
// A refused connection on the loopback costs next to nothing, and every pause here is time the page
// comes later: the server is asked again soon.
inline constexpr std::chrono::milliseconds kConnectPause{10};
// How long stop() waits for the last output of the killed server to reach the log.
inline constexpr std::chrono::milliseconds kDrainSpan{2000};

// "-c" php.ini "-d" auto_prepend_file=<guard> "-S" 127.0.0.1:8091 "-t" app\public <guard>; the guard
// hands what it lets through to app\public\router.php.
std::vector<std::string> serverArguments(const Layout& layout);

// The inherited entries in their order, then KELM_KIOSK=1, KELM_DATA_DIR=dataDir and the entries of
// `secret`; of entries with the same name (compared without regard to case) only the last stays.
std::vector<std::string> serverEnvironment(const std::vector<std::string>& inherited, std::string_view dataDir,
                                           const std::vector<std::string>& secret);

// A handle of the server; copies share it (the watchdog's thread holds one). Every method may be
// called from any thread.
class AppServer {
 public:
  // Writes the request guard and starts php.exe hidden in the app folder, the secret in its
  // environment; the error of either when it could not.
  static Result<AppServer> start(std::string_view phpExe, const Layout& layout, const ServerSecret& secret);

  // Whether the listener on 127.0.0.1:8091 is this server's own (and nothing else listens there).
  // False once it has ended: then the port that answered is another program's.
  bool ownsPort() const;

  // Whether the server has ended by itself: never after stop().
  bool endedByItself() const;

  // Whether it ended because it could not listen on its port (PHP's "Failed to listen on" in what
  // it wrote since it started, waited for while its output still comes): another program holds the
  // port, which no version of the application can help.
  bool endedOnTakenPort() const;

  // Sleeps until the server's process ends or stop() is called (from any thread); at once when it
  // has ended already. False once the server is stopped, true otherwise. Where the system gives no
  // wait for a process's end, it pauses at most `fallback` (which the log tells once).
  bool waitForEnd(std::chrono::milliseconds fallback) const;

  // Starts the server again with the same command line, appending to the same log; refused after
  // stop().
  Result<> restart();

  // Kills the server, then waits (kDrainSpan at most) until its last output is in the log. For good:
  // it is never started again.
  void stop();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

// True as soon as a TCP connection to host:port succeeds (the first try at once); false once the
// span has passed.
bool waitPort(std::string_view host, unsigned short port, std::chrono::milliseconds span,
              std::chrono::milliseconds attemptTimeout = kConnectTimeout,
              std::chrono::milliseconds pause = kConnectPause);

inline constexpr std::chrono::milliseconds kProbeTry{5000};
inline constexpr std::chrono::milliseconds kProbePause{500};

// Asks for `address` (redirects followed) with the window's cookie until the answer's status is
// below 500 or `span` has passed. Fails with "HTTP <status>" (an error of the httpStatus kind: the
// application's own answer) or the client's text of the last try (no answer, which a server kept
// busy by other programs gives too).
Result<> probePage(std::string_view address, std::string_view cookie, std::chrono::milliseconds span = kTrialSpan);

}  // namespace kelm
