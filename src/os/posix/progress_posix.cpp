#include "os/progress.h"

#include <string>

#include "os/process.h"

namespace kelm::os {
namespace {

using namespace std::chrono_literals;

// zenity leaves when its input ends (--auto-close); one that lingers is ended.
constexpr auto kCloseWait = 2s;

// zenity reads one line at a time: a number sets the bar, "#" and a text sets the text, in which
// "\n" (backslash, n) starts a new line.
std::string textLine(std::string_view text) {
  std::string line = "#";
  for (char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c != '\r') {
      line += c;
    }
  }
  return line + "\n";
}

class ZenityProgress final : public ProgressWindow {
 public:
  ZenityProgress(Process process, bool sized) : process_(std::move(process)), sized_(sized) {}
  ~ZenityProgress() override {
    process_.closeInput();
    const auto ended = process_.waitFor(kCloseWait);
    if (!ended || !*ended) {
      process_.kill();
      (void)process_.wait();  // only reaped
    }
  }

  void update(int percent, std::string_view text) override {
    // A moving bar takes no number (100 would end it).
    // A window that has gone away is not an error (os/progress.h).
    (void)process_.writeInput((sized_ ? std::to_string(percent) + "\n" : "") + textLine(text));
  }

 private:
  Process process_;
  bool sized_;
};

}  // namespace

std::unique_ptr<ProgressWindow> ProgressWindow::open(std::string_view caption, std::string_view text, bool sized) {
  ProcessSpec spec;
  spec.program = "zenity";
  spec.args = {"--progress", "--title=" + std::string(caption), "--text=" + std::string(text), "--no-cancel",
               "--auto-close"};
  if (!sized) spec.args.push_back("--pulsate");
  // Should we end without closing it, our end of its input closes with us and zenity leaves.
  spec.in = Stdio::pipe();
  auto process = startProcess(spec);
  if (!process) return nullptr;
  return std::make_unique<ZenityProgress>(std::move(*process), sized);
}

}  // namespace kelm::os
