#include "launcher/bounded_log.h"

#include <algorithm>

#include "os/fs.h"

namespace kelm {

LogStep nextLogStep(std::uint64_t size, bool atLineStart, std::string_view bytes, std::uint64_t limit) {
  const std::uint64_t room = limit > size ? limit - size : 0;
  if (bytes.size() <= room) return {false, bytes.size()};
  if (room > 0) {
    const std::size_t cut = bytes.rfind('\n', static_cast<std::size_t>(room) - 1);
    if (cut != std::string_view::npos) return {false, cut + 1};
  }
  if (size > 0 && (atLineStart || room == 0)) return {true, 0};
  return {false, static_cast<std::size_t>(room)};
}

void turnLog(std::string_view path) {
  const std::string older = std::string(path) + std::string(kOlderLogSuffix);
  if (os::renamePath(path, older)) return;
  (void)os::writeFile(path, "");  // nothing else is left to keep the bound with
}

BoundedLog::BoundedLog(std::string path, std::uint64_t limit)
    : path_(std::move(path)), limit_(std::max<std::uint64_t>(limit, 1)) {
  (void)os::appendFile(path_, "");  // a log that cannot be made loses what is written to it
  size_ = os::fileSize(path_).value_or(0);
}

BoundedLog::~BoundedLog() { write(held_); }

void BoundedLog::append(std::string_view bytes) {
  held_ += bytes;
  const std::size_t lastEnd = held_.rfind('\n');
  std::size_t whole = lastEnd == std::string::npos ? 0 : lastEnd + 1;
  if (held_.size() - whole > kHeldLine) whole = held_.size();
  write(std::string_view(held_).substr(0, whole));
  held_.erase(0, whole);
}

void BoundedLog::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const LogStep step = nextLogStep(size_, atLineStart_, bytes, limit_);
    if (step.turnFirst) {
      turnLog(path_);
      size_ = 0;
      atLineStart_ = true;
      continue;
    }
    const std::string_view piece = bytes.substr(0, step.take);
    if (os::appendFile(path_, piece)) size_ += piece.size();
    atLineStart_ = piece.back() == '\n';
    bytes.remove_prefix(piece.size());
  }
}

void appendLogLine(std::string_view path, std::string_view line, std::uint64_t limit) {
  const std::uint64_t size = os::fileSize(path).value_or(0);
  if (size > 0 && size + line.size() > limit) turnLog(path);
  (void)os::appendFile(path, line);
}

}  // namespace kelm
