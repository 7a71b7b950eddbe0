#include "os/crash.h"

#include "os/fs.h"
#include "os/win/windows_internal.h"

// After windows.h, which it needs.
#include <dbghelp.h>

namespace kelm::os {

namespace {

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                          PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// Filled before any crash: the filter runs with whatever is left of the process.
wchar_t dumpDirText[MAX_PATH * 2];

// "<dir>\crash-YYYYMMDD-HHMMSS-<pid>.dmp" into `out`, without allocating.
void dumpPath(wchar_t* out, std::size_t capacity) {
  SYSTEMTIME t;
  ::GetSystemTime(&t);
  ::_snwprintf(out, capacity, L"%ls\\crash-%04u%02u%02u-%02u%02u%02u-%lu.dmp", dumpDirText, t.wYear, t.wMonth, t.wDay,
               t.wHour, t.wMinute, t.wSecond, ::GetCurrentProcessId());
  out[capacity - 1] = L'\0';
}

LONG WINAPI onCrash(EXCEPTION_POINTERS* exception) {
  // Only the system folder's dbghelp: the install folder and the current one are not searched.
  HMODULE dbghelp = ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  auto* write = dbghelp == nullptr ? nullptr
                                   : reinterpret_cast<MiniDumpWriteDumpFn>(
                                         reinterpret_cast<void*>(::GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  if (write != nullptr) {
    wchar_t path[MAX_PATH * 2 + 64];
    dumpPath(path, sizeof path / sizeof path[0]);
    HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      MINIDUMP_EXCEPTION_INFORMATION info{::GetCurrentThreadId(), exception, FALSE};
      // The stacks and modules only: no heap, where the run's secrets live, goes into a file that
      // the report carries.
      const auto type = static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo);
      write(::GetCurrentProcess(), ::GetCurrentProcessId(), file, type, &info, nullptr, nullptr);
      ::CloseHandle(file);
    }
  }
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void installCrashHandler(std::string_view /*logPath*/, std::string_view dumpDir) {
  const std::wstring dir = win::wide(dumpDir);
  if (dir.size() >= sizeof dumpDirText / sizeof dumpDirText[0]) return;
  (void)createDirs(dumpDir);  // without its folder a crash leaves no dump, as without dbghelp
  dir.copy(dumpDirText, dir.size());
  dumpDirText[dir.size()] = L'\0';
  // No box of the system's error reporting: the dump is the report.
  ::SetErrorMode(::GetErrorMode() | SEM_NOGPFAULTERRORBOX);
  ::SetUnhandledExceptionFilter(onCrash);
}

}  // namespace kelm::os
