/*
 * Starts programs with administrator rights through the shell's "runas" verb and tells whether
 * this process has such rights already. One start returns once the shell has taken the request;
 * the other waits for the program and returns its exit code. Both turn the request's UTF-8 text
 * into UTF-16 first and report failure as an error value that names the file.
 */
#include "os/shell.h"

#include "os/win/windows_internal.h"

#include <shellapi.h>

#include "os/registry.h"

namespace kelm::os {

// Writing under HKLM\SOFTWARE is what an administrator can do and a filtered token cannot.
bool isAdmin() { return canOpenKeyForWriting(RegistryRoot::localMachine, "SOFTWARE"); }

Result<> startElevated(const ElevatedStart& start) {
  // Named locals, because the shell call gets raw pointers into these strings.
  const std::wstring file = win::wide(start.file);
  const std::wstring parameters = win::wide(start.parameters);
  const std::wstring workDir = win::wide(start.workDir);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"runas", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                      workDir.empty() ? nullptr : workDir.c_str(), start.show));
  // The returned HINSTANCE is only a number: 42 means started, 5 (access denied) is an error.
  if (result <= 32) return fail("ShellExecuteW runas " + start.file + ": result " + std::to_string(result));
  return {};
}

Result<int> runElevated(const ElevatedStart& start) {
  const std::wstring file = win::wide(start.file);
  const std::wstring parameters = win::wide(start.parameters);
  const std::wstring workDir = win::wide(start.workDir);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOCLOSEPROCESS fills hProcess for the wait below; NOASYNC completes the start before the call
  // returns.
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  info.lpVerb = L"runas";
  info.lpFile = file.c_str();
  info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
  info.lpDirectory = workDir.empty() ? nullptr : workDir.c_str();
  info.nShow = start.show;
  // A declined prompt ends here with ERROR_CANCELLED.
  if (!::ShellExecuteExW(&info)) return win::failWin("ShellExecuteExW runas " + start.file);
  // The call can succeed without creating a process, which leaves nothing to wait for.
  if (!info.hProcess) return fail("ShellExecuteExW runas " + start.file + ": no process to wait for");
  win::Handle process(info.hProcess);
  DWORD status = 0;
  if (::WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process.get(), &status))
    return win::failWin("waiting for " + start.file);
  // The unsigned status is reinterpreted: 0xFFFFFFFF comes back as -1.
  return static_cast<int>(status);
}

}  // namespace kelm::os
