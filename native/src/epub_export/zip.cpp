/*
 * Writes and reads ZIP archives held wholly in memory. A Writer appends to the caller's buffer:
 * each entry goes out at once as a local header and its data, while a Central record is kept for
 * finish(), which writes the directory and the end records; until then a Reader can't open the
 * result. A Reader works from the end: its constructor finds the end record and parses the
 * directory, raw() then locates an entry's stored bytes, and read() unpacks and checks them. The
 * Reader and its raw entries are views, so the archive's bytes must outlive them. Failures are
 * thrown as ZipError.
 */
#include "epub_export/zip.hpp"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

#include "common/typed_json.hpp"

namespace kestrelon::zip {

namespace {

constexpr std::uint32_t kLocalSig = 0x04034b50;
constexpr std::uint32_t kCentralSig = 0x02014b50;
constexpr std::uint32_t kEndSig = 0x06054b50;
constexpr std::uint32_t kEnd64Sig = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSig = 0x07064b50;
constexpr std::uint16_t kZip64Tag = 0x0001;
constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagUtf8 = 0x0800;
constexpr std::uint16_t kHostUnix = 3;
// The fixed part of each record, before its name, extra field and comment; the patching and bounds
// checks below count from these sizes.
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kEndSize = 22;

// The text put before the detail in what(). Plain has none, so its detail is the whole message,
// and for UnsupportedMethod the detail is the method's number.
std::string kind_prefix(ZipError::Kind kind) {
  switch (kind) {
    case ZipError::Kind::InvalidArchive:
      return "invalid Zip archive: ";
    case ZipError::Kind::UnsupportedArchive:
      return "unsupported Zip archive: ";
    case ZipError::Kind::Io:
      return "i/o error: ";
    case ZipError::Kind::UnsupportedMethod:
      return "compression method not supported: ";
    case ZipError::Kind::Plain:
      break;
  }
  return "";
}

[[noreturn]] void invalid(std::string detail) { throw ZipError(ZipError::Kind::InvalidArchive, std::move(detail)); }

// The put functions write the low byte first whatever the machine's own byte order, as the ZIP
// format wants.
void put16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put64(Bytes& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites bytes already in the buffer and does not grow it, so the whole field must have been
// written before.
void set32(Bytes& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void set64(Bytes& out, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// All ones in a 32-bit field tell the reader to take the value from the ZIP64 data instead, so
// clamping must go together with writing the full value there.
std::uint32_t clamp32(std::uint64_t v) { return v > kMax32 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v); }

bool is_ascii(std::string_view s) {
  // Where char is signed, a byte of 0x80 or more is negative and would pass the comparison without
  // the cast.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Raw Deflate of `data`, appended to `out`.
void deflate_into(Bytes& out, std::span<const std::uint8_t> data, int level) {
  z_stream zs{};
  // The negative window size asks for bare Deflate data, without the zlib header and trailer,
  // which ZIP entries do not have.
  if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw ZipError(ZipError::Kind::Io, "could not start the compressor");
  const std::size_t start = out.size();
  // Room for the whole entry as a rule, and more only as this entry's own
  // output grows: growing by a share of everything written before made a
  // container of many small entries cost the square of their number.
  const std::size_t bound = deflateBound(&zs, static_cast<uLong>(std::min<std::size_t>(data.size(), kMax32))) + 64;
  // With at least 1024 bytes the check at the top of the loop finds room enough, so a short entry
  // is compressed without a second resize.
  out.resize(start + std::max<std::size_t>(bound, 1024));
  std::size_t in_at = 0, out_at = start;
  int rc = Z_OK;
  do {
    const std::size_t in_left = data.size() - in_at;
    zs.next_in = const_cast<Bytef*>(data.data() + in_at);
    // zlib counts in 32 bits, so input and output are offered in pieces of at most 1 GiB.
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(in_left, 1u << 30));
    // The step is a quarter of this entry's own output, but at least 64 KiB. Resizing can move the
    // buffer, so the output pointer is taken afresh after it.
    if (out.size() - out_at < 1024) out.resize(out.size() + std::max<std::size_t>((out.size() - start) / 4, 1 << 16));
    zs.next_out = out.data() + out_at;
    zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - out_at, 1u << 30));
    const uInt given_in = zs.avail_in, given_out = zs.avail_out;
    // The stream may be ended only when all remaining input has been offered. Since the rest just
    // shrinks, this stays true once reached, as zlib needs after the first Z_FINISH.
    const bool last = in_left == given_in;
    rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
    in_at += given_in - zs.avail_in;
    out_at += given_out - zs.avail_out;
    // A lack of output room is no failure: the loop goes round and grows the buffer. A stream
    // error would never reach the end, so it must leave the loop.
    if (rc == Z_STREAM_ERROR) break;
  } while (rc != Z_STREAM_END);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw ZipError(ZipError::Kind::Io, "compression failed");
  // Cuts off the unused room, so that the next record follows the data directly and the caller can
  // get the compressed size from the buffer's length.
  out.resize(out_at);
}

// Reads little-endian fields from a position that moves along. The read methods check no bounds:
// callers must call has() first or know the bytes are there.
struct Cursor {
  std::span<const std::uint8_t> data;
  std::size_t at;
  // Compares by subtraction because adding a large `n` to the position could wrap around and seem
  // to fit.
  bool has(std::size_t n) const { return at <= data.size() && data.size() - at >= n; }
  std::uint16_t u16() {
    std::uint16_t v = static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
    at += 2;
    return v;
  }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data[at + i]) << (8 * i);
    at += 4;
    return v;
  }
  std::uint64_t u64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(data[at + i]) << (8 * i);
    at += 8;
    return v;
  }
};

