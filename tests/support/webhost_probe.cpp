// Drives the web view host in a real browser for the window tests.
//
//   webhost_probe <url> <data folder> [<only origin> [public | kiosk]]
//
// Creates the window (showing only <only origin> when given; "public": for the public, "kiosk": for
// the public and handing no link outside), binds the page functions below,
// opens <url> and runs the loop. Writes one JSON object per line to standard output: "created",
// "request" (origin, id, name, args, and whether it carried the secret the page functions were
// bound with), "log" (a line the host logged), "report" (what the page saw), "page-done", "task" (a dispatched task
// ran: its number and whether it ran on the window thread) and "ended" when the loop has returned. Reads commands from
// standard input: "dispatch N" queues N numbered tasks from the reader thread, "quit" queues terminate(). Exit status:
// 0 after the loop, 2 when the host gives no window.
//
// Page functions: echo(...) answers with its argument array; fail(x) rejects with x; hold() is kept
// unanswered; release() answers every held call with "answer for <id> (held <n>)", oldest first
// (n = 0), then itself
// with null; report(x) logs x; done() tells the test the page has finished.
#include <cstdio>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "webhost/host.h"

namespace {

using nlohmann::json;
using kelm::webhost::Host;

std::mutex outputMutex;

void emit(const json& event) {
  std::lock_guard lock(outputMutex);
  std::cout << event.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
}

json result(json value) { return json{{"result", std::move(value)}}; }

constexpr const char* kSecret = "probe-secret";

}  // namespace

int main(int argc, char** argv) {
  const std::string face = argc == 5 ? argv[4] : "";
  if (argc < 3 || argc > 5 || (argc == 5 && face != "public" && face != "kiosk")) {
    std::fprintf(stderr, "usage: webhost_probe <url> <data folder> [<only origin> [public | kiosk]]\n");
    return 64;
  }
  kelm::webhost::initWindowThread();
  const auto [screenWidth, screenHeight] = kelm::webhost::screenSize();
  auto host = Host::create({.title = "Tivara Kelm — Δοκιμή",
                            .width = screenWidth,
                            .height = screenHeight,
                            .dataDir = argv[2],
                            .onlyOrigin = argc >= 4 ? argv[3] : "",
                            .forPublic = !face.empty(),
                            .linksOutside = face != "kiosk",
                            .log = [](std::string_view line) {
                              emit({{"event", "log"}, {"text", line}});
                            }});
  if (!host) {
    emit({{"event", "no-window"}});
    return 2;
  }
  const auto windowThread = std::this_thread::get_id();
  std::vector<std::string> held;

  // Answers travel like the launcher's bridge sends them: through dispatch, after the request.
  auto answer = [&](std::string id, json value) {
    host->dispatch([&, id, text = value.dump()] { host->resolve(id, text); });
  };
  host->setMessageHandler([&](std::string_view origin, std::string_view text) {
    const json request = json::parse(text, nullptr, false);
    if (request.is_discarded()) {
      emit({{"event", "unreadable"}, {"text", std::string(text)}});
      return;
    }
    const std::string id = request.value("id", "");
    const std::string name = request.value("name", "");
    const json args = request.value("args", json::array());
    emit({{"event", "request"},
          {"origin", std::string(origin)},
          {"id", id},
          {"name", name},
          {"args", args},
          {"secret", request.value("secret", "") == kSecret},
          {"onWindowThread", std::this_thread::get_id() == windowThread}});
    if (name == "echo") {
      answer(id, result(args));
    } else if (name == "fail") {
      answer(id, json{{"error", args.empty() ? json() : args[0]}});
    } else if (name == "hold") {
      held.push_back(id);
    } else if (name == "release") {
      for (std::size_t i = 0; i < held.size(); ++i) {
        answer(held[i], result("answer for " + held[i] + " (held " + std::to_string(i) + ")"));
      }
      held.clear();
      answer(id, result(nullptr));
    } else if (name == "report") {
      emit({{"event", "report"}, {"data", args.empty() ? json() : args[0]}});
      answer(id, result(nullptr));
    } else if (name == "done") {
      emit({{"event", "page-done"}});
      answer(id, result(nullptr));
    }
  });
  for (const char* name : {"echo", "fail", "hold", "release", "report", "done"}) {
    host->addBinding(name, kSecret);
  }
  host->navigate(argv[1]);
  emit({{"event", "created"}, {"handle", host->nativeHandle()}, {"screen", {screenWidth, screenHeight}}});
  host->showMaximized();

  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.rfind("dispatch ", 0) == 0) {
        const int count = std::stoi(line.substr(9));
        for (int i = 0; i < count; ++i) {
          host->dispatch([i, windowThread] {
            emit({{"event", "task"}, {"seq", i}, {"onWindowThread", std::this_thread::get_id() == windowThread}});
          });
        }
      } else if (line == "quit") {
        host->dispatch([&] { host->terminate(); });
      }
    }
  });
  reader.detach();  // blocked on standard input; ends with the process

  host->run();
  emit({{"event", "ended"}});
  host->destroy();
  std::fflush(stdout);
  std::_Exit(0);
}
