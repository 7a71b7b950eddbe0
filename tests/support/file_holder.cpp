// Keeps a file open, the way another program (a virus scanner, a second copy of the launcher, an
// editor) can hold a file that an update wants to replace. Run it in the same WINEPREFIX as the
// program under test:
//
//   file_holder.exe --path FILE [--share r|w|d…|none] [--stop FILE] [--ms N]
//
// It opens FILE for reading with CreateFileW, allowing others only what --share names (r: read,
// w: write, d: delete; default "r", so that others may read the file but not write, replace or
// delete it), prints "held" on a line of its own once the handle is open, and closes it when the
// --stop file appears or after N milliseconds (default 60000), whichever comes first; it then
// prints "released".
// Exit status: 0 after holding, 1 when the file could not be opened (the reason on standard
// error), 2 for a bad command line.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>

namespace {

constexpr DWORD kPollMs = 20;

struct Options {
  std::wstring path;
  DWORD share = FILE_SHARE_READ;
  std::wstring stop;
  ULONGLONG ms = 60000;
};

std::optional<DWORD> shareMode(const std::wstring& letters) {
  if (letters == L"none") return 0;
  DWORD share = 0;
  for (const wchar_t c : letters) {
    if (c == L'r') share |= FILE_SHARE_READ;
    else if (c == L'w') share |= FILE_SHARE_WRITE;
    else if (c == L'd') share |= FILE_SHARE_DELETE;
    else return std::nullopt;
  }
  return letters.empty() ? std::nullopt : std::optional<DWORD>(share);
}

std::optional<Options> parseOptions(int argc, wchar_t** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::wstring flag = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::wstring value = argv[++i];
    if (flag == L"--path") {
      o.path = value;
    } else if (flag == L"--share") {
      const auto share = shareMode(value);
      if (!share) return std::nullopt;
      o.share = *share;
    } else if (flag == L"--stop") {
      o.stop = value;
    } else if (flag == L"--ms") {
      o.ms = std::wcstoull(value.c_str(), nullptr, 10);
    } else {
      return std::nullopt;
    }
  }
  if (o.path.empty()) return std::nullopt;
  return o;
}

int hold(const Options& o) {
  HANDLE file = CreateFileW(o.path.c_str(), GENERIC_READ, o.share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "file_holder: cannot open the file (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  const ULONGLONG deadline = GetTickCount64() + o.ms;
  while (GetTickCount64() < deadline) {
    if (!o.stop.empty() && GetFileAttributesW(o.stop.c_str()) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(kPollMs);
  }
  CloseHandle(file);
  std::printf("released\n");
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  const std::optional<Options> options = argv ? parseOptions(argc, argv) : std::nullopt;
  if (argv) LocalFree(argv);
  if (!options) {
    std::fprintf(stderr, "usage: file_holder.exe --path FILE [--share r|w|d...|none] [--stop FILE] [--ms N]\n");
    return 2;
  }
  return hold(*options);
}
