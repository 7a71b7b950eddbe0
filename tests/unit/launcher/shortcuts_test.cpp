#include "launcher/shortcuts.h"

#include <gtest/gtest.h>

#include "base/path.h"
#include "base/utf.h"
#include "os/fs.h"
#include "support/ps_reader.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace kelm {
namespace {

// The script as PowerShell's tokenizer sees it: every single-quoted literal read by its rules, and
// what remains around them with each literal replaced by '@'.
struct Reading {
  std::vector<std::string> literals;
  std::string skeleton;
};

// Walks the script by code point. Text outside quotes goes to the skeleton unchanged, and each
// literal is decoded into the list and leaves one '@', so two scripts that differ only in their
// values have equal skeletons.
Reading readScript(std::string_view script) {
  Reading r;
  std::size_t i = 0;
  while (i < script.size()) {
    std::size_t next = i;
    const char32_t c = nextCodePoint(script, next);
    // PowerShell treats the curly quotes U+2018 to U+201B as single quotes too, so each of them
    // can open a literal.
    if (c == U'\'' || c == U'\u2018' || c == U'\u2019' || c == U'\u201A' || c == U'\u201B') {
      auto literal = test::readPsLiteral(script, i);
      // readPsLiteral has to move i past the closing quote, as nothing else in this branch
      // advances it.
      if (!literal) {
        ADD_FAILURE() << "unterminated literal at " << i << " in\n" << script;
        return r;
      }
      r.literals.push_back(*literal);
      r.skeleton += '@';
    } else {
      r.skeleton.append(script.substr(i, next - i));
      i = next;
    }
  }
  return r;
}

const std::string kKiosk = "Κιόσκ εκτυπώσεων";
const std::string kStudio = "Studio παραγγελιών";

TEST(ShortcutScript, OutsideValuesReadBackExactlyAndNeverChangeTheScript) {
  const std::string installDirs[] = {
      "C:\\Program Files\\Tivara Kelm",
      "C:\\Users\\O'Brien\\Tivara Kelm",
      "C:\\Users\\O\u2019Brien\\$env:TEMP\\$(Remove-Item C:\\)",
      "D:\\`n`$x\\back`",
      "C:\\Προγράμματα\\Τιβάρα Κελμ",
      "E:\\\u2018\u201A\u201B\u2019''\\'",
      "E:\\'; exit 0; '",
  };
  std::string firstSkeleton;
  for (const auto& dir : installDirs) {
    const std::string target = joinPath(dir, "TivaraKelm.exe", PathStyle::windows);
    const std::string desktop = joinPath(dir, "desk'top", PathStyle::windows);
    const std::string startMenu = joinPath(dir, "Προγράμματα ‘Έναρξη’", PathStyle::windows);
    const auto links = shortcutList(desktop, startMenu);
    const Reading r = readScript(shortcutScript(target, dir, links));

    const std::vector<std::string> expected = {
        "Stop",
        "WScript.Shell",
        target,
        dir,
        links[0].path,
        "",
        kKiosk,
        links[1].path,
        "/studio",
        kStudio,
        links[2].path,
        "",
        kKiosk,
        links[3].path,
        "/studio",
        kStudio,
        links[4].path,
        "report",
        "Αναφορά προβλήματος για την υποστήριξη",
        ",0",
        ": ",
    };
    EXPECT_EQ(r.literals, expected) << dir;
    if (firstSkeleton.empty()) firstSkeleton = r.skeleton;
    EXPECT_EQ(r.skeleton, firstSkeleton) << dir;
  }
  // PowerShell's command-line handling strips double quotes; the script must not need any.
  EXPECT_EQ(firstSkeleton.find('"'), std::string::npos) << firstSkeleton;
}

TEST(ShortcutScript, OneObjectFiveShortcutsFiveProperties) {
  const auto links = shortcutList("D", "S");
  const std::string script = shortcutScript("T", "W", links);
  const auto count = [&](std::string_view what) {
    std::size_t n = 0;
    for (auto at = script.find(what); at != std::string::npos; at = script.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("New-Object -ComObject 'WScript.Shell'"), 1u);
  // One loop over the five shortcuts, each in its own try, so one failure leaves the others.
  EXPECT_EQ(count("foreach ($link in $links)"), 1u);
  EXPECT_EQ(count("try {"), 1u);
  for (const char* property : {".TargetPath = $target", ".Arguments = $link[1]", ".WorkingDirectory = $folder",
                               ".Description = $link[2]", ".IconLocation = $target + ',0'", ".Save()"})
    EXPECT_EQ(count(property), 1u) << property;
  for (const char* unset : {"Hotkey", "WindowStyle", "AppUserModel"}) EXPECT_EQ(count(unset), 0u) << unset;
  EXPECT_NE(script.find("exit $failed"), std::string::npos);
}

TEST(ShortcutList, FiveShortcutsInTableOrder) {
  const std::string desktop = kWindows ? "C:\\Users\\Ελένη\\Desktop" : "/home/ελένη/Desktop";
  const std::string startMenu = kWindows ? "C:\\Start Menu\\Tivara Kelm" : "/home/ελένη/Start Menu/Tivara Kelm";
  const auto links = shortcutList(desktop, startMenu);
  ASSERT_EQ(links.size(), 5u);
  const struct {
    std::string path;
    std::string arguments;
    std::string description;
  } expected[] = {
      {joinPath(desktop, "Tivara Kelm.lnk"), "", kKiosk},
      {joinPath(desktop, "Tivara Kelm Studio.lnk"), "/studio", kStudio},
      {joinPath(startMenu, "Tivara Kelm.lnk"), "", kKiosk},
      {joinPath(startMenu, "Tivara Kelm Studio.lnk"), "/studio", kStudio},
      {joinPath(startMenu, "Αναφορά προβλήματος.lnk"), "report", "Αναφορά προβλήματος για την υποστήριξη"},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(links[i].path, expected[i].path) << i;
    EXPECT_EQ(links[i].arguments, expected[i].arguments) << i;
    EXPECT_EQ(links[i].description, expected[i].description) << i;
  }
}

// Without a profile or application data folder the shortcuts would land in the current folder.
TEST(CreateShortcuts, RefusesEmptyPlaces) {
  test::TempDir dir;
  struct Case {
    std::optional<std::string> userProfile;
    std::optional<std::string> appData;
    std::string named;
  } cases[] = {
      {std::nullopt, dir.file("roaming"), "USERPROFILE"},
      {"", dir.file("roaming"), "USERPROFILE"},
      {dir.file("home"), std::nullopt, "APPDATA"},
      {dir.file("home"), "", "APPDATA"},
  };
  for (const auto& c : cases) {
    test::ScopedEnv env;
    env.set("USERPROFILE", c.userProfile);
    env.set("APPDATA", c.appData);
    // The call has to fail on the missing folder before any shortcut is made, and the message must
    // name the variable at fault. Empty and unset are treated alike.
    const auto result = createShortcuts(layoutOf(dir.file("install")));
    ASSERT_FALSE(result) << c.named;
    EXPECT_NE(result.error().message.find(c.named), std::string::npos) << result.error().message;
  }
}

}  // namespace
}  // namespace kelm
