#include "base/path.h"

#include <vector>

namespace kelm {

namespace {

bool isSeparator(char c, PathStyle style) { return c == '/' || (style == PathStyle::windows && c == '\\'); }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A path taken apart: the root as it is written out, and the elements after it, cleaned.
struct Parts {
  std::string root;             // "", "/", "\\", "C:\\", drive-relative "C:", UNC "\\\\server\\share"
  bool absolute = false;        // ".." at the root is dropped rather than kept
  bool separatorAfter = false;  // the root needs a separator before the first element (UNC)
  std::vector<std::string_view> elements;
};

// The root of the path and the position where the elements begin.
std::size_t splitRoot(std::string_view path, PathStyle style, Parts& parts) {
  const char sep = pathSeparator(style);
  const auto sepAt = [&](std::size_t i) { return i < path.size() && isSeparator(path[i], style); };
  if (style == PathStyle::posix) {
    if (!sepAt(0)) return 0;
    parts.root.assign(1, '/');  // not = "/": the cross g++ 12 warns falsely (-Wrestrict)
    parts.absolute = true;
    return 1;
  }
  if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == ':') {
    parts.root = path.substr(0, 2);
    if (!sepAt(2)) return 2;  // "C:x" is relative to the current folder of drive C
    parts.root += sep;
    parts.absolute = true;
    return 3;
  }
  if (!sepAt(0)) return 0;
  parts.absolute = true;
  if (!sepAt(1) || path.size() == 2 || sepAt(2)) {
    parts.root = std::string(1, sep);
    return 1;
  }
  // UNC: two separators, the server name and the share name form the root.
  parts.root = std::string(2, sep);
  parts.separatorAfter = true;
  std::size_t i = 2;
  const auto takeName = [&] {
    const std::size_t start = i;
    while (i < path.size() && !sepAt(i)) ++i;
    parts.root += path.substr(start, i - start);
  };
  takeName();
  while (sepAt(i)) ++i;
  if (i < path.size()) {
    parts.root += sep;
    takeName();
  }
  return i;
}

Parts clean(std::string_view path, PathStyle style) {
  Parts parts;
  std::size_t i = splitRoot(path, style, parts);
  while (i < path.size()) {
    const std::size_t start = i;
    while (i < path.size() && !isSeparator(path[i], style)) ++i;
    const std::string_view element = path.substr(start, i - start);
    if (i < path.size()) ++i;
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (!parts.elements.empty() && parts.elements.back() != "..") {
        parts.elements.pop_back();
        continue;
      }
      if (parts.absolute) continue;
    }
    parts.elements.push_back(element);
  }
  return parts;
}

// The root and the first `count` elements as text; "." when that is empty.
std::string compose(const Parts& parts, std::size_t count, PathStyle style) {
  std::string out = parts.root;
  for (std::size_t k = 0; k < count; ++k) {
    if (k > 0 || parts.separatorAfter) out += pathSeparator(style);
    out += parts.elements[k];
  }
  if (out.empty()) out.assign(1, '.');  // not = ".": see splitRoot
  return out;
}

}  // namespace

char pathSeparator(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

std::string cleanPath(std::string_view path, PathStyle style) {
  const Parts parts = clean(path, style);
  return compose(parts, parts.elements.size(), style);
}

std::string joinPath(std::string_view a, std::string_view b, PathStyle style) {
  if (a.empty()) return cleanPath(b, style);
  if (b.empty()) return cleanPath(a, style);
  std::string joined(a);
  joined += pathSeparator(style);
  joined += b;
  return cleanPath(joined, style);
}

std::string parentPath(std::string_view path, PathStyle style) {
  const Parts parts = clean(path, style);
  return compose(parts, parts.elements.empty() ? 0 : parts.elements.size() - 1, style);
}

bool isLocalAbsolutePath(std::string_view path, PathStyle style) {
  if (style == PathStyle::posix) return path.starts_with('/');
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  const bool letter = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return letter && path[1] == ':' && separator(path[2]);
}

std::string baseName(std::string_view path, PathStyle style) {
  const Parts parts = clean(path, style);
  if (parts.elements.empty()) return compose(parts, 0, style);
  return std::string(parts.elements.back());
}

}  // namespace kelm
