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
// root of an absolute path, kept at the start of a relative one), no trailing separator except
// after a root; empty becomes ".". Roots in the windows style: "C:\\", a single leading separator,
// and UNC "\\\\server\\share" (written without a trailing separator); "C:x" is relative to the
// drive's current folder, so its leading ".." are kept like those of any relative path.
std::string cleanPath(std::string_view path, PathStyle style = kNativePathStyle);

// a, one separator, b; then cleaned. An empty part adds nothing. The join is lexical: a b that is
// itself absolute ("\\x", "/x", "C:\\x") still lands inside a.
std::string joinPath(std::string_view a, std::string_view b, PathStyle style = kNativePathStyle);

// The folder that holds the path's last element (cleaned); "." for a bare name.
std::string parentPath(std::string_view path, PathStyle style = kNativePathStyle);

// An absolute path on a local drive: "C:\…" or "C:/…" in the windows style, "/…" in the posix style.
// Not: relative paths, "C:x", a single leading separator (the current drive's root), and every form
// with two leading separators (UNC "\\server\share", "\\?\…", "\\.\device", also with "/").
bool isLocalAbsolutePath(std::string_view path, PathStyle style = kNativePathStyle);

// The last element of the cleaned path; a path without elements (".", a root) is returned cleaned.
std::string baseName(std::string_view path, PathStyle style = kNativePathStyle);

}  // namespace kelm
