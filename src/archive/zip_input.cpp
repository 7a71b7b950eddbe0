/*
 * Serves reads at an offset from an open file or from borrowed bytes, with one bounds check for
 * both against the size taken at creation.
 */
#include "archive/zip_input.h"

#include <cstring>
#include <string>

namespace kelm {

Result<std::unique_ptr<ZipInput>> ZipInput::open(std::string_view path) {
  auto file = os::File::openRead(path);
  if (!file) return failAs(file.error(), "zip: cannot " + file.error().message);
  auto size = file->size();
  if (!size) return fail("zip: cannot read " + std::string(path));
  return std::unique_ptr<ZipInput>(new ZipInput(std::move(*file), *size));
}

std::unique_ptr<ZipInput> ZipInput::inMemory(std::string_view bytes) {
  return std::unique_ptr<ZipInput>(new ZipInput(bytes));
}

Result<> ZipInput::readAt(std::uint64_t offset, std::span<char> bytes) {
  // Testing the offset first keeps the subtraction from wrapping; offset + bytes.size() could
  // overflow for an offset near 2^64 and pass.
  if (offset > size_ || bytes.size() > size_ - offset) return fail("zip: unexpected end of file");
  if (bytes.empty()) return {};
  if (!file_) {
    std::memcpy(bytes.data(), memory_.data() + offset, bytes.size());
    return {};
  }
  if (!file_->readAt(offset, bytes)) return fail("zip: read error");
  return {};
}

}  // namespace kelm
