// The archive file, read at 64-bit offsets. Reads never go past the end: a short file is a failure
// ("zip: unexpected end of file"), so a damaged offset or size cannot make the reader wander.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/result.h"
#include "os/file.h"

namespace kelm {

class ZipInput {
 public:
  static Result<std::unique_ptr<ZipInput>> open(std::string_view path);

  std::uint64_t size() const { return size_; }

  // Exactly bytes.size() bytes from the offset.
  Result<> readAt(std::uint64_t offset, std::span<char> bytes);

 private:
  ZipInput(os::File file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

  os::File file_;
  std::uint64_t size_;
};

}  // namespace kelm
