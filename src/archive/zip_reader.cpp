/*
 * Finds a ZIP archive's central directory from the end of the input, turns its headers into a list
 * of entries, and streams the bytes of one entry on request. Opening runs findDirectory, then
 * readCentralHeader once per counted entry over a DirectoryCursor. openEntry locates the data
 * through the local header and builds a State; calls to read then copy or inflate a chunk and pass
 * it through account, until finish compares size and checksum. A stream borrows the archive's
 * ZipInput, so it must not be read after the archive is gone.
 */
#include "archive/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

#include "archive/zip_input.h"

namespace kelm {

namespace {

// Signatures as le32 yields them: the bytes 50 4B 03 04 on disk become 0x04034b50.
constexpr std::uint32_t kLocalHeaderSig = 0x04034b50;
constexpr std::uint32_t kCentralHeaderSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kZip64EndSig = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSig = 0x07064b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;

// Sizes of the fixed parts only; names, extra fields and comments come after them, with their
// lengths stored in the fixed part.
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kZip64LocatorSize = 20;
constexpr std::size_t kZip64EndSize = 56;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kMaxCommentSize = 0xFFFF;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;

// Systems that made the archive ("version made by", high byte) whose external attributes carry
// MS-DOS attributes in the low byte, and those that carry a Unix mode in the high 16 bits.
constexpr std::uint8_t kHostMsDos = 0, kHostHpfs = 6, kHostNtfs = 10, kHostVfat = 14;
constexpr std::uint8_t kHostUnix = 3, kHostDarwin = 19;
constexpr std::uint32_t kDosDirectory = 0x10;
constexpr std::uint32_t kUnixTypeMask = 0170000, kUnixDirectory = 0040000;

constexpr std::size_t kInputChunk = 256 * 1024;
constexpr std::size_t kDirectoryWindow = 64 * 1024;

const char kNotZip[] = "zip: not a valid zip file";
const char kDamagedDirectory[] = "zip: damaged central directory";

// Goes through unsigned char because a plain char of 0x80 or more may be negative and would spill
// into the high byte. The bytes 34 12 give 0x1234 on any host, at any alignment.
std::uint16_t le16(const char* p) {
  auto b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}
std::uint32_t le32(const char* p) {
  return static_cast<std::uint32_t>(le16(p)) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}
std::uint64_t le64(const char* p) {
  return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

// A trailing "/" decides alone; otherwise the attributes are read by the rules of the host in
// madeBy's high byte. For a Unix host, external 0x41ED0000 shifts down to 0x41ED, octal 040755,
// whose type bits are 0040000: a directory. An unlisted host counts as a file.
bool isDirectoryEntry(std::string_view name, std::uint16_t madeBy, std::uint32_t external) {
  if (!name.empty() && name.back() == '/') return true;
  auto host = static_cast<std::uint8_t>(madeBy >> 8);
  switch (host) {
    case kHostMsDos: case kHostHpfs: case kHostNtfs: case kHostVfat:
      return (external & kDosDirectory) != 0;
    case kHostUnix: case kHostDarwin:
      return ((external >> 16) & kUnixTypeMask) == kUnixDirectory;
    default:
      return false;
  }
}

// Where the central directory lies and how many entries it holds.
struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t count = 0;
};

// Reads the Zip64 end record that the locator just before the end record points at.
Result<Directory> readZip64End(ZipInput& in, std::uint64_t locatorAt) {
  char loc[kZip64LocatorSize];
  if (auto r = in.readAt(locatorAt, loc); !r) return fail(kNotZip);
  if (le32(loc + 4) != 0 || le32(loc + 16) > 1) return fail("zip: archives on several disks are not supported");
  std::uint64_t at = le64(loc + 8);
  char rec[kZip64EndSize];
  // The order matters: le32 may look at rec only after readAt has filled it.
  if (at > locatorAt || !in.readAt(at, rec) || le32(rec) != kZip64EndSig) return fail(kNotZip);
  if (le32(rec + 16) != 0 || le32(rec + 20) != 0) return fail("zip: archives on several disks are not supported");
  Directory d{le64(rec + 48), le64(rec + 40), le64(rec + 32)};
  if (d.count != le64(rec + 24)) return fail("zip: archives on several disks are not supported");
  // The directory must end at or before this record. Checking the offset first keeps the
  // subtraction from wrapping, and the result guarantees that offset + size cannot overflow in
  // DirectoryCursor.
  if (d.offset > at || d.size > at - d.offset) return fail(kNotZip);
  return d;
}

// The end-of-central-directory record is at most a comment's length before the end of the file;
// the search goes backwards so that the last record wins over bytes in a comment.
Result<Directory> findDirectory(ZipInput& in) {
  if (in.size() < kEndSize) return fail(kNotZip);
  std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), kEndSize + kMaxCommentSize));
  std::uint64_t tailAt = in.size() - tailSize;
  std::string tail(tailSize, '\0');
  if (auto r = in.readAt(tailAt, tail); !r) return std::unexpected(r.error());
  // Starts where a record without a comment would lie and counts down to 0 without the unsigned
  // index wrapping. For an input of 22 bytes, i begins at 1 and the body runs once, with i = 0.
  for (std::size_t i = tailSize - kEndSize + 1; i-- > 0;) {
    const char* e = tail.data() + i;
    // A signature that turns up by chance is passed over when its comment would run beyond the end
    // of the input. The first candidate that fits is final: if a later check on it fails, the
    // search does not go on to earlier bytes.
    if (le32(e) != kEndSig || kEndSize + le16(e + 20) > tailSize - i) continue;
    std::uint64_t endAt = tailAt + i;
    // A Zip64 locator sits directly before the end record. When its signature is there, the Zip64
    // record supplies all three directory values and the 16- and 32-bit ones here are not used.
    if (endAt >= kZip64LocatorSize) {
      char sig[4];
      if (in.readAt(endAt - kZip64LocatorSize, sig) && le32(sig) == kZip64LocatorSig)
        return readZip64End(in, endAt - kZip64LocatorSize);
    }
    if (le16(e + 4) != 0 || le16(e + 6) != 0 || le16(e + 8) != le16(e + 10))
      return fail("zip: archives on several disks are not supported");
    Directory d{le32(e + 16), le32(e + 12), le16(e + 10)};
    // Same bound as in readZip64End, here against the end record itself.
    if (d.offset > endAt || d.size > endAt - d.offset) return fail(kNotZip);
    return d;
  }
  return fail(kNotZip);
}