// The month must be 1 to 12, as it indexes the table. Years divisible by 100 are leap years only
// when 400 divides them too: 2000 has a 29 February, 2100 has not.
int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

// The base class is built first, so the message copies the detail before it is moved into the
// member.
ZipError::ZipError(Kind kind, std::string detail)
    : std::runtime_error(kind_prefix(kind) + detail), kind_(kind), detail_(std::move(detail)) {}

std::string ZipError::debug() const {
  const char* name = "Io";
  switch (kind_) {
    case Kind::InvalidArchive:
      name = "InvalidArchive";
      break;
    case Kind::UnsupportedArchive:
      name = "UnsupportedArchive";
      break;
    case Kind::UnsupportedMethod:
      name = "UnsupportedCompressionMethod";
      break;
    // Plain has no name of its own here and is shown as Io.
    case Kind::Io:
    case Kind::Plain:
      break;
  }
  return std::string(name) + "(" + json::quote_string(detail_) + ")";
}

std::uint32_t crc32(std::span<const std::uint8_t> data) {
  // crc32_z takes a size_t length, so data past 4 GiB needs no splitting. Empty data gives 0.
  return static_cast<std::uint32_t>(crc32_z(0, data.data(), data.size()));
}

// ---- Entry names ------------------------------------------------------------

std::string printable_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0) {
      out += "\\0";
    } else if (b < 0x20 || b == 0x7F) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u{";
      if (b >= 0x10) out += kHex[b >> 4];
      out += kHex[b & 0xF];
      out += '}';
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<std::string> unsafe_name(std::string_view name) {
  // Tested first because front() below needs at least one character. The returned text lacks the
  // kind's prefix, which the thrown error adds.
  if (name.empty()) return "Empty filename";
  const char* why = nullptr;
  if (name.find('\0') != std::string_view::npos) {
    why = "it has a NUL character";
  } else if (name.find('\\') != std::string_view::npos) {
    why = "it has a backslash";
  } else if (name.front() == '/') {
    why = "it is absolute";
  } else {
    // The loop also runs with the start at the very end, so the last segment is looked at like the
    // others. For `word/..` the segments are 0 to 4 and 5 to 7, and the second is refused.
    for (std::size_t start = 0; start <= name.size();) {
      const std::size_t end = std::min(name.find('/', start), name.size());
      if (name.substr(start, end - start) == "..") {
        why = "it has a `..` segment";
        break;
      }
      start = end + 1;
    }
  }
  if (!why) return std::nullopt;
  return "Unsafe filename: " + printable_name(name) + " (" + why + ")";
}

// ---- DOS times --------------------------------------------------------------

DosTime DosTime::from_utc(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  const int year = tm.tm_year + 1900;
  // The year has seven bits counted from 1980, so it ends at 2107. A year outside that range gives
  // the default stamp rather than wrapping to a wrong date.
  if (year < 1980 || year > 2107) return DosTime{};
  DosTime d;
  // For 1 February 2025 this is 45 << 9, 2 << 5 and 1, together 0x5A41.
  d.date = static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  // Seconds are kept in steps of two, so 31 comes back as 30. A leap second of 60 is lowered to
  // 59, since step 30 would fail valid().
  d.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (std::min(tm.tm_sec, 59) / 2));
  return d;
}

