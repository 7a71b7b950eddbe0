// Runs one transfer operation, for timing against other tools by bench/run-transfer.sh.
//   transfer_bench sha FILE          prints the file's SHA-256
//   transfer_bench download URL DEST downloads; prints how far the peak resident set grew (kB)
//   transfer_bench progress URL DEST the same download feeding a progress window (zenity on PATH)
// The download first fetches WARMUP_URL (the second argument's origin + "/ok") so that the
// growth counts the streaming only, not the client's one-time set-up.
#include <cstdio>
#include <fstream>
#include <string>

#include "launcher/download_window.h"
#include "launcher/transfer.h"

namespace {

// The peak resident set size of this process in kB (Linux).
long peakRssKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

int fail(const kelm::Error& e) {
  std::fprintf(stderr, "%s\n", e.message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "sha" && argc == 3) {
    auto digest = kelm::fileSHA(argv[2]);
    if (!digest) return fail(digest.error());
    std::printf("%s\n", digest->c_str());
    return 0;
  }
  if ((mode == "download" || mode == "progress") && argc == 4) {
    std::string url = argv[2];
    std::string origin = url.substr(0, url.find('/', url.find("//") + 2));
    long start = peakRssKb();
    if (auto r = kelm::download(origin + "/ok", std::string(argv[3]) + ".warmup"); !r) return fail(r.error());
    long warm = peakRssKb();
    kelm::DownloadWindow window("Κατεβαίνει η PHP…");
    const kelm::DownloadProgress progress = mode == "progress" ? window.reporter() : kelm::DownloadProgress{};
    if (auto r = kelm::download(url, argv[3], {}, progress); !r) return fail(r.error());
    long end = peakRssKb();
    std::printf("peak RSS growth: %ld kB while streaming (%ld kB with the client's set-up)\n", end - warm, end - start);
    std::remove((std::string(argv[3]) + ".warmup").c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: transfer_bench sha FILE | transfer_bench download|progress URL DEST\n");
  return 2;
}