// Sequential reads through the central directory with one window that is refilled as it drains.
class DirectoryCursor {
 public:
  // The sum cannot wrap, since both ways of making a Directory have checked it against a position
  // in the input.
  DirectoryCursor(ZipInput& in, const Directory& d) : in_(in), next_(d.offset), end_(d.offset + d.size) {}

  // The next n bytes of the directory; fails past its end.
  Result<const char*> take(std::size_t n) {
    // The pointer returned lies inside window_, so it holds only until the next call, which may
    // erase and resize the string.
    if (window_.size() - pos_ < n) {
      std::size_t kept = window_.size() - pos_;
      std::uint64_t left = end_ - next_;
      if (n - kept > left) return fail(kDamagedDirectory);
      // One refill is enough even when n exceeds the window, as a header's name, extra field and
      // comment together can. With 10 bytes kept, n = 46 and 100000 left, it adds 65536 and the
      // window holds 65546.
      std::size_t add = static_cast<std::size_t>(std::min<std::uint64_t>(left, std::max(kDirectoryWindow, n)));
      window_.erase(0, pos_);
      pos_ = 0;
      window_.resize(kept + add);
      if (auto r = in_.readAt(next_, std::span<char>(window_).subspan(kept)); !r) return std::unexpected(r.error());
      next_ += add;
    }
    const char* p = window_.data() + pos_;
    pos_ += n;
    return p;
  }

