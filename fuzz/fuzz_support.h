// What the fuzz targets share: a check that stops the run with its text, the splitting of one input
// into several values, and a private temporary folder per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kelm::fuzz {

// Stops the run (libFuzzer records the input as a crash) when `holds` is false.
inline void require(bool holds, const char* rule, std::string_view detail = {}) {
  if (holds) return;
  std::fprintf(stderr, "rule broken: %s\n%.*s\n", rule, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at every NUL byte: each piece one value (an argument, a field).
inline std::vector<std::string> splitAtNul(std::string_view input) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = input.find('\0', start);
    parts.emplace_back(input.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// Whether this input also takes the slow path through a file (one input in 16, chosen by the bytes
// themselves so that a saved input takes the same path again). The file's reading is a thin layer
// over the parsing every input goes through; sampling it keeps the target at memory speed.
inline bool throughFile(std::string_view input) {
  std::uint32_t hash = 2166136261u;
  for (const char c : input) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  return (hash & 15u) == 0;
}

// A folder of this process under the system's temporary folder, made on first use.
inline const std::filesystem::path& workFolder(const char* name) {
  static const std::filesystem::path work = [name] {
    std::string tmpl = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data()) == nullptr) std::abort();
    return std::filesystem::path(tmpl);
  }();
  return work;
}

}  // namespace kelm::fuzz