DosTime DosTime::now_utc() {
  using namespace std::chrono;
  return from_utc(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

bool DosTime::valid() const {
  const int year = 1980 + (date >> 9), month = (date >> 5) & 0xF, day = date & 0x1F;
  const int hour = time >> 11, minute = (time >> 5) & 0x3F, second2 = time & 0x1F;
  // The month is tested before days_in_month() uses it as an index. A date word of 0 has month 0
  // and is refused here.
  return month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month) && hour <= 23 && minute <= 59 &&
         second2 <= 29;
}

// ---- Writer -----------------------------------------------------------------

Writer::Writer(Bytes& out) : out_(out), base_(out.size()) {}

void Writer::claim_name(std::string_view name) {
  // The directory is already written by then, so a later entry would be missing from it.
  if (finished_) throw ZipError(ZipError::Kind::Io, "the archive is already finished");
  if (auto why = unsafe_name(name)) invalid(std::move(*why));
  // The name is taken from this point on, so callers make their other checks first; otherwise a
  // refused entry would block a later one of the same name.
  if (!names_.emplace(name).second) invalid("Duplicate filename: " + std::string(name));
}

// Returns where the header starts, for patching. In the ZIP64 form both 32-bit sizes are all ones
// and the true ones stand in a 20-byte extra field. Otherwise the callers have made sure that the
// sizes fit.
std::size_t Writer::write_local_header(const Central& c, bool zip64) {
  const std::size_t at = out_.size();
  put32(out_, kLocalSig);
  put16(out_, c.version);
  put16(out_, c.flags);
  put16(out_, c.method);
  put16(out_, c.time.time);
  put16(out_, c.time.date);
  put32(out_, c.crc);
  put32(out_, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(c.csize));
  put32(out_, zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(c.usize));
  put16(out_, static_cast<std::uint16_t>(c.name.size()));
  put16(out_, zip64 ? 20 : 0);
  out_.insert(out_.end(), c.name.begin(), c.name.end());
  if (zip64) {
    put16(out_, kZip64Tag);
    put16(out_, 16);
    // The format fixes this order: uncompressed size first, the reverse of the plain fields above.
    put64(out_, c.usize);
    put64(out_, c.csize);
  }
  return at;
}

// Fills in what was unknown when the header was written. `zip64` must be the value the header was
// written with, because it decides where the sizes stand: with an 8-byte name they are at 30 + 8 +
// 4 = 42 and at 50.
void Writer::patch_local_sizes(std::size_t at, const Central& c, bool zip64) {
  set32(out_, at + 14, c.crc);
  if (zip64) {
    const std::size_t extra = at + kLocalHeaderSize + c.name.size() + 4;
    set64(out_, extra, c.usize);
    set64(out_, extra + 8, c.csize);
  } else {
    set32(out_, at + 18, static_cast<std::uint32_t>(c.csize));
    set32(out_, at + 22, static_cast<std::uint32_t>(c.usize));
  }
}

void Writer::add(std::string_view name, std::string_view text, const EntryOptions& options) {
  add(name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), options);
}

