#include "archive/zip_input.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "os/fs.h"

namespace kelm {

Result<std::unique_ptr<ZipInput>> ZipInput::open(std::string_view path) {
  errno = 0;
  std::ifstream file(os::fsPath(path), std::ios::binary);
  if (!file) {
    int err = errno;
    return fail("zip: cannot open " + std::string(path) + ": " +
                (err != 0 ? std::strerror(err) : "cannot be read"));
  }
  file.seekg(0, std::ios::end);
  std::streamoff end = file.tellg();
  file.seekg(0, std::ios::beg);
  if (!file || end < 0) return fail("zip: cannot read " + std::string(path));
  return std::unique_ptr<ZipInput>(new ZipInput(std::move(file), static_cast<std::uint64_t>(end)));
}

std::unique_ptr<ZipInput> ZipInput::inMemory(std::string_view bytes) {
  return std::unique_ptr<ZipInput>(new ZipInput(bytes));
}

Result<> ZipInput::readAt(std::uint64_t offset, std::span<char> bytes) {
  if (offset > size_ || bytes.size() > size_ - offset) return fail("zip: unexpected end of file");
  if (bytes.empty()) return {};
  if (!file_.is_open()) {
    std::memcpy(bytes.data(), memory_.data() + offset, bytes.size());
    return {};
  }
  if (offset != position_) {
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  }
  file_.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file_ || static_cast<std::size_t>(file_.gcount()) != bytes.size()) {
    file_.clear();
    position_ = std::numeric_limits<std::uint64_t>::max();
    return fail("zip: read error");
  }
  position_ = offset + bytes.size();
  return {};
}

}  // namespace kelm
