/*
 * Tests both directions of asking PowerShell for a folder: the script that shows the dialog, and
 * the decoding of the bytes it prints. The script is not run; its literals are read back by a
 * small reader of PowerShell quoting.
 */
#include "launcher/folder_picker.h"

#include <gtest/gtest.h>

#include "support/ps_reader.h"

namespace kelm {
namespace {

TEST(DecodePS, Table) {
  using namespace std::string_literals;
  // The rows with NUL bytes need the s suffix, or they would end at the first one.
  struct Case {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"C:\\Photos\r\n", "C:\\Photos"},
      {"C\0:\0\\\0P\0h\0o\0t\0o\0s\0\r\0\n\0"s, "C:\\Photos"},
      {"\xEF\xBB\xBF" "C:\\Photos\r\n", "C:\\Photos"},
      {"\xFF\xFE" "C\0:\0"s, "\xFF\xFE" "C:"},
      {"C:\\a\r\nC:\\b\r\n", "C:\\a\r\nC:\\b"},
      {"  \t\xC2\xA0" "C:\\Φωτογραφίες\xE2\x80\x83\n", "C:\\Φωτογραφίες"},
      {"C:\\bad\xFF\n", "C:\\bad\xFF"},
      {"\xEF\xBB", "\xEF\xBB"},
      {"", ""},
      {"\r\n", ""},
  };
  // NUL bytes are dropped rather than UTF-16 decoded, which is why FF FE stays in front of "C:". A
  // UTF-8 mark goes only when all three bytes are there.
  for (const auto& c : cases) EXPECT_EQ(decodePS(c.bytes), c.text) << c.bytes;
}

TEST(LegacyFolderScript, TheStartFolderReadsBackExactly) {
  // PowerShell also accepts the curly quotes as single quotes, so they need the same escaping as
  // the plain one; otherwise the text after them would run as commands.
  for (const std::string folder : {"C:\\Users\\Ελένη\\Pictures", "C:\\it's", "C:\\\u2018a\u2019 \u201Ab\u201B",
                                   "C:\\$env:windir", "C:\\a`nb", "C:\\x'; Remove-Item C:\\ -Recurse; '",
                                   "  C:\\spaces  ", ""}) {
    const std::string script = legacyFolderScript(folder);
    EXPECT_EQ(test::psLiteralAfter(script, "$dialog.SelectedPath = "), folder) << script;
    EXPECT_EQ(test::psLiteralAfter(script, "$dialog.Description = "), "Επιλογή φακέλου");
  }
}

TEST(LegacyFolderScript, HasTheDialogSteps) {
  const std::string script = legacyFolderScript("C:\\x");
  for (const char* step : {"Add-Type -AssemblyName System.Windows.Forms", "FolderBrowserDialog",
                           "ShowNewFolderButton = $true", "try { $dialog.AutoUpgradeEnabled = $true } catch {}",
                           "try { $dialog.UseDescriptionForTitle = $true } catch {}", "[Console]::Out.Write("}) {
    EXPECT_NE(script.find(step), std::string::npos) << step;
  }
  // Before anything is written: the default is the OEM code page, which has no room for most names.
  EXPECT_TRUE(script.starts_with("[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false\n")) << script;
}

}  // namespace
}  // namespace kelm