 private:
  ZipInput& in_;
  std::uint64_t next_, end_;
  std::string window_;
  std::size_t pos_ = 0;
};

// Replaces the 32-bit fields that are saturated with their values from the Zip64 extra field.
bool applyZip64Extra(std::string_view extra, ZipEntry& e, bool needUncompressed, bool needCompressed,
                     bool needOffset) {
  // Walks the extra fields, each a 2-byte id, a 2-byte size and that many bytes of body. A field
  // that claims more than remains ends the walk.
  while (extra.size() >= 4) {
    std::uint16_t id = le16(extra.data()), size = le16(extra.data() + 2);
    if (size > extra.size() - 4) break;
    std::string_view body = extra.substr(4, size);
    if (id == kZip64ExtraId) {
      // The body holds only the values whose 32-bit fields are saturated, packed in a fixed order.
      // If the offset alone is needed, it is the first 8 bytes, so the calls below must keep the
      // order uncompressed, compressed, offset and skip what is not needed.
      auto next = [&body](std::uint64_t& field) {
        if (body.size() < 8) return false;
        field = le64(body.data());
        body.remove_prefix(8);
        return true;
      };
      return (!needUncompressed || next(e.uncompressedSize)) && (!needCompressed || next(e.compressedSize)) &&
             (!needOffset || next(e.localHeaderOffset));
    }
    extra.remove_prefix(4 + size);
  }
  // Without a Zip64 field the header is acceptable only if nothing was saturated.
  return !needUncompressed && !needCompressed && !needOffset;
}

Result<ZipEntry> readCentralHeader(DirectoryCursor& cursor) {
  auto h = cursor.take(kCentralHeaderSize);
  if (!h) return std::unexpected(h.error());
  const char* p = *h;
  if (le32(p) != kCentralHeaderSig) return fail(kDamagedDirectory);
  std::uint16_t nameSize = le16(p + 28), extraSize = le16(p + 30), commentSize = le16(p + 32);
  ZipEntry e;
  e.flags = le16(p + 8);
  e.method = le16(p + 10);
  e.crc32 = le32(p + 16);
  e.compressedSize = le32(p + 20);
  e.uncompressedSize = le32(p + 24);
  e.localHeaderOffset = le32(p + 42);
  std::uint16_t madeBy = le16(p + 4), disk = le16(p + 34);
  std::uint32_t external = le32(p + 38);
  // Everything needed from the fixed part has been read by now, because this call may invalidate
  // p. The comment is taken too, though unused, so that the cursor lands on the next header.
  auto rest = cursor.take(std::size_t{nameSize} + extraSize + commentSize);
  if (!rest) return std::unexpected(rest.error());
  e.name.assign(*rest, nameSize);
  constexpr std::uint32_t kSaturated = 0xFFFFFFFF;
  if (!applyZip64Extra(std::string_view(*rest + nameSize, extraSize), e, e.uncompressedSize == kSaturated,
                       e.compressedSize == kSaturated, e.localHeaderOffset == kSaturated))
    return fail(kDamagedDirectory);
  if (disk != 0 && disk != 0xFFFF) return fail("zip: archives on several disks are not supported");
  e.isDirectory = isDirectoryEntry(e.name, madeBy, external);
  return e;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

ZipArchive::ZipArchive(std::unique_ptr<ZipInput> input, std::vector<ZipEntry> entries)
    : input_(std::move(input)), entries_(std::move(entries)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::uint64_t ZipArchive::byteSize() const { return input_->size(); }

Result<ZipArchive> ZipArchive::open(std::string_view path) {
  auto input = ZipInput::open(path);
  if (!input) return std::unexpected(input.error());
  return read(std::move(*input));
}

Result<ZipArchive> ZipArchive::openBytes(std::string_view bytes) { return read(ZipInput::inMemory(bytes)); }

Result<ZipArchive> ZipArchive::read(std::unique_ptr<ZipInput> input) {
  auto dir = findDirectory(*input);
  if (!dir) return std::unexpected(dir.error());
  std::vector<ZipEntry> entries;
  // The count comes from the archive, so the reservation is capped by how many minimal headers
  // fit: a directory of 460 bytes reserves at most 10 entries, whatever count it declares.
  entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(dir->count, dir->size / kCentralHeaderSize)));
  DirectoryCursor cursor(*input, *dir);
  // A count too high for the directory ends in a failure from take, and no partial list is
  // returned.
  for (std::uint64_t i = 0; i < dir->count; ++i) {
    auto e = readCentralHeader(cursor);
    if (!e) return std::unexpected(e.error());
    entries.push_back(std::move(*e));
  }
  return ZipArchive(std::move(input), std::move(entries));
}