void Writer::add(std::string_view name, std::span<const std::uint8_t> data, const EntryOptions& options) {
  // The header's name length has 16 bits. This and the next two checks come before the name is
  // claimed, so a refusal leaves the writer as it was.
  if (name.size() > 0xFFFF) invalid("File name too long");
  if (data.size() > kMax32 && !options.large_file)
    throw ZipError(ZipError::Kind::Plain, "Large file option has not been set");
  if (options.method != kMethodStored && options.method != kMethodDeflate)
    throw ZipError(ZipError::Kind::UnsupportedMethod, std::to_string(options.method));
  claim_name(name);
  // Decided by the uncompressed size, since the header's length depends on it and the compressed
  // size is not known yet.
  const bool zip64 = data.size() > kMax32;
  // The version needed is 10 for stored data, 20 for Deflate and 45 for ZIP64. The compressed size
  // starts at 0 and is set after the data is written. The offset counts from where this archive
  // began in the buffer, so bytes the caller had there before don't shift it. The mode always says
  // regular file.
  Central c{std::string(name),
            static_cast<std::uint16_t>(is_ascii(name) ? 0 : kFlagUtf8),
            options.method,
            static_cast<std::uint16_t>(zip64                              ? 45
                                       : options.method == kMethodDeflate ? 20
                                                                          : 10),
            options.time,
            crc32(data),
            0,
            data.size(),
            out_.size() - base_,
            0100000u | (options.unix_mode & 07777u)};
  const std::size_t header = write_local_header(c, zip64);
  const std::size_t body = out_.size();
  if (options.method == kMethodStored)
    out_.insert(out_.end(), data.begin(), data.end());
  else
    deflate_into(out_, data, options.level);
  c.csize = out_.size() - body;
  // Deflate can make data slightly longer, so input just under the limit may end above it, where
  // the plain header has no room for the size. The buffer is cut back and the name released, as if
  // the entry had never been added.
  if (!zip64 && c.csize > kMax32) {
    out_.resize(header);
    names_.erase(c.name);
    throw ZipError(ZipError::Kind::Plain, "Large file option has not been set");
  }
  patch_local_sizes(header, c, zip64);
  // Recorded last, so the directory lists no entry whose data failed to be written.
  entries_.push_back(std::move(c));
}

void Writer::add_raw(const RawEntry& entry) {
  if (entry.name.size() > 0xFFFF) invalid("File name too long");
  // The data is appended as it stands, so a wrong size would make a reader take too few bytes or
  // run into the next record. The checksum and the uncompressed size are passed on without a
  // check.
  if (entry.data.size() != entry.compressed_size) invalid("compressed size does not match the data");
  claim_name(entry.name);
  const bool zip64 = entry.compressed_size > kMax32 || entry.uncompressed_size > kMax32;
  // Unlike add(), this keeps just the nine permission bits of the mode, and an impossible time is
  // replaced by the default one.
  Central c{entry.name,
            static_cast<std::uint16_t>(is_ascii(entry.name) ? 0 : kFlagUtf8),
            entry.method,
            static_cast<std::uint16_t>(zip64                           ? 45
                                       : entry.method == kMethodStored ? 10
                                                                       : 20),
            entry.time.valid() ? entry.time : DosTime{},
            entry.crc32,
            entry.compressed_size,
            entry.uncompressed_size,
            out_.size() - base_,
            0100000u | (entry.unix_mode & 0777u)};
  // All sizes are known beforehand, so this header needs no patching.
  write_local_header(c, zip64);
  out_.insert(out_.end(), entry.data.begin(), entry.data.end());
  entries_.push_back(std::move(c));
}

