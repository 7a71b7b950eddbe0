// Reading ZIP archives through their central directory: the end-of-central-directory record (with
// its Zip64 form), the entries in central-directory order, and the data of stored and deflated
// entries as a stream that checks CRC-32 and the declared size while it is read. Inflate and CRC-32
// are zlib's. Failures are values whose texts begin with "zip: "; bad input never reads outside the
// file and never allocates more than the file itself could describe.
//
// An archive owns its open file; an entry stream borrows it and must not outlive it. Neither is
// shared between threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kelm {

struct ZipEntry {
  std::string name;  // as stored
  bool isDirectory = false;
  std::uint16_t method = 0;
  std::uint16_t flags = 0;
  std::uint32_t crc32 = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t uncompressedSize = 0;
  std::uint64_t localHeaderOffset = 0;
};

class ZipInput;
class ZipEntryStream;

class ZipArchive {
 public:
  // Fails for a missing or unreadable file, a file that is not a ZIP archive, a damaged central
  // directory and archives split over several disks.
  static Result<ZipArchive> open(std::string_view path);
  // The same for an archive in memory; the bytes are borrowed and must outlive the archive.
  static Result<ZipArchive> openBytes(std::string_view bytes);

  ZipArchive(ZipArchive&&) noexcept;
  ZipArchive& operator=(ZipArchive&&) noexcept;
  ~ZipArchive();

  const std::vector<ZipEntry>& entries() const { return entries_; }

  // The size of the whole archive in bytes.
  std::uint64_t byteSize() const;

  // The entry's data, uncompressed. Fails at once for encrypted entries and compression methods
  // other than stored (0) and deflated (8), and for a damaged local header.
  Result<ZipEntryStream> openEntry(const ZipEntry& entry);

 private:
  ZipArchive(std::unique_ptr<ZipInput> input, std::vector<ZipEntry> entries);
  static Result<ZipArchive> read(std::unique_ptr<ZipInput> input);

  std::unique_ptr<ZipInput> input_;
  std::vector<ZipEntry> entries_;
};

class ZipEntryStream {
 public:
  ZipEntryStream(ZipEntryStream&&) noexcept;
  ZipEntryStream& operator=(ZipEntryStream&&) noexcept;
  ~ZipEntryStream();

  // Fills up to buffer.size() bytes and returns how many; 0 means the end, returned only after the
  // CRC-32 and the size of everything read matched the entry's declared values. Any mismatch, damaged
  // compressed data or a truncated file is a failure; after a failure the stream is done.
  Result<std::size_t> read(std::span<char> buffer);

 private:
  friend class ZipArchive;
  struct State;
  explicit ZipEntryStream(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace kelm
