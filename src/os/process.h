// Starting outside programs. A program given by name is resolved through the system folder and PATH
// only, never from the install folder or the current folder, and started by its full path.
// Arguments are passed one by one (quoted for the Windows command line by quoteWindowsArg there).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kelm::os {

// A file opened once for appending, which may be handed to several standard streams of one or more
// children at the same time (one shared handle). Closed when the last owner lets go.
class AppendFile {
 public:
  static Result<std::shared_ptr<AppendFile>> open(std::string_view path);
  ~AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  std::intptr_t nativeHandle() const { return handle_; }  // HANDLE or file descriptor

 private:
  explicit AppendFile(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_;
  friend struct OutputPipe;
};

// A pipe that children write their output into and we read. The write end is handed to children
// like a file (Stdio::append(writeEnd)); the read end sees the end of the stream once every write
// end is closed, ours (writeEnd released) and every child's. Neither end is inherited by a child
// unless handed to it.
struct OutputPipe {
  std::shared_ptr<AppendFile> writeEnd;

  class Reader {
   public:
    Reader(Reader&& other) noexcept;
    Reader& operator=(Reader&&) = delete;
    ~Reader();
    // Up to buffer.size() bytes as soon as some are there; 0 at the end of the stream or on a failure.
    std::size_t read(std::span<char> buffer);

   private:
    explicit Reader(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;
    friend struct OutputPipe;
  };
  Reader readEnd;

  static Result<OutputPipe> open();
};

// Where one standard stream of the child goes.
struct Stdio {
  enum class Kind { null, append, pipe };
  Kind kind = Kind::null;
  std::shared_ptr<AppendFile> file;  // for Kind::append

  static Stdio null() { return {}; }
  static Stdio pipe() { return {Kind::pipe, nullptr}; }
  static Stdio append(std::shared_ptr<AppendFile> f) { return {Kind::append, std::move(f)}; }
};

struct ProcessSpec {
  std::string program;             // a bare name (resolved, see above) or a path
  std::vector<std::string> args;   // after the program name
  std::string workDir;             // empty: the caller's current folder
  std::optional<std::vector<std::string>> env;  // "NAME=value" entries; nullopt: inherit ours
  bool hidden = false;             // the child's window hidden (SW_HIDE)
  bool endsWithUs = false;         // killed by the system when this process ends, even by a crash
  // Default: the null device. Stdio::pipe() for `in` is a stream we write through writeInput (POSIX
  // only; on Windows it is refused).
  Stdio in, out, err;
};

class Process {
 public:
  Process();  // not valid
  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;
  ~Process();  // closes our handles; never kills or waits

  bool valid() const;
  // Blocks until the child ends; its exit status.
  Result<int> wait();
  // Waits at most `limit`; the exit status, or nullopt while the child still runs.
  Result<std::optional<int>> waitFor(std::chrono::milliseconds limit);
  // Forced termination; does not wait.
  void kill();
  // Reads the child's standard output (Stdio::pipe()) until it closes.
  std::string readAllStdout();
  // Writes to the child's standard input (Stdio::pipe()) without ever blocking: a child that has
  // ended or does not read is a failure, never a signal or a wait. closeInput ends its input.
  Result<> writeInput(std::string_view text);
  void closeInput();
  long pid() const;
  // Why a child asked to end with us could not be tied to our lifetime (Windows refuses a job
  // object when we run inside one that forbids nesting); it runs anyway and must be ended by us.
  const std::optional<Error>& notTiedToUs() const { return notTiedToUs_; }

  struct Impl;

 private:
  explicit Process(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::optional<Error> notTiedToUs_;
  friend Result<Process> startProcess(const ProcessSpec&);
};

// The full path of a program given by name (name or name.exe), through the system folder and PATH.
Result<std::string> findProgram(std::string_view name);

Result<Process> startProcess(const ProcessSpec& spec);

// Lets a started child run on by itself, for a caller that does not wait for it: our handles are
// closed, and on POSIX its end is waited for on a thread of its own, so that an ended child does not
// stay behind as a zombie for as long as we run.
void reapWhenEnded(Process process);

struct RunOutput {
  int exitCode = 0;
  std::string out;
};

// Starts with standard output to a pipe, reads all of it, waits.
Result<RunOutput> runCapture(ProcessSpec spec);

// A program of the system given by name (findProgram) started hidden, by its full path and in its
// own folder, so that nothing is loaded from the install folder or the current one, which users may
// write. Fails when the program is not found or does not start.
Result<Process> startSystemProgram(std::string_view name, std::vector<std::string> args);

}  // namespace kelm::os