void Writer::finish() {
  // A second call does nothing, so the directory can't be written twice.
  if (finished_) return;
  finished_ = true;
  const std::uint64_t cd_start = out_.size() - base_;
  for (const Central& c : entries_) {
    // The directory's ZIP64 field holds just the values that don't fit, in this fixed order. An
    // entry of 5 GiB packed into 4 bytes near the start gets 8 bytes here and a field of 12, while
    // its local header has both sizes and 20.
    Bytes extra;
    if (c.usize > kMax32) put64(extra, c.usize);
    if (c.csize > kMax32) put64(extra, c.csize);
    if (c.offset > kMax32) put64(extra, c.offset);
    const bool zip64 = !extra.empty();
    put32(out_, kCentralSig);
    // The high byte names the host system. Saying Unix is what makes readers take the upper half
    // of the external attributes, written below, as a file mode.
    put16(out_, static_cast<std::uint16_t>((kHostUnix << 8) | (zip64 ? 45 : c.version)));
    put16(out_, zip64 ? 45 : c.version);
    put16(out_, c.flags);
    put16(out_, c.method);
    put16(out_, c.time.time);
    put16(out_, c.time.date);
    put32(out_, c.crc);
    put32(out_, clamp32(c.csize));
    put32(out_, clamp32(c.usize));
    put16(out_, static_cast<std::uint16_t>(c.name.size()));
    put16(out_, static_cast<std::uint16_t>(zip64 ? extra.size() + 4 : 0));
    put16(out_, 0);  // comment
    put16(out_, 0);  // disk
    put16(out_, 0);  // internal attributes
    put32(out_, c.mode << 16);
    put32(out_, clamp32(c.offset));
    out_.insert(out_.end(), c.name.begin(), c.name.end());
    if (zip64) {
      put16(out_, kZip64Tag);
      put16(out_, static_cast<std::uint16_t>(extra.size()));
      out_.insert(out_.end(), extra.begin(), extra.end());
    }
  }
  const std::uint64_t cd_end = out_.size() - base_;
  const std::uint64_t cd_size = cd_end - cd_start, count = entries_.size();
  // Exactly 65535 entries still use the plain record alone; one more, or a directory too large or
  // too far in, adds the ZIP64 records.
  if (count > 0xFFFF || cd_size > kMax32 || cd_start > kMax32) {
    put32(out_, kEnd64Sig);
    // The record's size without its first 12 bytes, the signature and this field: 56 - 12 = 44.
    put64(out_, 44);
    put16(out_, (kHostUnix << 8) | 45);
    put16(out_, 45);
    put32(out_, 0);
    put32(out_, 0);
    put64(out_, count);
    put64(out_, count);
    put64(out_, cd_size);
    put64(out_, cd_start);
    // These 20 bytes must come right before the plain end record, because readers look for the
    // locator there. It points to the ZIP64 record, which starts where the directory ends.
    put32(out_, kEnd64LocatorSig);
    put32(out_, 0);
    put64(out_, cd_end);
    put32(out_, 1);
  }
  put32(out_, kEndSig);
  put16(out_, 0);
  put16(out_, 0);
  put16(out_, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  put16(out_, static_cast<std::uint16_t>(std::min<std::uint64_t>(count, 0xFFFF)));
  put32(out_, clamp32(cd_size));
  put32(out_, clamp32(cd_start));
  put16(out_, 0);
}

// ---- Reader -----------------------------------------------------------------

bool ReaderEntry::has_unix_mode() const { return (made_by >> 8) == kHostUnix || (made_by >> 8) == 0; }

std::uint32_t ReaderEntry::unix_mode() const {
  // On Unix the upper half is the mode itself. Other hosts are read by their DOS bits: a read-only
  // directory, 0x11, gives 040775 without write permission, 040555.
  if ((made_by >> 8) == kHostUnix) return external_attributes >> 16;
  // MS-DOS attributes: directory and read-only bits.
  std::uint32_t mode = (external_attributes & 0x10) ? 040775u : 0100664u;
  if (external_attributes & 0x01) mode &= ~0222u;
  return mode;
}

Reader::Reader(std::span<const std::uint8_t> archive) : data_(archive) {
  // Also keeps the subtractions below from wrapping around.
  if (archive.size() < kEndSize) invalid("Invalid zip header");
  // The end record is the last signature that leaves room for its comment.
  std::size_t end_at = std::string::npos;
  // The end record may be followed by a comment of up to 65535 bytes, so the search need not go
  // further back than that.
  const std::size_t lowest = archive.size() - kEndSize > 0xFFFF ? archive.size() - kEndSize - 0xFFFF : 0;
  // The counter is lowered right after the test, so the body runs from size - 22 down to `lowest`
  // itself, and the unsigned value can't pass below 0 inside it.
  for (std::size_t at = archive.size() - kEndSize + 1; at-- > lowest;) {
    Cursor c{archive, at};
    if (c.u32() == kEndSig) {
      end_at = at;
      break;
    }
  }
  if (end_at == std::string::npos) invalid("Could not find central directory end");
  Cursor end{archive, end_at + 4};
  // The declarations in one statement are carried out from left to right, so the fields are read
  // in their order in the record.
  const std::uint16_t disk = end.u16(), cd_disk = end.u16();
  std::uint64_t disk_count = end.u16(), count = end.u16();
  std::uint64_t cd_size = end.u32(), cd_offset = end.u32();
  const std::uint16_t comment = end.u16();
  if (end_at + kEndSize + comment > archive.size()) invalid("Invalid zip header");
  if (disk != 0 || cd_disk != 0 || disk_count != count)
    throw ZipError(ZipError::Kind::UnsupportedArchive, "Support for multi-disk files is not implemented");
  // When the locator is there, the ZIP64 counts, size and offset replace all the plain ones, even
  // those that were not at their limit.
  if (end_at >= 20) {
    Cursor loc{archive, end_at - 20};
    if (loc.u32() == kEnd64LocatorSig) {
      loc.u32();
      const std::uint64_t end64_at = loc.u64();
      Cursor e64{archive, static_cast<std::size_t>(end64_at)};
      // The stated position is tested before the cursor reads from it, and 56 bytes cover all the
      // fields taken below.
      if (end64_at > archive.size() || !e64.has(56) || e64.u32() != kEnd64Sig)
        invalid("Invalid zip64 end of central directory");
      // Steps over the record's size, two versions and two disk numbers to the counts.
      e64.at += 8 + 2 + 2 + 4 + 4;
      disk_count = e64.u64();
      count = e64.u64();
      cd_size = e64.u64();
      cd_offset = e64.u64();
    }
  }
  // The offset is tested first, so the subtraction can't wrap; adding offset and size could
  // overflow with damaged values.
  if (cd_offset > archive.size() || cd_size > archive.size() - cd_offset)
    invalid("Invalid central directory size or offset");
  // Each record takes at least 46 bytes, so a directory of 4600 bytes holds 100 at most. A false
  // count is refused here, before memory is reserved for it.
  if (count > cd_size / kCentralHeaderSize) invalid("Invalid central directory size or offset");
  entries_.reserve(static_cast<std::size_t>(count));
  // The cursor's view ends with the directory, so a damaged record can't draw on the end records
  // behind it.
  Cursor c{archive.subspan(0, static_cast<std::size_t>(cd_offset + cd_size)), static_cast<std::size_t>(cd_offset)};
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!c.has(kCentralHeaderSize) || c.u32() != kCentralSig) invalid("Invalid Central Directory header");
    ReaderEntry e;
    e.made_by = c.u16();
    c.u16();  // version needed
    e.flags = c.u16();
    e.method = c.u16();
    e.time.time = c.u16();
    e.time.date = c.u16();
    e.crc32 = c.u32();
    e.compressed_size = c.u32();
    e.uncompressed_size = c.u32();
    const std::size_t name_len = c.u16(), extra_len = c.u16(), comment_len = c.u16();
    c.u16();  // disk
    c.u16();  // internal attributes
    e.external_attributes = c.u32();
    e.header_offset = c.u32();
    // One check covers name, extra field and comment, which are then taken or skipped without
    // further tests.
    if (!c.has(name_len + extra_len + comment_len)) invalid("Invalid Central Directory header");
    e.name.assign(reinterpret_cast<const char*>(archive.data() + c.at), name_len);
    c.at += name_len;
    Cursor x{archive.subspan(0, c.at + extra_len), c.at};
    // Walks the tagged parts of the extra field. A rest of fewer than four bytes can hold no tag
    // and length and is ignored.
    while (x.has(4)) {
      const std::uint16_t tag = x.u16(), len = x.u16();
      if (!x.has(len)) invalid("Invalid extra field");
      const std::size_t next = x.at + len;
      if (tag == kZip64Tag) {
        // A 64-bit value is present only for a plain field that is all ones, so the order of these
        // tests must match the writer's. With just the uncompressed size at the limit, the single
        // value goes there and the other two stay.
        if (e.uncompressed_size == kMax32 && x.has(8) && x.at + 8 <= next) e.uncompressed_size = x.u64();
        if (e.compressed_size == kMax32 && x.has(8) && x.at + 8 <= next) e.compressed_size = x.u64();
        if (e.header_offset == kMax32 && x.has(8) && x.at + 8 <= next) e.header_offset = x.u64();
      }
      // Goes on from the stated length, however much of the part was read.
      x.at = next;
    }
    c.at += extra_len + comment_len;
    entries_.push_back(std::move(e));
  }
}

