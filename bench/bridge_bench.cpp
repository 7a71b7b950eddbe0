// Page-to-host round trips through our web view host and the launcher's bridge, for
// bench/run-bridge.sh.
//   bridge_bench <url> <profile folder>
// Opens <url> (bench/bridge_page.html, served from the application's origin, the only one the bridge
// serves) and serves two page functions the way the launcher serves its own: echo(x) answers x at
// once; report(text) prints the text and ends the run. Exit status 0 after a report, 2 without a window.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "launcher/main_window.h"
#include "webhost/bridge.h"
#include "webhost/host.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bridge_bench <url> <profile folder>\n");
    return 64;
  }
  kelm::webhost::initWindowThread();
  const std::shared_ptr<kelm::webhost::Host> host =
      kelm::webhost::Host::create({.title = "bridge bench", .width = 800, .height = 600, .dataDir = argv[2]});
  if (!host) return 2;

  auto bridge = std::make_shared<kelm::webhost::Bridge>();
  bridge->bind("echo", {1, [](const std::vector<std::string>& args) {
                          return kelm::webhost::Outcome{nlohmann::json(args[0]), std::nullopt};
                        }});
  bridge->bind("report", {1, [&host](const std::vector<std::string>& args) {
                            std::printf("%s\n", args[0].c_str());
                            host->terminate();
                            return kelm::webhost::Outcome{};
                          }});
  kelm::serveBridge(*host, bridge);
  for (const std::string& name : bridge->names()) host->addBinding(name, bridge->secret());
  host->navigate(argv[1]);
  host->run();
  std::fflush(stdout);
  std::_Exit(0);  // the web processes end with their pipes; no teardown to time
}
