#include "archive/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace kelm {

namespace {

constexpr std::uint16_t kUtf8Names = 1U << 11;
constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
constexpr std::uint16_t kVersionNeeded = 20;  // deflate
constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();

void put16(std::string& out, std::uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// Raw deflate (no zlib header), as ZIP keeps it; empty on a failure of zlib.
std::string deflateRaw(std::string_view bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return status == Z_STREAM_END ? out : std::string();
}

}  // namespace

Result<> ZipWriter::add(std::string_view name, std::string_view bytes, const ZipTime& time) {
  if (name.empty() || name.size() > 0xFFFF) return fail("zip: bad entry name");
  if (count_ == 0xFFFF) return fail("zip: too many entries");
  if (bytes.size() > kLimit) return fail("zip: the archive would pass 4 GiB");
  const std::string packed = bytes.empty() ? std::string() : deflateRaw(bytes);
  const bool deflated = !packed.empty() && packed.size() < bytes.size();
  const std::string_view stored = deflated ? std::string_view(packed) : bytes;
  const std::uint64_t offset = data_.size();
  if (offset + 30 + name.size() + stored.size() > kLimit) return fail("zip: the archive would pass 4 GiB");
  const auto crc = static_cast<std::uint32_t>(
      crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
  const std::uint32_t dosTime = static_cast<std::uint32_t>((time.hour << 11) | (time.minute << 5) | (time.second / 2));
  const std::uint32_t dosDate =
      static_cast<std::uint32_t>(((std::max(time.year, 1980) - 1980) << 9) | (time.month << 5) | time.day);

  // The fields local header and central entry share, from "version needed" to the name's length.
  std::string common;
  put16(common, kVersionNeeded);
  put16(common, kUtf8Names);
  put16(common, deflated ? kDeflated : kStored);
  put16(common, dosTime);
  put16(common, dosDate);
  put32(common, crc);
  put32(common, static_cast<std::uint32_t>(stored.size()));
  put32(common, static_cast<std::uint32_t>(bytes.size()));
  put16(common, static_cast<std::uint32_t>(name.size()));

  put32(data_, 0x04034b50);
  data_ += common;
  put16(data_, 0);  // extra field
  data_ += name;
  data_ += stored;

  put32(directory_, 0x02014b50);
  put16(directory_, kVersionNeeded);  // made by: MS-DOS attributes
  directory_ += common;
  put16(directory_, 0);  // extra field
  put16(directory_, 0);  // comment
  put16(directory_, 0);  // disk
  put16(directory_, 0);  // internal attributes
  put32(directory_, 0);  // external attributes
  put32(directory_, static_cast<std::uint32_t>(offset));
  directory_ += name;
  ++count_;
  return {};
}

Result<std::string> ZipWriter::finish() {
  if (data_.size() + directory_.size() > kLimit) return fail("zip: the archive would pass 4 GiB");
  std::string archive = std::move(data_);
  const auto directoryOffset = static_cast<std::uint32_t>(archive.size());
  archive += directory_;
  put32(archive, 0x06054b50);
  put16(archive, 0);  // this disk
  put16(archive, 0);  // the directory's disk
  put16(archive, count_);
  put16(archive, count_);
  put32(archive, static_cast<std::uint32_t>(directory_.size()));
  put32(archive, directoryOffset);
  put16(archive, 0);  // comment
  data_.clear();
  directory_.clear();
  count_ = 0;
  return archive;
}

}  // namespace kelm
