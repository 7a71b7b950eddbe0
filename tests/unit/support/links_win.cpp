/*
 * Makes a link by starting the host's sh from a Windows program. Both paths are first translated
 * to host paths, then a script runs ln and leaves a mark file, and makeLink polls for that mark
 * before it returns. Callers can therefore use the link at once.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/quote.h"
#include "base/utf.h"
#include "support/links.h"

namespace kelm::test {
namespace {

std::wstring wide(const std::string& s) {
  const std::u16string u = utf8ToUtf16(s);
  return std::wstring(u.begin(), u.end());
}

// The host's path of a Windows path, through Wine's own export; "" when not under Wine.
std::string hostPath(const std::string& path) {
  using Convert = char*(__cdecl*)(const wchar_t*);
  // Looked up at run time because only Wine's kernel32 exports it; on Windows the lookup gives
  // null and the result is "".
  const FARPROC found = ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void (*)()>(found));
  if (convert == nullptr) return "";
  char* text = convert(wide(path).c_str());
  if (text == nullptr) return "";
  std::string result(text);
  ::HeapFree(::GetProcessHeap(), 0, text);
  return result;
}

bool exists(const std::string& path) { return ::GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

void makeLink(const std::string& target, const std::string& link) {
  const std::string from = hostPath(target);
  const std::string to = hostPath(link);
  ASSERT_FALSE(from.empty() || to.empty()) << "links are made by the host's ln, under Wine only";
  ASSERT_EQ((from + to).find('\''), std::string::npos) << "quoted for sh in single quotes";
  // Wine does not wait for a host program to end, so the program leaves a mark when it is done.
  const std::string done = link + ".made";
  // The && ties the mark to success: if ln fails, no mark appears and the wait below runs out.
  const std::string script = "ln -s '" + from + "' '" + to + "' && : > '" + to + ".made'";
  // Quoted as one argument, so that sh -c gets the whole script. The string is not const because
  // CreateProcessW may write to its command line.
  std::wstring command = wide("sh -c " + quoteWindowsArg(script));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  ASSERT_TRUE(::CreateProcessW(L"Z:\\bin\\sh", command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started))
      << ::GetLastError();
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  // Waits up to 3000 times 10 ms, about 30 seconds.
  for (int i = 0; i < 3000 && !exists(done); ++i) ::Sleep(10);
  ASSERT_TRUE(exists(done)) << "ln made no link at " << link;
  ::DeleteFileW(wide(done).c_str());
}

}  // namespace kelm::test
