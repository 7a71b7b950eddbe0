#include "os/shell.h"

#include "os/win/windows_internal.h"

#include <shellapi.h>

#include "os/registry.h"

namespace kelm::os {

// Writing under HKLM\SOFTWARE is what an administrator can do and a filtered token cannot.
bool isAdmin() { return canOpenKeyForWriting(RegistryRoot::localMachine, "SOFTWARE"); }

Result<> startElevated(const ElevatedStart& start) {
  const std::wstring file = win::wide(start.file);
  const std::wstring parameters = win::wide(start.parameters);
  const std::wstring workDir = win::wide(start.workDir);
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"runas", file.c_str(), parameters.empty() ? nullptr : parameters.c_str(),
                      workDir.empty() ? nullptr : workDir.c_str(), start.show));
  if (result <= 32) return fail("ShellExecuteW runas " + start.file + ": result " + std::to_string(result));
  return {};
}

}  // namespace kelm::os
