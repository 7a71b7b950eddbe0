// Writing ZIP archives in memory: each file deflated with zlib (or stored when deflating does not
// make it smaller), its CRC-32 zlib's, names in UTF-8 (flag bit 11), a local header before each
// file's data and the central directory at the end. Without Zip64: an archive that would pass
// 4 GiB or 65535 entries is refused. The reader beside it (zip_reader.h) reads what this writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kelm {

// A time stamp in the ZIP's MS-DOS form, local time as the archive's readers show it.
struct ZipTime {
  int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

class ZipWriter {
 public:
  // A file under `name` ("folder/file", forward slashes) with these bytes.
  Result<> add(std::string_view name, std::string_view bytes, const ZipTime& time);
  // The whole archive; the writer is empty again afterwards.
  Result<std::string> finish();

 private:
  std::string data_;       // local headers and file data
  std::string directory_;  // central directory entries
  std::uint32_t count_ = 0;
};

}  // namespace kelm
