#include "launcher/request_guard.h"

#include <gtest/gtest.h>

#include "base/strformat.h"
#include "os/fs.h"
#include "support/temp_dir.h"
#include "webhost/app_address.h"

namespace kelm {
namespace {

using test::TempDir;

// The guard PHP runs is request_guard.php as the program holds it: its Host and Origin checks name
// the address the server is started on, and the marks of an earlier start's tokens are gone.
TEST(RequestGuard, WrittenWholeWithTheServersAddress) {
  TempDir install, user;
  const Layout layout = layoutOf(install.path(), user.path(), user.path());
  user.write("runtime/window-starts/0.used", "");
  ASSERT_TRUE(writeRequestGuard(layout));
  const std::string guard = user.read("runtime/request-guard.php");
  EXPECT_TRUE(guard.starts_with("<?php\n"));
  const std::string own[] = {std::string(webhost::kServerAddress), strformat("localhost:%d", webhost::kServerPort),
                             std::string(webhost::kAppOrigin), strformat("http://localhost:%d", webhost::kServerPort)};
  for (const std::string& name : own) {
    EXPECT_NE(guard.find(strformat("=== '%s'", name)), std::string::npos) << name;
  }
  EXPECT_TRUE(os::pathExists(layout.windowStarts));
  EXPECT_FALSE(os::pathExists(user.file("runtime/window-starts/0.used")));
  EXPECT_FALSE(os::pathExists(layout.requestGuard + ".partial"));
}

}  // namespace
}  // namespace kelm