RawEntry Reader::raw(std::size_t index) const {
  const ReaderEntry& e = entries_.at(index);
  // The offset is capped so that narrowing it can't turn a huge value into a valid position; the
  // uncapped offset is tested next.
  Cursor c{data_, static_cast<std::size_t>(std::min<std::uint64_t>(e.header_offset, data_.size()))};
  if (e.header_offset > data_.size() || !c.has(kLocalHeaderSize) || c.u32() != kLocalSig)
    invalid("Invalid local file header");
  c.at += 22;
  // The lengths come from the local header because its extra field can differ from the
  // directory's, as it does for large entries written here. Using the directory's would miss the
  // start of the data.
  const std::size_t name_len = c.u16(), extra_len = c.u16();
  if (!c.has(name_len + extra_len)) throw ZipError(ZipError::Kind::Io, "failed to fill whole buffer");
  c.at += name_len + extra_len;
  // A stated size beyond the archive is lowered to one byte more than the archive holds, which
  // still can't fit, so the check fails as it should.
  if (!c.has(static_cast<std::size_t>(std::min<std::uint64_t>(e.compressed_size, data_.size() + 1))))
    throw ZipError(ZipError::Kind::Io, "failed to fill whole buffer");
  RawEntry r;
  r.name = e.name;
  r.method = e.method;
  r.crc32 = e.crc32;
  r.compressed_size = e.compressed_size;
  r.uncompressed_size = e.uncompressed_size;
  r.time = e.time;
  // Entries from hosts other than Unix and DOS get ordinary file permissions, since their
  // attributes are not interpreted.
  r.unix_mode = e.has_unix_mode() ? e.unix_mode() : 0644u;
  r.data = data_.subspan(c.at, static_cast<std::size_t>(e.compressed_size));
  return r;
}

