// Paths are UTF-8 text. Joining and cleaning are purely lexical and take the separator style, so
// the Windows rules are tested on any host; kNativePathStyle is the target's own.
#pragma once

#include <string>
#include <string_view>

#include "base/platform.h"

namespace kelm {

enum class PathStyle {
  windows,  // "\\" and "/" both separate; "\\" is written
  posix,    // "/" separates
};

inline constexpr PathStyle kNativePathStyle = kWindows ? PathStyle::windows : PathStyle::posix;

char pathSeparator(PathStyle style = kNativePathStyle);

// Repeated separators collapsed, "." dropped, ".." removes the element before it (dropped at the
// root of an absolute path), no trailing separator except after a root; empty becomes ".".
std::string cleanPath(std::string_view path, PathStyle style = kNativePathStyle);

// a, one separator, b; then cleaned.
std::string joinPath(std::string_view a, std::string_view b, PathStyle style = kNativePathStyle);

// The folder that holds the path's last element (cleaned); "." for a bare name.
std::string parentPath(std::string_view path, PathStyle style = kNativePathStyle);

// The last element of the cleaned path.
std::string baseName(std::string_view path, PathStyle style = kNativePathStyle);

}  // namespace kelm
