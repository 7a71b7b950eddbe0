// A stand-in for every outside program the system starts (zenity, powershell, cmd.exe, icacls,
// rundll32, taskkill, pkexec, php.exe …): tests copy or link it under that program's name.
//
// Every run first appends one JSON line to the file named by KELM_FAKE_LOG (if set), with one write:
//   {"name": file name of argv[0] without ".exe", "argv": [arguments after the program name],
//    "cwd": working folder, "env": {each variable listed in KELM_FAKE_ENV (comma separated): value or
//    null}, "stdin": all of standard input (only when the scenario has "read_stdin": true)}
//
// Then it acts out the scenario in $KELM_FAKE_SCENARIOS/<name>.json, if that file exists. Its keys:
//   "read_stdin": true         read standard input to its end before logging, and log it
//   action keys, done in this order:
//     "stdout": text, "stdout_hex": bytes in hex, "stderr": text
//     "write_file": {"path", "content" | "content_hex"}, or an array of them (created or truncated)
//     "copy_file": {"from", "to"}, or an array of them (e.g. keep a script the program was given)
//     "listen": {"port", "after_ms"}   serve a minimal HTTP 200 on 127.0.0.1:port from a background
//                                      thread; the program then stays alive until it is killed
//     "sleep_ms": n
//     "exec": true   run the arguments as a program (first argument: name or path) with null
//                    standard streams and end with its exit status (pkexec's way)
//   "steps": [ {action keys}, … ]   more actions, run one object after the other after the top level
//   "exit": n                       exit status (default 0)
//   "exits": [n, …]                 one status per run, counted in <name>.runs beside the scenario;
//                                   the last one repeats
// Texts in "path", "from", "to", "content", "stdout" and "stderr" may hold ${ARG:i} (argument i, from 0),
// ${ARG_AFTER:flag} (the argument after the first argument equal to flag) and ${ENV:NAME}; each
// becomes "" when absent.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake_io.h"
#include "os/env.h"
#include "os/fs.h"
#include "os/process.h"
#include "os/self.h"

namespace {

using nlohmann::json;
namespace os = kelm::os;

struct Run {
  std::string name;
  std::vector<std::string> args;
  std::string scenarioDir;
  bool listening = false;
};

std::string programName(std::string_view argv0) {
  const std::size_t slash = argv0.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1));
  if (name.size() > 4) {
    std::string suffix = name.substr(name.size() - 4);
    for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (suffix == ".exe") name.resize(name.size() - 4);
  }
  return name;
}

std::string lookup(const Run& run, std::string_view kind, std::string_view key) {
  if (kind == "ENV") return os::envOr(key);
  if (kind == "ARG") {
    const std::size_t i = std::stoul(std::string(key));
    return i < run.args.size() ? run.args[i] : "";
  }
  if (kind == "ARG_AFTER") {
    for (std::size_t i = 0; i + 1 < run.args.size(); ++i)
      if (run.args[i] == key) return run.args[i + 1];
  }
  return "";
}

std::string expand(const Run& run, const std::string& text) {
  std::string out;
  std::size_t i = 0;
  for (;;) {
    const std::size_t open = text.find("${", i);
    const std::size_t colon = text.find(':', open);
    const std::size_t close = text.find('}', colon);
    if (open == std::string::npos || colon == std::string::npos || close == std::string::npos) break;
    out += text.substr(i, open - i);
    out += lookup(run, std::string_view(text).substr(open + 2, colon - open - 2),
                  std::string_view(text).substr(colon + 1, close - colon - 1));
    i = close + 1;
  }
  return out + text.substr(i);
}

std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string content(const Run& run, const json& spec) {
  if (spec.contains("content_hex")) return fromHex(spec["content_hex"].get<std::string>());
  return expand(run, spec.value("content", ""));
}

