#include "os/self.h"

#include "os/win/windows_internal.h"

#include <shellapi.h>

namespace kelm::os {

Result<std::string> executablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return win::failWin("GetModuleFileNameW");
    if (n < buffer.size()) return win::narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);  // truncated
  }
}

// argc/argv of the C runtime come from the ANSI code page; the UTF-16 command line is the truth.
std::vector<std::string> commandLineArgs(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (argv == nullptr) return args;
  for (int i = 1; i < count; ++i) args.push_back(win::narrow(argv[i]));
  ::LocalFree(argv);
  return args;
}

void hardenProcess() {
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  ::SetDllDirectoryW(L"");
}

}  // namespace kelm::os
