// Logs kept under a size. A log that would pass its bound is renamed to its one older generation
// (PATH.1, which it replaces, so the generation before that is dropped) and begun afresh; a log that
// cannot be renamed (another program holds it) is emptied instead. Writing never waits for anyone
// and a failure to write loses those bytes, never blocks the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelm {

inline constexpr std::string_view kOlderLogSuffix = ".1";

// One step of writing `bytes` into a log of `size` bytes under `limit` (at least 1): either turn
// the log first (then `take` is 0), or write the first `take` bytes. Whole lines go where they fit,
// and a new generation begins at the start of a line; only a line that does not fit in what is
// left of a log it began in the middle of, or one longer than the bound, is cut.
struct LogStep {
  bool turnFirst = false;
  std::size_t take = 0;
};
LogStep nextLogStep(std::uint64_t size, bool atLineStart, std::string_view bytes, std::uint64_t limit);

// Renames the log to its older generation, or empties it where it cannot be renamed.
void turnLog(std::string_view path);

// A log written by one writer of this process at a time, such as a child's output drained into it,
// which may hand over lines in pieces. The file is created at once (empty when new).
class BoundedLog {
 public:
  // A line is held back until its end comes, up to this length; a longer one is written as it comes.
  static constexpr std::size_t kHeldLine = 64 * 1024;

  BoundedLog(std::string path, std::uint64_t limit);
  BoundedLog(const BoundedLog&) = delete;
  BoundedLog& operator=(const BoundedLog&) = delete;
  // Writes what was held back.
  ~BoundedLog();
  // Appends the bytes' whole lines, turning the log as often as they need; the last line's
  // beginning waits for the rest.
  void append(std::string_view bytes);

 private:
  void write(std::string_view bytes);

  std::string path_;
  std::uint64_t limit_;
  std::uint64_t size_ = 0;
  bool atLineStart_ = true;
  std::string held_;
};

// Appends one line (with one write) to a log that several processes write: its size is read
// afresh, and the log is turned first when the line would take it past `limit`.
void appendLogLine(std::string_view path, std::string_view line, std::uint64_t limit);

}  // namespace kelm
