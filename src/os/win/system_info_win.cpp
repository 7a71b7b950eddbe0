#include "os/system_info.h"

#include "os/registry.h"
#include "os/win/windows_internal.h"

namespace kelm::os {

namespace {

// The WebView2 runtime's client key of its updater, the same on every machine.
constexpr std::string_view kRuntimeClient = "Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);

}  // namespace

std::string systemVersion() {
  // GetVersionEx answers what the manifest claims; ntdll's RtlGetVersion the kernel's own numbers.
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  auto* get =
      ntdll == nullptr
          ? nullptr
          : reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (get == nullptr || get(&info) != 0) return {};
  std::string text = "Windows " + std::to_string(info.dwMajorVersion) + "." + std::to_string(info.dwMinorVersion) +
                     "." + std::to_string(info.dwBuildNumber);
  const std::string currentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  auto release = readRegistryString(RegistryRoot::localMachine, currentVersion, "DisplayVersion");
  if (!release) release = readRegistryString(RegistryRoot::localMachine, currentVersion, "ReleaseId");
  if (release && !release->empty()) text += " (" + *release + ")";
  return text;
}

std::string webviewRuntimeVersion() {
  auto machine =
      readRegistryString(RegistryRoot::localMachine, "SOFTWARE\\WOW6432Node\\" + std::string(kRuntimeClient), "pv");
  if (machine && !machine->empty() && *machine != "0.0.0.0") return *machine;
  auto user = readRegistryString(RegistryRoot::currentUser, "Software\\" + std::string(kRuntimeClient), "pv");
  return user && *user != "0.0.0.0" ? *user : std::string();
}

}  // namespace kelm::os
