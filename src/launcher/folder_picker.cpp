/*
 * Shows a folder dialog through a hidden PowerShell process and returns its output as cleaned
 * text. browseFolder() prefers a script file from the layout's folders and turns to the built-in
 * script when none is found or the run fails. Both ways share runPowerShell() for the process and
 * decodePS() for its output.
 */
#include "launcher/folder_picker.h"

#include "base/path.h"
#include "base/quote.h"
#include "base/text.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/process.h"
#include "os/self.h"

namespace kelm {

namespace {

// Runs PowerShell hidden with empty input and reads its output; nullopt when it could not start or
// ended with a non-zero status.
std::optional<std::string> runPowerShell(std::vector<std::string> args) {
  os::ProcessSpec spec;
  spec.program = "powershell";
  spec.args = std::move(args);
  spec.hidden = true;
  const auto run = os::runCapture(std::move(spec));
  if (!run || run->exitCode != 0) return std::nullopt;
  return run->out;
}

std::string startFolder(std::string_view arg) {
  // Trimming only decides whether the argument is blank; any other argument goes on with its
  // spaces.
  return trim(arg).empty() ? os::envOr("USERPROFILE") : std::string(arg);
}

}  // namespace

std::optional<std::string> findPickerScript(const Layout& layout, std::string_view name) {
  for (const std::string& folder : {layout.appBinDir, layout.binDir}) {
    std::string script = joinPath(folder, name);
    if (os::pathExists(script)) return script;
  }
  return std::nullopt;
}

std::string browseFolder(const Layout& layout, std::string_view start) {
  const auto script = findPickerScript(layout, "pick-folder.ps1");
  if (!script) return browseFolderLegacy(start);
  const std::string folder = startFolder(start);
  const auto out = runPowerShell({"-STA", "-NoProfile", "-ExecutionPolicy", "Bypass", "-File", *script, "-Title",
                                  std::string(kFolderDialogTitle), "-Start", folder});
  // Only a failed run opens the built-in dialog. Empty output from a successful run is taken as
  // the answer, so no second dialog follows.
  if (!out) return browseFolderLegacy(folder);
  return decodePS(*out);
}

// The try blocks let the script go on where the installed .NET lacks one of those dialog
// properties. Nothing is written unless the dialog ends with OK, so a cancelled one yields empty
// output.
std::string legacyFolderScript(std::string_view startFolder) {
  // The console writes in the OEM code page unless told otherwise (737 on Greek Windows, where a
  // Greek folder name would come back as question marks); we read UTF-8.
  return "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false\n"
         "Add-Type -AssemblyName System.Windows.Forms\n"
         "$dialog = New-Object System.Windows.Forms.FolderBrowserDialog\n"
         "$dialog.Description = " +
         psLiteral(kFolderDialogTitle) +
         "\n"
         "$dialog.SelectedPath = " +
         psLiteral(startFolder) +
         "\n"
         "$dialog.ShowNewFolderButton = $true\n"
         "try { $dialog.AutoUpgradeEnabled = $true } catch {}\n"
         "try { $dialog.UseDescriptionForTitle = $true } catch {}\n"
         "if ($dialog.ShowDialog() -eq [System.Windows.Forms.DialogResult]::OK) {\n"
         "  [Console]::Out.Write($dialog.SelectedPath)\n"
         "}\n";
}

std::string browseFolderLegacy(std::string_view start) {
  const auto out = runPowerShell(
      {"-STA", "-NoProfile", "-ExecutionPolicy", "Bypass", "-Command", legacyFolderScript(startFolder(start))});
  // A failed run and a cancelled dialog both come back as "", so the caller cannot tell them
  // apart.
  return out ? decodePS(*out) : "";
}

std::string decodePS(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    // UTF-16LE "C:" arrives as 43 00 3A 00 and reads "C:" once the zeros are gone.
    if (c != '\0') text += c;
  }
  // The mark goes before the trim, because U+FEFF is not White_Space and would shield any blanks
  // behind it.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return trim(text);
}

}  // namespace kelm
