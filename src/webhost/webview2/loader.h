// Finds what creates a WebView2 environment: WebView2Loader.dll beside the program, or else the
// installed Evergreen runtime's own entry point.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "webhost/webview2/webview2_abi.h"

namespace kelm::webhost::wv2 {

// Starts creating an environment whose profile lives in dataFolder (UTF-16); the handler receives it.
using EnvironmentStarter =
    std::function<HRESULT(const std::wstring& dataFolder, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)>;

// The starter, looking first for WebView2Loader.dll in programFolder, then for the installed runtime
// in the registry (per machine, then per user). nullopt when neither is there or loadable. A library
// once loaded stays loaded for the life of the process.
std::optional<EnvironmentStarter> findEnvironmentStarter(const std::wstring& programFolder);

// The folder of the running program.
std::wstring programFolder();

}  // namespace kelm::webhost::wv2
