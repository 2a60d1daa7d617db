// The ZIP layer and the build_zip command, checked byte by byte and with
// Debian's unzip and zipinfo.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "epub_export/epub_export.hpp"
#include "epub_export/zip.hpp"
#include "test_support.hpp"

namespace kestrelon::epub {
namespace {

using namespace testing;
using ::testing::HasSubstr;

// The list is taken by value, so a test can pass one vector twice and compare two builds from
// equal input.
Bytes zip_of(std::vector<ZipEntry> entries) { return build_zip(std::move(entries)); }

// Turns a refusal into its message, so a test can compare the exact words. The fallback text makes
// a missing refusal fail as a readable mismatch; exceptions of other types pass through and fail
// the test themselves.
std::string command_error(std::vector<ZipEntry> entries) {
  try {
    build_zip(std::move(entries));
  } catch (const CommandError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(BuildZip, EmptyListGivesTheBareEndRecord) {
  const Bytes zip = zip_of({});
  // The end record's signature 0x06054b50, low byte first, then 18 zero bytes for disks, counts,
  // directory size and offset, and comment length: 22 bytes in all.
  const Bytes expected = {0x50, 0x4b, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(zip, expected);
}

TEST(BuildZip, HeadersCarryTheFixedTimeModeAndNoExtraField) {
  const Bytes zip = zip_of({{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", "Olá, mundo"}});
  const zip::Reader reader(zip);
  ASSERT_EQ(reader.size(), 2u);
  EXPECT_EQ(reader.entry(0).name, "[Content_Types].xml");
  EXPECT_EQ(reader.entry(1).name, "word/document.xml");
  for (std::size_t i = 0; i < 2; ++i) {
    const zip::ReaderEntry& e = reader.entry(i);
    // The archive starts at byte 0 of the buffer, so the entry's offset serves directly as an
    // index. The numbers added to it below are field positions in the local header.
    const std::size_t at = e.header_offset;
    EXPECT_EQ(u32_at(zip, at), 0x04034b50u);
    // Both names are ASCII, so the UTF-8 flag stays clear; the accented letters are in the
    // content, which has no say in the flags.
    EXPECT_EQ(u16_at(zip, at + 6), 0u) << "flags";
    EXPECT_EQ(u16_at(zip, at + 8), 8u) << "Deflate";
    EXPECT_EQ(u16_at(zip, at + 10), 0u) << "time word";
    // Year 0 from 1980 in the top seven bits, month 1 shifted by five, day 1: 0 + 32 + 1 = 0x21,
    // that is 1 January 1980.
    EXPECT_EQ(u16_at(zip, at + 12), 0x0021u) << "date word";
    EXPECT_EQ(u16_at(zip, at + 28), 0u) << "local extra field length";
    EXPECT_EQ(e.method, 8);
    EXPECT_EQ(e.made_by >> 8, 3) << "Unix host";
    // The high half of the external attributes holds the Unix mode: a regular file (0100000) with
    // rw-r--r-- (0644).
    EXPECT_EQ(e.external_attributes >> 16, 0100644u);
  }
  EXPECT_EQ(text_of(reader.read(1)), "Olá, mundo");  // UTF-8, no byte-order mark
  // Central directory entries have no extra field or comment either.
  const std::size_t end = zip.size() - 22;
  // Without an archive comment the end record is exactly the last 22 bytes, and its field at 16
  // gives the start of the central directory.
  const std::size_t cd = u32_at(zip, end + 16);
  EXPECT_EQ(u16_at(zip, cd + 30), 0u);
  EXPECT_EQ(u16_at(zip, cd + 32), 0u);
  EXPECT_EQ(u16_at(zip, end + 20), 0u) << "archive comment";
}

TEST(BuildZip, SameEntriesGiveTheSameBytes) {
  std::vector<ZipEntry> entries = {{"a.xml", std::string(5000, 'a')}, {"b/c.xml", "<c/>"}, {"empty", ""}};
  const Bytes first = zip_of(entries);
  const Bytes second = zip_of(entries);
  EXPECT_EQ(first, second);
  const zip::Reader reader(first);
  // An empty entry still goes through Deflate, so its compressed size is not zero; what must be
  // zero is the stated size and what comes back from reading.
  EXPECT_EQ(reader.entry(2).uncompressed_size, 0u);
  EXPECT_EQ(reader.read(2).size(), 0u);
  EXPECT_LT(reader.entry(0).compressed_size, 100u) << "Deflate at level 6";
}

TEST(BuildZip, DuplicateNamesAreRefusedCaseSensitively) {
  // The repeated name is not next to its first use, so a check of neighbours alone would not pass
  // here.
  EXPECT_EQ(command_error({{"word/document.xml", "a"}, {"x", "b"}, {"word/document.xml", "c"}}),
            "invalid Zip archive: Duplicate filename: word/document.xml");
  const Bytes zip = zip_of({{"Word.xml", "a"}, {"word.xml", "b"}});
  EXPECT_EQ(zip::Reader(zip).size(), 2u);
}

// Names that would let an unpacking program write outside its folder are
// refused before anything is written; harmless look-alikes are written.
TEST(BuildZip, UnsafeEntryNamesAreRefused) {
  struct Case {
    std::string name;
    std::string error;
  };
  // The order of the checks shows in the messages: the name with both backslashes and dots is
  // reported for its backslash, which is looked for before the segments. The name with a NUL is
  // built with an explicit length of 10, since a plain literal would end at the NUL.
  const std::vector<Case> refused = {
      {"", "invalid Zip archive: Empty filename"},
      {"/abs.txt", "invalid Zip archive: Unsafe filename: /abs.txt (it is absolute)"},
      {"../../evil.txt", "invalid Zip archive: Unsafe filename: ../../evil.txt (it has a `..` segment)"},
      {"word/../../evil.txt", "invalid Zip archive: Unsafe filename: word/../../evil.txt (it has a `..` segment)"},
      {"word/..", "invalid Zip archive: Unsafe filename: word/.. (it has a `..` segment)"},
      {"..", "invalid Zip archive: Unsafe filename: .. (it has a `..` segment)"},
      {"word\\..\\evil.txt", "invalid Zip archive: Unsafe filename: word\\..\\evil.txt (it has a backslash)"},
      {std::string("a.xml\0.exe", 10), "invalid Zip archive: Unsafe filename: a.xml\\0.exe (it has a NUL character)"},
  };
  for (const Case& c : refused) {
    // The unsafe entry comes second: no partial archive is given either way.
    EXPECT_EQ(command_error({{"ok.xml", "a"}, {c.name, "b"}}), c.error) << c.name;
  }
  // Dots count only when a whole segment is exactly two of them, so `..a`, `b..` and `...` pass.
  // The name ending in a slash has an empty last segment, which passes too.
  const Bytes zip = zip_of({{"..a/b..", "1"}, {"a/.../b", "2"}, {"./c", "3"}, {"d/", ""}});
  const zip::Reader reader(zip);
  ASSERT_EQ(reader.size(), 4u);
  EXPECT_EQ(reader.entry(0).name, "..a/b..");
  EXPECT_EQ(reader.entry(1).name, "a/.../b");
}

TEST(BuildZip, UnzipAndZipinfoAcceptTheArchive) {
  TempDir dir;
  const auto file = dir / "book.docx";
  write_file(file, zip_of({{"[Content_Types].xml", "<Types/>"},
                           {"word/document.xml", std::string(20000, 'w') + "ção"},
                           {"docProps/app.xml", ""}}));
  const RunResult test = run("unzip -t " + shell_quote(file.string()));
  EXPECT_EQ(test.exit_code, 0) << test.output;
  EXPECT_THAT(test.output, HasSubstr("No errors detected"));
  const RunResult info = run("zipinfo " + shell_quote(file.string()));
  ASSERT_EQ(info.exit_code, 0) << info.output;
  int lines = 0;
  for (std::string_view name : {"[Content_Types].xml", "word/document.xml", "docProps/app.xml"}) {
    // zipinfo puts the name at the end of its line, so the search takes the space before and the
    // line break after it; a name that is merely part of another can't match.
    const std::size_t at = info.output.find(std::string(" ") + std::string(name) + "\n");
    ASSERT_NE(at, std::string::npos) << info.output;
    // When the name is on the first line, rfind gives npos, and adding 1 wraps it to 0, the start
    // of the output.
    const std::size_t line_start = info.output.rfind('\n', at) + 1;
    const std::string line = info.output.substr(line_start, at - line_start);
    EXPECT_THAT(line, ::testing::StartsWith("-rw-r--r--")) << line;
    EXPECT_THAT(line, HasSubstr(" unx ")) << line;
    // The empty entry is held to this as well: it is listed as deflated, not stored, and carries
    // the same fixed date.
    EXPECT_THAT(line, HasSubstr("defN 80-Jan-01 00:00")) << line;
    ++lines;
  }
  EXPECT_EQ(lines, 3);
}

TEST(ZipWriter, StoredEntriesKeepTheirBytes) {
  Bytes out;
  zip::Writer w(out);
  zip::EntryOptions stored;
  stored.method = zip::kMethodStored;
  w.add("mimetype", std::string_view("application/epub+zip"), stored);
  w.finish();
  EXPECT_EQ(u16_at(out, 8), 0u);
  EXPECT_EQ(u16_at(out, 26), 8u) << "name length";
  EXPECT_EQ(u16_at(out, 28), 0u) << "extra length";
  // The local header takes 30 bytes and the name 8, and there is no extra field, so the 20 content
  // bytes run from 38 to 58. EPUB readers may look for the media type at just that place, which is
  // why it must be stored and have no extra field.
  EXPECT_EQ(text_of(Bytes(out.begin() + 30, out.begin() + 38)), "mimetype");
  EXPECT_EQ(text_of(Bytes(out.begin() + 38, out.begin() + 58)), "application/epub+zip");
}

// A small entry takes room for itself only, however much the archive holds
// already: taking a quarter of the archive for each made a book of 100,000
// short sections (2.4 MB of arguments) take ten seconds.
TEST(ZipWriter, ASmallEntryAfterALargeOneTakesRoomForItselfOnly) {
  Bytes out;
  zip::Writer w(out);
  zip::EntryOptions stored;
  stored.method = zip::kMethodStored;
  w.add("large", std::string(4 << 20, 'x'), stored);
  // The small entry needs 30 + 5 bytes of header and name and 1024 of working room, well within
  // 4096. Growth by a quarter of the 4 MiB already written would go past it and change the
  // capacity.
  out.reserve(out.size() + 4096);
  const std::size_t room = out.capacity();
  w.add("small", std::string_view("a few words"), zip::EntryOptions{});
  EXPECT_EQ(out.capacity(), room);
  w.finish();
  EXPECT_EQ(text_of(zip::Reader(out).read(1)), "a few words");
}

TEST(ZipWriter, TooLargeEntryNeedsTheLargeFileOption) {
  // An untouched anonymous mapping costs no memory.
  const std::size_t size = zip::kMax32 + 1;
  void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  Bytes out;
  zip::Writer w(out);
  try {
    // The size is refused before the checksum or the compressor reads the data. Were that order
    // changed, this call would walk through the whole mapping, and the buffer might not stay
    // empty.
    w.add("big", std::span(static_cast<const std::uint8_t*>(p), size), zip::EntryOptions{});
    // A non-fatal failure, because a fatal one would return from the test before the mapping is
    // released.
    ADD_FAILURE() << "no error";
  } catch (const zip::ZipError& e) {
    EXPECT_STREQ(e.what(), "Large file option has not been set");
  }
  munmap(p, size);
  EXPECT_TRUE(out.empty());
}

TEST(ZipWriter, RawCopyKeepsStoredBytesAndMendsTimes) {
  const Bytes source = zip_of({{"a.txt", std::string(3000, 'x')}, {"b.txt", "bee"}});
  const zip::Reader reader(source);
  Bytes copy;
  zip::Writer w(copy);
  // The raw entry's data is a view into `source`, so that buffer has to live until the copy is
  // written.
  zip::RawEntry a = reader.raw(0);
  a.time = zip::DosTime{0x5A21, 0x6B3F};  // 2025-01-01 13:25:62: seconds out of range
  a.unix_mode = 0100755;
  w.add_raw(a);
  zip::RawEntry b = reader.raw(1);
  b.time = zip::DosTime{0x5A41, 0x6B2F};  // 2025-02-01 13:25:30
  b.unix_mode = 040700;                   // a directory's mode becomes a file's
  w.add_raw(b);
  w.finish();
  const zip::Reader back(copy);
  // The seconds field holds 31 two-second steps, more than the 29 allowed, so the whole stamp
  // falls back to the default. The date is replaced too, although it was valid on its own.
  EXPECT_EQ(back.entry(0).time.date, 0x0021);
  EXPECT_EQ(back.entry(0).time.time, 0);
  EXPECT_EQ(back.entry(0).external_attributes >> 16, 0100755u);
  EXPECT_EQ(back.entry(1).time.date, 0x5A41);
  EXPECT_EQ(back.entry(1).time.time, 0x6B2F);
  // The type bits are dropped and a regular file's put in their place: 040700 keeps 0700 and
  // becomes 0100700.
  EXPECT_EQ(back.entry(1).external_attributes >> 16, 0100700u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.entry(i).crc32, reader.entry(i).crc32);
    const zip::RawEntry was = reader.raw(i), now = back.raw(i);
    // Equal compressed bytes show that the data was carried over as it stood, not inflated and
    // compressed again.
    EXPECT_TRUE(std::equal(was.data.begin(), was.data.end(), now.data.begin(), now.data.end()));
    EXPECT_EQ(back.read(i), reader.read(i));
  }
}

TEST(ZipWriter, SizesPast4GiBUseTheZip64Form) {
  // A raw copy states its sizes; the stored bytes stand for them.
  const Bytes data = {1, 2, 3, 4};
  Bytes out;
  zip::Writer w(out);
  zip::RawEntry e;
  e.name = "huge.bin";
  e.method = zip::kMethodDeflate;
  e.crc32 = 0x12345678;
  e.compressed_size = data.size();
  // The compressed size must match the four bytes or add_raw() refuses the entry; the uncompressed
  // size is taken as stated, so 5 GiB can be claimed without holding them.
  e.uncompressed_size = 5ull << 30;
  e.data = data;
  w.add_raw(e);
  w.add("small", std::string_view("s"), zip::EntryOptions{});
  w.finish();
  EXPECT_EQ(u16_at(out, 4), 45u) << "version needed";
  EXPECT_EQ(u32_at(out, 22), 0xFFFFFFFFu);
  // Tag and length take 2 bytes each and the two 64-bit sizes 8 each, which makes 20.
  EXPECT_EQ(u16_at(out, 28), 20u) << "ZIP64 extra field";
  const zip::Reader back(out);
  EXPECT_EQ(back.entry(0).uncompressed_size, 5ull << 30);
  EXPECT_EQ(back.entry(0).compressed_size, 4u);
  // raw() is used here and not read(), since these four bytes are no Deflate stream of 5 GiB.
  EXPECT_EQ(back.raw(0).data.size(), 4u);
  const std::size_t small = back.entry(1).header_offset;
  EXPECT_EQ(u16_at(out, small + 28), 0u) << "small entries stay in the plain form";
}

TEST(ZipWriter, MoreThan65535EntriesUseTheZip64EndRecord) {
  TempDir dir;
  Bytes out;
  zip::Writer w(out);
  zip::EntryOptions stored;
  stored.method = zip::kMethodStored;
  const std::size_t count = 70000;
  for (std::size_t i = 0; i < count; ++i) w.add("e/" + std::to_string(i), std::string_view("x"), stored);
  w.finish();
  // The count field holds at most 65535, so 70000 is capped there and the true count stands in the
  // ZIP64 end record. The locator takes the 20 bytes right before the plain end record.
  EXPECT_EQ(u16_at(out, out.size() - 22 + 10), 0xFFFFu) << "the plain end record says: see ZIP64";
  EXPECT_EQ(u32_at(out, out.size() - 22 - 20), 0x07064b50u) << "ZIP64 locator";
  const zip::Reader reader(out);
  ASSERT_EQ(reader.size(), count);
  EXPECT_EQ(reader.entry(count - 1).name, "e/69999");
  EXPECT_EQ(text_of(reader.read(count - 1)), "x");
  write_file(dir / "many.zip", out);
  const RunResult test = run("unzip -tq " + shell_quote((dir / "many.zip").string()));
  EXPECT_EQ(test.exit_code, 0) << test.output;
  EXPECT_THAT(test.output, HasSubstr("No errors detected"));
}

// Archives damaged in one place, and the reader's words for them.
TEST(ZipReader, DamageIsReportedInTheReadersWords) {
  const Bytes good = zip_of({{"content.opf", std::string(400, 'c') + "end"}});
  // The data follows the 30-byte local header and the 11 letters of `content.opf`, with no extra
  // field between.
  const std::size_t local = 0, data_at = 30 + 11;
  const std::size_t cd = u32_at(good, good.size() - 22 + 16);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::string message;
  };
  // Positions from `cd` are fields of the directory record: flags at 8, method at 10, checksum at
  // 16. The reader goes by these, not by the local copies, so damaging them alone is enough. A
  // first data byte of 0xFF asks for Deflate's reserved block type 3, which inflate refuses.
  const std::vector<Case> cases = {
      {"no end record", [](Bytes& b) { b.assign(b.begin(), b.begin() + 10); },
       "invalid Zip archive: Invalid zip header"},
      {"local header", [&](Bytes& b) { b[local] = 'X'; }, "invalid Zip archive: Invalid local file header"},
      {"checksum", [&](Bytes& b) { b[cd + 16] ^= 0xFF; }, "Invalid checksum"},
      {"deflate data", [&](Bytes& b) { b[data_at] = 0xFF; }, "corrupt deflate stream"},
      {"encryption", [&](Bytes& b) { b[cd + 8] |= 1; }, "unsupported Zip archive: Password required to decrypt file"},
      {"method", [&](Bytes& b) { b[cd + 10] = 12; }, "compression method not supported: 12"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so one kind of damage can't hide another.
    Bytes bad = good;
    c.damage(bad);
    try {
      // Opening and reading share the try block because the cut archive fails in the constructor,
      // while the other cases fail in read().
      const zip::Reader reader(bad);
      reader.read(0);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const zip::ZipError& e) {
      EXPECT_EQ(e.what(), c.message) << c.what;
    }
  }
  // A hundred bytes pass the minimum length, so this reaches the search for the end record and
  // fails there.
  Bytes junk(100, 'j');
  EXPECT_THROW(zip::Reader{junk}, zip::ZipError);
}

TEST(ZipReader, DosHostEntriesReportDosModes) {
  Bytes zip = zip_of({{"a", "1"}});
  const std::size_t cd = u32_at(zip, zip.size() - 22 + 16);
  zip[cd + 5] = 0;      // made by MS-DOS
  zip[cd + 38] = 0x01;  // read-only
  const zip::Reader reader(zip);
  // A DOS file starts from 0100664, and the read-only bit takes away all write permission: 0664
  // without 0222 is 0444.
  EXPECT_EQ(reader.raw(0).unix_mode, 0100444u);
}

}  // namespace
}  // namespace kestrelon::epub
