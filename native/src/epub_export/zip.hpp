#pragma once
// In-memory ZIP archives over zlib: a writer that appends to a byte buffer and
// a reader over a byte span. Deterministic: the same calls give the same bytes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/errors.hpp"

namespace kestrelon::zip {

// What went wrong, in the words the page is shown.
class ZipError : public std::runtime_error {
 public:
  enum class Kind { InvalidArchive, UnsupportedArchive, Io, UnsupportedMethod, Plain };
  ZipError(Kind kind, std::string detail);
  Kind kind() const { return kind_; }
  const std::string& detail() const { return detail_; }
  // The debug form, as in `InvalidArchive("Duplicate filename: a")`.
  std::string debug() const;

 private:
  Kind kind_;
  std::string detail_;
};

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;

// MS-DOS date and time words.
struct DosTime {
  std::uint16_t date = 0x0021;  // 1980-01-01
  std::uint16_t time = 0;       // 00:00:00
  static DosTime from_utc(std::int64_t unix_seconds);
  static DosTime now_utc();
  bool valid() const;
};

struct EntryOptions {
  std::uint16_t method = kMethodDeflate;
  int level = 6;  // Deflate level, 0-9
  DosTime time{};
  std::uint32_t unix_mode = 0100644;
  // Without it, an entry of more than 4 GiB is refused; with it such an
  // entry is written in the ZIP64 form.
  bool large_file = false;
};

// An entry's stored bytes as they stand in an archive, for a copy that
// recompresses nothing.
struct RawEntry {
  std::string name;
  std::uint16_t method = kMethodStored;
  std::uint32_t crc32 = 0;
  std::uint64_t compressed_size = 0;
  std::uint64_t uncompressed_size = 0;
  DosTime time{};
  std::uint32_t unix_mode = 0100644;
  std::span<const std::uint8_t> data;  // compressed_size bytes
};

class Writer {
 public:
  // Appends the archive to `out`, which must outlive the writer.
  explicit Writer(Bytes& out);

  // Writes one entry whole. Throws ZipError on a duplicate name (the writer
  // stays usable) and for a too-large entry without `large_file`.
  void add(std::string_view name, std::span<const std::uint8_t> data, const EntryOptions& options);
  void add(std::string_view name, std::string_view text, const EntryOptions& options);
  // Writes an entry from its stored bytes; its time is replaced by
  // 1980-01-01 00:00:00 when it is no valid DOS time, and it is marked as a
  // regular file with the permission bits of `unix_mode`.
  void add_raw(const RawEntry& entry);
  // Writes the central directory and the end record. Nothing may follow.
  void finish();

  std::size_t entry_count() const { return entries_.size(); }

 private:
  struct Central {
    std::string name;
    std::uint16_t flags, method, version;
    DosTime time;
    std::uint32_t crc;
    std::uint64_t csize, usize, offset;
    std::uint32_t mode;
  };
  void claim_name(std::string_view name);
  std::size_t write_local_header(const Central& c, bool zip64);
  void patch_local_sizes(std::size_t header_at, const Central& c, bool zip64);

  Bytes& out_;
  std::size_t base_;
  std::vector<Central> entries_;
  std::unordered_set<std::string> names_;
  bool finished_ = false;
};

struct ReaderEntry {
  std::string name;
  std::uint16_t flags = 0, method = 0, made_by = 0;
  DosTime time{};
  std::uint32_t crc32 = 0, external_attributes = 0;
  std::uint64_t compressed_size = 0, uncompressed_size = 0, header_offset = 0;
  // The permission bits the archive gives, if it gives any.
  bool has_unix_mode() const;
  std::uint32_t unix_mode() const;
};

class Reader {
 public:
  // Reads the end record and the central directory. Throws ZipError.
  explicit Reader(std::span<const std::uint8_t> archive);

  std::size_t size() const { return entries_.size(); }
  const ReaderEntry& entry(std::size_t index) const { return entries_.at(index); }
  // The entry's stored bytes, after checking its local header.
  RawEntry raw(std::size_t index) const;
  // The entry's content, decompressed and checked against its CRC-32.
  Bytes read(std::size_t index) const;

 private:
  std::span<const std::uint8_t> data_;
  std::vector<ReaderEntry> entries_;
};

std::uint32_t crc32(std::span<const std::uint8_t> data);

// Why an entry name may not stand in an archive we write, or nothing when it
// may: a name that is empty, absolute, has a `..` segment, a backslash or a
// NUL would let an unpacking program write outside its folder (or cut the
// name short). The text is the detail of an InvalidArchive error.
std::optional<std::string> unsafe_name(std::string_view name);
// The name with control characters written as escapes, for messages.
std::string printable_name(std::string_view name);

}  // namespace kestrelon::zip
