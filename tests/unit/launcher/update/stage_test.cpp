/*
 * Runs checkUnpackedPackage over a table of packages, each built in its own temporary folder, and
 * expects the same message for every one it refuses.
 */
#include "launcher/update/stage.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace kelm {
namespace {

using test::TempDir;

TEST(CheckUnpackedPackage, TheIndexAndTheManifestsVersion) {
  const std::string invalid = "άκυρο πακέτο ενημέρωσης";
  const struct {
    const char* name;
    const char* index;    // nullptr: none
    const char* shipped;  // VERSION, nullptr: none
    const char* offered;
    bool whole;
  } cases[] = {
      {"same version", "x", "1.6.0\n", "1.6.0", true},
      {"CR LF and spaces around it", "x", " 1.6.0\r\n", "1.6.0", true},
      {"older app under a higher number", "x", "1.0.0\n", "99.0.0", false},
      {"no VERSION", "x", nullptr, "1.6.0", false},
      {"blank VERSION", "x", "\n", "1.6.0", false},
      {"same triple, other text", "x", "1.6", "1.6.0", false},
      {"no index", nullptr, "1.6.0", "1.6.0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir app;
    // A null entry leaves the file out altogether; a missing VERSION is refused just as a blank
    // one is.
    if (c.index) app.write("public/index.php", c.index);
    if (c.shipped) app.write("VERSION", c.shipped);
    // The texts are compared, not the numbers: " 1.6.0\r\n" passes for "1.6.0" once trimmed, while
    // "1.6" fails.
    const auto checked = checkUnpackedPackage(app.path(), c.offered);
    EXPECT_EQ(checked.has_value(), c.whole);
    if (!checked) {
      EXPECT_EQ(checked.error().message, invalid);
    }
  }
}

}  // namespace
}  // namespace kelm
