// The archive file (or bytes in memory, for fuzzing), read at 64-bit offsets. Reads never go past
// the end: a short file is a failure ("zip: unexpected end of file"), so a damaged offset or size
// cannot make the reader wander.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/result.h"
#include "os/file.h"

namespace kelm {

class ZipInput {
 public:
  static Result<std::unique_ptr<ZipInput>> open(std::string_view path);
  // Borrows the bytes, which must outlive the input.
  static std::unique_ptr<ZipInput> inMemory(std::string_view bytes);

  std::uint64_t size() const { return size_; }

  // Exactly bytes.size() bytes from the offset.
  Result<> readAt(std::uint64_t offset, std::span<char> bytes);

 private:
  ZipInput(os::File file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  explicit ZipInput(std::string_view bytes) : memory_(bytes), size_(bytes.size()) {}

  std::optional<os::File> file_;
  std::string_view memory_;  // the input when it is not a file
  std::uint64_t size_;
};

}  // namespace kelm
