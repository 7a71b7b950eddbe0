#include "os/fs.h"

#include <cerrno>
#include <fstream>
#include <system_error>

#include "os/kill_point.h"

namespace kelm::os {

namespace {

std::unexpected<Error> failPath(std::string_view what, std::string_view path, const std::error_code& ec) {
  return fail(std::string(what) + " " + std::string(path) + ": " + ec.message());
}

// The C library sets errno when a stream cannot be opened; the stream itself does not say why.
std::error_code lastStreamError() { return {errno, std::generic_category()}; }

}  // namespace

std::filesystem::path fsPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

bool pathExists(std::string_view path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), ec));
}

bool isDirectory(std::string_view path) {
  std::error_code ec;
  return std::filesystem::is_directory(fsPath(path), ec);
}

bool isRegularFile(std::string_view path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(fsPath(path), ec);
}

Result<> createDirs(std::string_view path) {
  killPoint("create folder", path);
  std::error_code ec;
  std::filesystem::create_directories(fsPath(path), ec);
  if (ec) return failPath("cannot create folder", path, ec);
  return {};
}

Result<std::string> readFile(std::string_view path) {
  errno = 0;
  std::ifstream in(fsPath(path), std::ios::binary);
  if (!in) return failPath("cannot open", path, lastStreamError());
  std::string bytes;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return failPath("cannot read", path, std::make_error_code(std::errc::io_error));
  return bytes;
}

Result<> writeFile(std::string_view path, std::string_view bytes) {
  killPoint("create", path);
  errno = 0;
  std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
  if (!out) return failPath("cannot create", path, lastStreamError());
  killPoint("write", path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) return failPath("cannot write", path, std::make_error_code(std::errc::io_error));
  return {};
}

Result<> removeFile(std::string_view path) {
  killPoint("delete", path);
  std::error_code ec;
  if (!std::filesystem::remove(fsPath(path), ec) && !ec) ec = std::make_error_code(std::errc::no_such_file_or_directory);
  if (ec) return failPath("cannot delete", path, ec);
  return {};
}

Result<> removeAll(std::string_view path) {
  killPoint("delete tree", path);
  std::error_code ec;
  std::filesystem::remove_all(fsPath(path), ec);
  if (ec) return failPath("cannot delete", path, ec);
  return {};
}

Result<> renamePath(std::string_view from, std::string_view to) {
  killPoint("rename", from);
  std::error_code ec;
  std::filesystem::rename(fsPath(from), fsPath(to), ec);
  if (ec) return fail("cannot rename " + std::string(from) + " to " + std::string(to) + ": " + ec.message());
  return {};
}

}  // namespace kelm::os
