#include "os/file.h"

#include <utility>

namespace kelm::os {

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kClosed)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    (void)close();  // as the destructor does
    handle_ = std::exchange(other.handle_, kClosed);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() { (void)close(); }  // a destructor cannot report it; close() where it matters

}  // namespace kelm::os