Bytes Reader::read(std::size_t index) const {
  const ReaderEntry& e = entries_.at(index);
  RawEntry r = raw(index);
  // Tested before unpacking, as encrypted bytes would otherwise be reported as a corrupt stream.
  if (e.flags & kFlagEncrypted) throw ZipError(ZipError::Kind::UnsupportedArchive, "Password required to decrypt file");
  Bytes out;
  if (e.method == kMethodStored) {
    out.assign(r.data.begin(), r.data.end());
  } else if (e.method == kMethodDeflate) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) throw ZipError(ZipError::Kind::Io, "could not start the decompressor");
    // The stated size is only a hint: never trust it for more than a bound.
    out.resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(e.uncompressed_size, 1, r.data.size() * 4 + 4096)));
    std::size_t in_at = 0, out_at = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
      // The buffer starts at the stated size, held between 1 byte and four times the packed size
      // plus 4096, and doubles when full. The lower bound matters for empty entries, since
      // doubling 0 would never give room.
      if (out_at == out.size()) out.resize(out.size() * 2);
      zs.next_in = const_cast<Bytef*>(r.data.data() + in_at);
      zs.avail_in = static_cast<uInt>(std::min<std::size_t>(r.data.size() - in_at, 1u << 30));
      zs.next_out = out.data() + out_at;
      zs.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - out_at, 1u << 30));
      const uInt given_in = zs.avail_in, given_out = zs.avail_out;
      rc = inflate(&zs, Z_NO_FLUSH);
      in_at += given_in - zs.avail_in;
      out_at += given_out - zs.avail_out;
      // This code means that inflate could do nothing. With output room left the input has ended
      // too early, and the entry is refused below; with none left it just needs a larger buffer,
      // so the loop goes on.
      if (rc == Z_BUF_ERROR && zs.avail_out != 0) break;  // input ran out
      if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) throw ZipError(ZipError::Kind::Plain, "corrupt deflate stream");
    out.resize(out_at);
  } else {
    throw ZipError(ZipError::Kind::UnsupportedMethod, std::to_string(e.method));
  }
  // Compared with the directory's checksum for stored and deflated entries alike, so changed
  // content is caught even when it unpacks without error.
  if (crc32(out) != e.crc32) throw ZipError(ZipError::Kind::Plain, "Invalid checksum");
  return out;
}

}  // namespace kestrelon::zip