// ---------------------------------------------------------------------------------------------

struct ZipEntryStream::State {
  // Pairs the z_stream with inflateEnd. Zlib's internal state points back at the z_stream, hence
  // no copies and a fixed heap address. Zero-initialising selects zlib's default allocators and
  // lets inflateEnd run harmlessly if initialisation failed.
  struct Inflater {
    z_stream z{};
    Inflater() = default;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() { inflateEnd(&z); }
  };

  ZipInput* input = nullptr;
  ZipEntry entry;
  std::uint64_t nextIn = 0;     // file offset of the next compressed byte
  std::uint64_t leftIn = 0;     // compressed bytes not yet read from the file
  std::uint64_t produced = 0;   // uncompressed bytes handed out
  uLong crc = crc32_z(0, nullptr, 0);
  std::unique_ptr<Inflater> inflater;  // deflated entries only; z_stream must not move
  std::vector<char> inBuffer;
  // Set when inflate reports the end of its stream; done follows only after finish has accepted
  // the size and checksum.
  bool streamEnded = false;
  bool done = false;
  std::optional<Error> failure;

  // Keeps the error, so that later reads repeat it instead of resuming a broken stream.
  Result<std::size_t> stop(std::string message) {
    failure = Error{std::move(message)};
    return std::unexpected(*failure);
  }

  // The data was fully read: the size and the checksum decide.
  Result<std::size_t> finish() {
    // Reached by the read that has no more bytes to give. Earlier chunks were handed out
    // unverified, so a caller must read until 0 to know that the data is good.
    if (produced != entry.uncompressedSize) return stop("zip: size mismatch: " + entry.name);
    if (crc != entry.crc32) return stop("zip: checksum error: " + entry.name);
    done = true;
    return 0;
  }

  Result<std::size_t> account(std::span<const char> out) {
    // Keeps produced at or below the declared size, so the subtraction cannot wrap. With 10 bytes
    // declared and 8 produced, a chunk of 4 fails here and is never reported to the caller.
    if (out.size() > entry.uncompressedSize - produced) return stop("zip: size mismatch: " + entry.name);
    produced += out.size();
    crc = crc32_z(crc, reinterpret_cast<const Bytef*>(out.data()), out.size());
    return out.size();
  }

