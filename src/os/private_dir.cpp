#include "os/private_dir.h"

#include "base/path.h"
#include "os/env.h"
#include "os/file.h"
#include "os/fs.h"
#include "os/random.h"

namespace kelm::os {

namespace {

constexpr std::size_t kRandomBytes = 8;

Result<> writeNew(const std::string& path, std::string_view bytes) {
  auto file = File::createNew(path);
  if (!file) return std::unexpected(file.error());
  if (auto written = file->write(bytes); !written) return written;
  return file->close();
}

}  // namespace

Result<std::string> writeRunScript(std::string_view name, std::string_view script) {
  const auto token = randomHex(kRandomBytes);
  if (!token) return std::unexpected(token.error());
  const std::string_view stem = name.substr(0, name.rfind('.'));
  const std::string folder = joinPath(tempDir(), std::string(stem) + "-" + *token);
  if (auto made = createRunScriptDir(folder); !made) return std::unexpected(made.error());
  const std::string path = joinPath(folder, name);
  if (auto written = writeNew(path, script); !written) {
    (void)removeAll(folder);
    return std::unexpected(written.error());
  }
  return path;
}

}  // namespace kelm::os
