/*
 * Searches for a function that can create a WebView2 environment and wraps it in one common call
 * shape. The loader DLL in the given folder is tried first, then the runtime folder read from the
 * registry. Each candidate goes through loadExport, which yields null for a missing file, a failed
 * load or a missing export, so the search simply moves on. The two entry points take different
 * arguments, and the returned lambdas hide that from the caller.
 */
#include "webhost/webview2/loader.h"

namespace kelm::webhost::wv2 {
namespace {

constexpr const wchar_t* kLoaderDll = L"WebView2Loader.dll";
constexpr const char* kLoaderExport = "CreateCoreWebView2EnvironmentWithOptions";

// Where the Evergreen runtime records its version folder (value EBWebView), in the 32-bit view.
constexpr const wchar_t* kRuntimeKey =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* kRuntimeValue = L"EBWebView";
// A process can only load code of its own bitness, so the pointer size picks the path. It is
// appended to a folder as is, hence the leading backslash.
constexpr const wchar_t* kRuntimeDll = sizeof(void*) == 8 ? L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll"
                                                          : L"\\EBWebView\\x86\\EmbeddedBrowserWebView.dll";
constexpr const char* kRuntimeExport = "CreateWebViewEnvironmentWithOptionsInternal";
constexpr int kEvergreenRuntime = 0;

// Loads a library by full path; its own dependencies resolve from its folder and System32 only.
template <class Function>
Function loadExport(const std::wstring& path, const char* name) {
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
    return nullptr;
  }
  HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!module) {
    return nullptr;
  }
  // Through the generic function pointer type, which converts to any other without a warning.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

std::optional<std::wstring> runtimeFolder(HKEY root) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, kRuntimeKey, 0, KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::wstring folder(MAX_PATH, L'\0');
  DWORD bytes = 0;
  LSTATUS status = ERROR_MORE_DATA;
  while (status == ERROR_MORE_DATA) {
    bytes = static_cast<DWORD>(folder.size() * sizeof(wchar_t));
    status = RegGetValueW(key, nullptr, kRuntimeValue, RRF_RT_REG_SZ, nullptr, folder.data(), &bytes);
    if (status == ERROR_MORE_DATA) {
      // bytes now holds the size needed: 600 bytes give 600 / 2 + 1 = 301 characters. The loop
      // then reads again, since the value may have changed in between.
      folder.resize(bytes / sizeof(wchar_t) + 1);
    }
  }
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) {
    return std::nullopt;
  }
  folder.resize(wcsnlen(folder.c_str(), folder.size()));
  // kRuntimeDll brings its own separator. A value of nothing but backslashes ends up empty and
  // counts as no runtime.
  while (!folder.empty() && folder.back() == L'\\') {
    folder.pop_back();
  }
  if (folder.empty()) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace

std::wstring programFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      return {};
    }
    // A cut path fills the whole buffer, so only a strictly smaller length is complete. After 260
    // characters the next try has 520.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const auto separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator);
}

std::optional<EnvironmentStarter> findEnvironmentStarter(const std::wstring& folder) {
  if (!folder.empty()) {
    if (auto create = loadExport<CreateEnvironmentWithOptions>(folder + L"\\" + kLoaderDll, kLoaderExport)) {
      return [create](const std::wstring& dataFolder,
                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
        // An empty data folder is passed as null, which leaves the choice of folder to WebView2.
        return create(nullptr, dataFolder.empty() ? nullptr : dataFolder.c_str(), nullptr, handler);
      };
    }
  }
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    const auto runtime = runtimeFolder(root);
    if (!runtime) {
      continue;
    }
    if (auto create = loadExport<CreateEnvironmentInternal>(*runtime + kRuntimeDll, kRuntimeExport)) {
      return [create](const std::wstring& dataFolder,
                      ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
        return create(true, kEvergreenRuntime, dataFolder.empty() ? nullptr : dataFolder.c_str(), nullptr, handler);
      };
    }
  }
  return std::nullopt;
}

}  // namespace kelm::webhost::wv2