  Result<std::size_t> readStored(std::span<char> buffer) {
    auto n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), leftIn));
    // Means that leftIn is 0, since read has already refused an empty buffer.
    if (n == 0) return finish();
    if (auto r = input->readAt(nextIn, buffer.first(n)); !r) return stop(r.error().message);
    nextIn += n;
    leftIn -= n;
    return account(buffer.first(n));
  }

  Result<std::size_t> readDeflated(std::span<char> buffer) {
    z_stream& z = inflater->z;
    auto room = static_cast<uInt>(std::min<std::size_t>(buffer.size(), UINT_MAX));
    z.next_out = reinterpret_cast<Bytef*>(buffer.data());
    z.avail_out = room;
    // Runs until the buffer is full or the stream ends, refilling inBuffer only once inflate has
    // used it up. Input left over stays in z for the next call.
    while (!streamEnded && z.avail_out > 0) {
      if (z.avail_in == 0 && leftIn > 0) {
        auto n = static_cast<std::size_t>(std::min<std::uint64_t>(inBuffer.size(), leftIn));
        if (auto r = input->readAt(nextIn, std::span<char>(inBuffer).first(n)); !r) return stop(r.error().message);
        nextIn += n;
        leftIn -= n;
        z.next_in = reinterpret_cast<Bytef*>(inBuffer.data());
        z.avail_in = static_cast<uInt>(n);
      }
      int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        streamEnded = true;
      } else if (rc == Z_BUF_ERROR && z.avail_in == 0 && leftIn == 0) {
        return stop("zip: compressed data ends early: " + entry.name);
      } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
        return stop("zip: damaged compressed data: " + entry.name + (z.msg != nullptr ? std::string(" (") + z.msg + ")" : ""));
      }
    }
    std::size_t got = room - z.avail_out;
    // The loop ends with a full buffer or an ended stream, so zero bytes here means the stream is
    // over. If the end comes along with output, that output is returned first and the next call
    // finishes.
    if (got == 0) return finish();
    return account(buffer.first(got));
  }
};

ZipEntryStream::ZipEntryStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipEntryStream::ZipEntryStream(ZipEntryStream&&) noexcept = default;
ZipEntryStream& ZipEntryStream::operator=(ZipEntryStream&&) noexcept = default;
ZipEntryStream::~ZipEntryStream() = default;

Result<std::size_t> ZipEntryStream::read(std::span<char> buffer) {
  State& s = *state_;
  if (s.failure) return std::unexpected(*s.failure);
  if (s.done) return 0;
  // An empty buffer would give a count of 0, which the readers above take for the end of the data.
  // The failure sticks like any other.
  if (buffer.empty()) return s.stop("zip: empty read buffer");
  return s.inflater ? s.readDeflated(buffer) : s.readStored(buffer);
}

Result<ZipEntryStream> ZipArchive::openEntry(const ZipEntry& entry) {
  if ((entry.flags & kFlagEncrypted) != 0) return fail("zip: encrypted entries are not supported: " + entry.name);
  if (entry.method != kMethodStored && entry.method != kMethodDeflated)
    return fail("zip: unsupported compression method " + std::to_string(entry.method) + ": " + entry.name);
  // Stored data is copied as it is, so the two sizes must agree.
  if (entry.method == kMethodStored && entry.compressedSize != entry.uncompressedSize)
    return fail("zip: size mismatch: " + entry.name);

  char local[kLocalHeaderSize];
  if (auto r = input_->readAt(entry.localHeaderOffset, local); !r || le32(local) != kLocalHeaderSig)
    return fail("zip: damaged local header: " + entry.name);
  // The name and extra lengths are taken from the local header because they may differ from the
  // central ones. With the header at 0, a 5-byte name and no extra field, the data starts at 35.
  std::uint64_t dataAt = entry.localHeaderOffset + kLocalHeaderSize + le16(local + 26) + le16(local + 28);
  if (dataAt > input_->size() || entry.compressedSize > input_->size() - dataAt)
    return fail("zip: unexpected end of file: " + entry.name);

  auto state = std::make_unique<ZipEntryStream::State>();
  // Points at the heap object that the archive owns, so moving the archive leaves the stream
  // valid, while destroying it does not. The entry itself is copied.
  state->input = input_.get();
  state->entry = entry;
  state->nextIn = dataAt;
  state->leftIn = entry.compressedSize;
  if (entry.method == kMethodDeflated) {
    state->inflater = std::make_unique<ZipEntryStream::State::Inflater>();
    // Negative window bits select raw deflate, the form ZIP stores, without zlib's header and
    // trailing checksum; this is why State computes the CRC itself.
    if (inflateInit2(&state->inflater->z, -MAX_WBITS) != Z_OK) return fail("zip: cannot start inflating");
    state->inBuffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kInputChunk, std::max<std::uint64_t>(entry.compressedSize, 1))));
  }
  return ZipEntryStream(std::move(state));
}

}  // namespace kelm
