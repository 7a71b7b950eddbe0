// An open file for streaming its bytes. Failures carry the system's text, prefixed with the
// operation and the path ("open PATH: reason"). The destructor closes a file that is still open
// and ignores the result; call close() where the result matters. Not shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm::os {

class File {
 public:
  // An existing regular file, read-only; opening it never waits (a FIFO or a device is refused).
  static Result<File> openRead(std::string_view path);
  // For reading and writing, created when missing (an ordinary writable file: 0666 before the
  // umask on POSIX) and truncated when present; a link at the path is deleted and a file made in
  // its place, never written through. On Windows a file that another program holds for a moment is
  // waited for, as fs.h describes.
  static Result<File> create(std::string_view path);
  // For writing, created new: any entry at the path (a file, a link, a folder) fails the call and
  // is left as it is (O_EXCL; CREATE_NEW).
  static Result<File> createNew(std::string_view path);
  // An existing regular file for writing after its last byte (and reading); a link at the path is
  // refused, never written through.
  static Result<File> openAppend(std::string_view path);

  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // Up to buffer.size() bytes; 0 at the end of the file.
  Result<std::size_t> read(std::span<char> buffer);
  // Exactly bytes.size() bytes from the offset; fewer bytes in the file is a failure ("read PATH:
  // unexpected end of file"). Where read() continues after it is not defined.
  Result<> readAt(std::uint64_t offset, std::span<char> bytes);
  // The file's size in bytes.
  Result<std::uint64_t> size();
  // All of the bytes, or a failure.
  Result<> write(std::string_view bytes);
  // Closes the file; later calls do nothing and succeed.
  Result<> close();

 private:
  File(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}

  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  // a file descriptor or a HANDLE
  std::string path_;                // for failure texts
};

}  // namespace kelm::os
