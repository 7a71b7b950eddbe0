// libFuzzer target for Windows argument quoting. Each NUL-separated piece of the input is one
// argument: quoted and joined behind a program path, then split again, the vector comes back. The
// whole input read as a command line splits into arguments that, quoted again, split the same.
#include <cstdint>

#include "base/quote.h"
#include "fuzz_support.h"

using kelm::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = kelm::fuzz::bytesOf(data, size);
  const std::vector<std::string> args = kelm::fuzz::splitAtNul(input);

  const std::string joined = kelm::joinWindowsArgs(args);
  require(kelm::splitWindowsArgs(joined) == args, "quote, join and split give the arguments back", joined);
  for (const auto& arg : args) {
    require(kelm::splitWindowsArgs(kelm::quoteWindowsArg(arg)) == std::vector<std::string>{arg},
            "one quoted argument stays one argument", arg);
  }
  const std::string program = R"(C:\Program Files\Tivara Kelm\TivaraKelm.exe)";
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  require(kelm::splitWindowsCommandLine("\"" + program + "\" " + joined) == argv,
          "a command line behind the quoted program gives program and arguments", joined);

  if (input.find('\0') == std::string_view::npos && !input.empty()) {
    const std::vector<std::string> split = kelm::splitWindowsCommandLine(input);
    require(!split.empty(), "a line that is not empty names a program", input);
    const std::vector<std::string> rest(split.begin() + 1, split.end());
    require(kelm::splitWindowsArgs(kelm::joinWindowsArgs(rest)) == rest, "split arguments quote back the same", input);
  }
  return 0;
}
