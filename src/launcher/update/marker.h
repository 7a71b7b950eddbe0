// A marker: a small file of the update's state that a start reads (a version, a time, a note of
// two lines), in the install folder's runtime or this account's. Read from a regular file only and
// up to kMarkerMaxBytes, since a folder a user can write may hold a FIFO or a large file under its
// name; written whole, its folder made first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm {

// The longest marker a start reads; a longer file is no marker.
inline constexpr std::size_t kMarkerMaxBytes = 4096;

class Marker {
 public:
  explicit Marker(std::string_view path) : path_(path) {}

  // The text, trimmed: empty when the file is missing, no regular file, or longer than
  // kMarkerMaxBytes.
  std::string read() const;
  bool present() const;
  // Creates the folder with its missing parents, then replaces the file atomically.
  Result<> write(std::string_view text) const;
  Result<> remove() const;

 private:
  std::string path_;
};

}  // namespace kelm
