#include <windows.h>

#include <gtest/gtest.h>

#include "webhost/host.h"
#include "webhost/webview2/loader.h"

namespace kelm::webhost {
namespace {

// This machine has no WebView2 runtime (nor does a fresh Wine prefix): the host must say so with
// nullptr at once, leaving no window behind and no loop waiting for a callback.
TEST(WebView2Host, WithoutARuntimeGivesNoWindowAndLeavesNoneBehind) {
  initWindowThread();
  ASSERT_FALSE(wv2::findEnvironmentStarter(wv2::programFolder())) << "a WebView2 runtime is present here";
  auto host = Host::create({.title = "Tivara Kelm probe", .width = 800, .height = 600, .dataDir = ""});
  EXPECT_EQ(host, nullptr);
  EXPECT_EQ(FindWindowW(nullptr, L"Tivara Kelm probe"), nullptr);
}

TEST(WebView2Loader, AFolderWithoutTheLoaderOrNoFolderFindsNothing) {
  wchar_t temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  ASSERT_GT(length, 0u);
  EXPECT_FALSE(wv2::findEnvironmentStarter(std::wstring(temp, length - 1)));
  EXPECT_FALSE(wv2::findEnvironmentStarter(L""));
}

}  // namespace
}  // namespace kelm::webhost
