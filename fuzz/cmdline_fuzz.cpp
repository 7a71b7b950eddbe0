// libFuzzer target for the two command lines: the launcher's words and the uninstaller's quiet
// switch. Each NUL-separated piece of the input is one argument. The launcher always ends with one of
// its three modes, takes an update folder only verbatim from the argument after "apply-update", and
// its run kind follows from the settings; the quiet switch is decided by any one argument alone,
// whatever the others and their order.
#include <algorithm>
#include <cstdint>

#include "base/text.h"
#include "fuzz_support.h"
#include "launcher/cmdline.h"
#include "uninstall/quiet.h"

using kelm::fuzz::require;

namespace {

void checkLauncher(const std::vector<std::string>& args) {
  const kelm::Settings settings = kelm::parseCommandLine(args);
  require(kelm::faceOfWord(kelm::faceWord(settings.face)) == settings.face, "one of the three faces",
          kelm::faceWord(settings.face));
  if (!settings.stagedUpdate.empty()) {
    bool found = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
      found = found || (args[i] == settings.stagedUpdate && kelm::normalizeArg(args[i - 1]) == "apply-update");
    }
    require(found, "the update folder is the argument after apply-update", settings.stagedUpdate);
  }
  if (settings.install || settings.noupdate || settings.report) {
    const auto named = [&](std::string_view word) {
      return std::any_of(args.begin(), args.end(), [&](const auto& a) { return kelm::normalizeArg(a) == word; });
    };
    require(!settings.install || named("install"), "install only when asked");
    require(!settings.noupdate || named("noupdate"), "noupdate only when asked");
    require(!settings.report || named("report"), "report only when asked");
  }
  const kelm::RunKind kind = kelm::runKind(settings);
  require((kind == kelm::RunKind::elevatedApply) == !settings.stagedUpdate.empty(), "a staged folder makes an apply run");
  require(kind != kelm::RunKind::install || settings.install, "an install run was asked for");
  require(kind != kelm::RunKind::report || (settings.report && !settings.install), "a report run was asked for");

  for (const auto& arg : args) {
    const std::string word = kelm::normalizeArg(arg);
    require(word.empty() || (word.front() != '-' && word.front() != '/' && word.back() != '-' && word.back() != '/'),
            "a word keeps no dash or slash at its ends", word);
    require(kelm::toLower(word) == word, "a word is lower case", word);
  }
}

void checkQuiet(std::vector<std::string> args) {
  const bool quiet = kelm::uninstall::quiet(args);
  const bool anyAlone =
      std::any_of(args.begin(), args.end(), [](const std::string& a) { return kelm::uninstall::quiet({a}); });
  require(quiet == anyAlone, "one argument alone decides");
  std::reverse(args.begin(), args.end());
  require(kelm::uninstall::quiet(args) == quiet, "the order of the arguments does not matter");
  for (const auto& arg : args) {
    if (!kelm::uninstall::quiet({arg})) continue;
    const auto first = arg.find_first_not_of("-/");
    const std::string_view core =
        first == std::string::npos ? std::string_view{} : std::string_view(arg).substr(first, arg.find_last_not_of("-/") - first + 1);
    require(kelm::equalFold(core, "s") || kelm::equalFold(arg, "/quiet"), "only S or /quiet is quiet", arg);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> args = kelm::fuzz::splitAtNul(kelm::fuzz::bytesOf(data, size));
  checkLauncher(args);
  checkQuiet(args);
  return 0;
}