void write(std::FILE* stream, const std::string& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

// One object or an array of them.
template <class F>
void forEach(const json& value, F f) {
  if (value.is_array()) {
    for (const auto& item : value) f(item);
  } else {
    f(value);
  }
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void act(Run& run, const json& step) {
  if (step.contains("stdout")) write(stdout, expand(run, step["stdout"].get<std::string>()));
  if (step.contains("stdout_hex")) write(stdout, fromHex(step["stdout_hex"].get<std::string>()));
  if (step.contains("stderr")) write(stderr, expand(run, step["stderr"].get<std::string>()));
  if (step.contains("write_file")) {
    forEach(step["write_file"], [&](const json& spec) {
      const std::string path = expand(run, spec.value("path", ""));
      if (!path.empty()) (void)os::writeFile(path, content(run, spec));
    });
  }
  if (step.contains("copy_file")) {
    forEach(step["copy_file"], [&](const json& spec) {
      const auto bytes = os::readFile(expand(run, spec.value("from", "")));
      const std::string to = expand(run, spec.value("to", ""));
      if (bytes && !to.empty()) (void)os::writeFile(to, *bytes);
    });
  }
  if (step.contains("listen")) {
    const int port = step["listen"].value("port", 0);
    const int afterMs = step["listen"].value("after_ms", 0);
    std::thread([port, afterMs] {
      sleepMs(afterMs);
      kelm::fake::serveHttp(port);
    }).detach();
    run.listening = true;
  }
  if (step.contains("sleep_ms")) sleepMs(step["sleep_ms"].get<int>());
  if (step.value("exec", false)) {
    if (run.args.empty()) std::exit(127);
    os::ProcessSpec spec;
    spec.program = run.args.front();
    spec.args.assign(run.args.begin() + 1, run.args.end());
    auto process = os::startProcess(spec);
    const auto status = process ? process->wait() : kelm::Result<int>(127);
    std::exit(status ? *status : 127);
  }
}

int exitStatus(const Run& run, const json& scenario) {
  if (!scenario.contains("exits")) return scenario.value("exit", 0);
  const json& exits = scenario["exits"];
  if (exits.empty()) return 0;
  const std::string counter = run.scenarioDir + "/" + run.name + ".runs";
  const auto text = os::readFile(counter);
  const std::size_t runs = text && !text->empty() ? std::stoul(*text) : 0;
  (void)os::writeFile(counter, std::to_string(runs + 1));
  return exits[std::min(runs, exits.size() - 1)].get<int>();
}

std::string readStdin() {
  std::string bytes;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, n);
  return bytes;
}

void logRun(const Run& run, const std::optional<std::string>& input) {
  const std::string log = os::envOr("KELM_FAKE_LOG");
  if (log.empty()) return;
  json env = json::object();
  const std::string names = os::envOr("KELM_FAKE_ENV");
  for (std::size_t start = 0; start < names.size();) {
    const std::size_t end = std::min(names.find(',', start), names.size());
    const std::string name = names.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    const auto value = os::getEnv(name);
    env[name] = value ? json(*value) : json(nullptr);
  }
  json line = {{"name", run.name}, {"argv", run.args}, {"cwd", os::utf8Path(std::filesystem::current_path())}, {"env", env}};
  if (input) line["stdin"] = *input;
  (void)os::appendFile(log, line.dump(-1, ' ', false, json::error_handler_t::replace) + "\n");
}

}  // namespace

int main(int argc, char** argv) {
  kelm::fake::useBinaryStdio();
  Run run;
  run.name = programName(argc > 0 ? argv[0] : "fake");
  run.args = os::commandLineArgs(argc, argv);
  run.scenarioDir = os::envOr("KELM_FAKE_SCENARIOS");

  json scenario = json::object();
  if (!run.scenarioDir.empty()) {
    if (const auto text = os::readFile(run.scenarioDir + "/" + run.name + ".json")) {
      scenario = json::parse(*text, nullptr, false);
      if (scenario.is_discarded()) {
        std::fprintf(stderr, "fake: %s.json is not JSON\n", run.name.c_str());
        return 125;
      }
    }
  }

  std::optional<std::string> input;
  if (scenario.value("read_stdin", false)) input = readStdin();
  logRun(run, input);

  try {
    act(run, scenario);
    if (scenario.contains("steps"))
      for (const auto& step : scenario["steps"]) act(run, step);
    if (run.listening)
      for (;;) sleepMs(1000);
    return exitStatus(run, scenario);
  } catch (const json::exception& e) {
    std::fprintf(stderr, "fake: scenario %s: %s\n", run.name.c_str(), e.what());
    return 125;
  }
}
