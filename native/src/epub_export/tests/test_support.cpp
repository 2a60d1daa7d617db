/*
 * Runs shell commands, moves bytes to and from files, and builds the sample input that the
 * exporter tests share. PNG images are assembled chunk by chunk and then turned into JSON number
 * arrays, which the book arguments carry as cover and resource. Names and anchors within those
 * arguments refer to each other, so chapter text, stylesheet and resource list must be changed
 * together. The EPUB check quotes its paths, runs one command for all files and cuts the combined
 * output back into one result per file.
 */
#include "test_support.hpp"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

namespace kestrelon::epub::testing {

TempDir::TempDir() {
  // mkdtemp overwrites the six X in place, so it needs a writable string, and the path may be
  // taken over only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "kestrelon-epub-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code a failed removal is ignored; an exception leaving a destructor would end
  // the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Returns exit code and output, with -1 when the pipe cannot be opened or the process did not exit
// normally. The command goes to a shell, so arguments must pass through shell_quote. The
// redirection added at the end binds to the last command only if several are chained.
RunResult run(const std::string& command) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::string output;
  std::array<char, 4096> buf;
  // Reads to the end before pclose, so the child can write everything, and appends by count, so
  // zero bytes survive.
  for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0;) output.append(buf.data(), n);
  const int status = pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Within single quotes the shell treats nothing as special except the closing quote. An inner
// quote therefore closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers it as well.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_file(const std::filesystem::path& path, std::string_view text) { write_file(path, bytes_of(text)); }

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

namespace {
// PNG stores numbers with the highest byte first, unlike the ZIP fields read by u16_at and u32_at.
void put_be32(Bytes& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The length counts the data alone, while the CRC covers type and data; that is why both are
// joined in body first.
void chunk(Bytes& png, std::string_view type, const Bytes& data) {
  put_be32(png, static_cast<std::uint32_t>(data.size()));
  Bytes body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  put_be32(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}
}  // namespace

// Builds a valid RGB image. With noise the pixels are random and stored uncompressed, so the file
// size grows with the area, at about 3 bytes a pixel; otherwise a smooth gradient packs small.
Bytes make_png(std::uint32_t width, std::uint32_t height, bool noise) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_be32(header, width);
  put_be32(header, height);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  chunk(png, "IHDR", header);
  Bytes raw;
  raw.reserve((width * 3 + 1) * height);
  // The fixed seed makes the image identical on each run.
  std::mt19937 rng(7);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Each row starts with its filter type, 0 for none, which is the extra byte in the reserve
    // above.
    raw.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x) {
      if (noise) {
        const std::uint32_t r = rng();
        raw.insert(raw.end(), {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r >> 8),
                               static_cast<std::uint8_t>(r >> 16)});
      } else {
        raw.insert(raw.end(), {static_cast<std::uint8_t>(x * 255 / std::max(width, 1u)),
                               static_cast<std::uint8_t>(y * 255 / std::max(height, 1u)), 120});
      }
    }
  }
  // The bound is the worst case; compress2 then sets size to the length really used, and the
  // buffer must be cut to it before it becomes a chunk.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), noise ? 0 : 6);
  packed.resize(size);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", {});
  return png;
}

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Lowest byte first: 0x34 0x12 reads as 0x1234. at() throws when the offset lies outside the data.
std::uint16_t u16_at(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
// The upper half is widened before the shift, since a 16-bit value would be promoted to a signed
// int and could overflow.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(u16_at(b, at)) | (static_cast<std::uint32_t>(u16_at(b, at + 2)) << 16);
}

}  // namespace kestrelon::epub::testing

namespace kestrelon::epub::testing {

namespace {
// Bytes travel as an array of numbers from 0 to 255, not as a string.
nlohmann::json byte_array(const Bytes& b) {
  nlohmann::json a = nlohmann::json::array();
  for (std::uint8_t x : b) a.push_back(x);
  return a;
}

// The ids h-1, h-2 and so on must match the anchors listed with the chapter. Each subheading gets
// three note links with distinct ids, for n = 2 and two subheadings ref-2-1-0 to ref-2-2-2, all
// leading to the single note at the end.
std::string chapter_body(int n, int subheadings) {
  std::string x;
  for (int s = 1; s <= subheadings; ++s) {
    x += "<h2 id=\"h-" + std::to_string(s) + "\">Parte " + std::to_string(s) + "</h2>\n";
    for (int p = 0; p < 3; ++p)
      x += "<p>Capítulo " + std::to_string(n) +
           ": a névoa cobria o porto &amp; a cidade, e "
           "<a epub:type=\"noteref\" href=\"#note-" +
           std::to_string(n) + "\" id=\"ref-" + std::to_string(n) + "-" + std::to_string(s) + "-" + std::to_string(p) +
           "\">Marta</a> esperava.</p>\n";
  }
  x += "<p class=\"scene-break\">* * *</p>\n";
  x += "<aside epub:type=\"footnote\" id=\"note-" + std::to_string(n) + "\"><p>Marta: a faroleira.</p></aside>\n";
  return x;
}
}  // namespace

nlohmann::json representative_book_args() {
  using nlohmann::json;
  json chapters = json::array();
  chapters.push_back(
      {{"title", "Folha de rosto"},
       {"xhtml", "<section epub:type=\"titlepage\"><h1>O Farol &amp; a Névoa</h1><p>Ana Lima</p></section>\n"},
       {"inToc", false},
       {"showTitle", false},
       {"subheadings", json::array()}});
  chapters.push_back({{"title", "Direitos"},
                      {"xhtml", "<p>© 2024 Ana Lima. CC BY 4.0.</p>\n"},
                      {"showTitle", false},
                      {"subheadings", json::array()}});  // inToc left out: the default applies
  chapters.push_back({{"title", "Mapa do mundo"},
                      {"xhtml", "<figure><img src=\"worldmap.png\" alt=\"Mapa de Aldebaran\"/></figure>\n"},
                      {"inToc", true},
                      {"showTitle", true},
                      {"subheadings", json::array()}});
  // Chapter n gets n subheadings, so the samples cover one, two and three.
  for (int n = 1; n <= 3; ++n) {
    json subs = json::array();
    for (int s = 1; s <= n; ++s)
      subs.push_back({{"anchor", "h-" + std::to_string(s)}, {"title", "Parte " + std::to_string(s)}});
    // Titles are plain text, with raw quotes and ampersand, while the xhtml field already holds
    // escaped markup.
    chapters.push_back({{"title", n == 2 ? "Capítulo 2: \"O porto\" & a névoa" : "Capítulo " + std::to_string(n)},
                        {"xhtml", chapter_body(n, n)},
                        {"inToc", true},
                        {"showTitle", true},
                        {"subheadings", subs}});
  }
  chapters.push_back({{"title", "Glossário"},
                      {"xhtml", "<dl><dt>Marta</dt><dd>A faroleira.</dd></dl>\n"},
                      {"inToc", true},
                      {"showTitle", true},
                      {"subheadings", json::array()}});

  // The JSON library turns a braced list into an object when every item is a pair that starts with
  // a string, and into an array otherwise; three plain keywords thus become an array. The padded
  // subtitle gives trimming something to do.
  json metadata = {{"author", "Ana Lima"},
                   {"subtitle", "  Crônicas de Aldebaran  "},
                   {"language", "pt-BR"},
                   {"description", "Um farol, uma névoa & três irmãs."},
                   {"keywords", {"fantasia", "mar", "farol"}},
                   {"publishedAt", "2024-05-01"},
                   {"license", "CC BY 4.0"},
                   {"identifier", "0f8fad5b-d9cb-469f-a165-70867728950e"},
                   {"isbn", "978-85-333-0227-3"},
                   {"publisher", "Editora Gaivota & Filhos"},
                   {"contributors",
                    {{{"name", "Bia Souza"}, {"role", "illustrator"}},
                     {{"name", "Carl Berg"}, {"role", "translator"}},
                     {{"name", "Duda Reis"}, {"role", "author"}}}},
                   {"series", "Aldebaran"},
                   {"seriesIndex", 2}};
  // The font paths must equal the resource names below, as the map's image source must equal
  // "worldmap.png".
  const std::string css =
      "@font-face { font-family: \"Lora\"; src: url(\"fonts/lora-400.woff2\") format(\"woff2\"); }\n"
      "@font-face { font-family: \"Lora\"; font-weight: 700; src: url(\"fonts/lora-700.woff2\") format(\"woff2\"); }\n"
      "body { font-family: \"Lora\", serif; line-height: 1.5; }\n"
      "h2 { font-size: 1.2em; }\n.scene-break { text-align: center; }\n";
  json resources = json::array();
  resources.push_back({{"name", "worldmap.png"}, {"mime", "image/png"}, {"bytes", byte_array(make_png(64, 48))}});
  for (const char* font : {"fonts/lora-400.woff2", "fonts/lora-700.woff2"}) {
    // Just the WOFF2 signature, filled up with zeros to 256 bytes; no glyphs are in it.
    Bytes woff2 = bytes_of("wOF2");
    woff2.resize(256, 0);
    resources.push_back({{"name", font}, {"mime", "font/woff2"}, {"bytes", byte_array(woff2)}});
  }
  return {{"title", "O Farol & a Névoa"},
          {"chapters", chapters},
          {"metadata", metadata},
          {"coverPng", byte_array(make_png(160, 240))},
          {"labels", {{"tableOfContents", "Sumário"}}},
          {"stylesheet", css},
          {"resources", resources}};
}

nlohmann::json representative_zip_args() {
  // The last entry has empty content, to cover a zero-length file.
  return {{"entries",
           {{{"name", "[Content_Types].xml"}, {"content", "<?xml version=\"1.0\"?><Types/>"}},
            {{"name", "_rels/.rels"}, {"content", "<Relationships/>"}},
            {{"name", "word/document.xml"}, {"content", "<w:document>Olá, névoa</w:document>"}},
            {{"name", "word/styles.xml"}, {"content", ""}}}}};
}

// Gives one result per file, in the order of the arguments. Reports are expected in that same
// order.
std::vector<RunResult> epubcheck(const std::vector<std::filesystem::path>& files) {
  std::string command = "java -Xss1024k -cp " + shell_quote(EPUBCHECK_JAR) + " " + shell_quote(EPUBCHECK_BOOKS);
  for (const auto& file : files) command += " " + shell_quote(file.string());
  const RunResult all = run(command);
  // Each report ends with a line "== STATUS PATH"; without it (the checker
  // itself failed) a file's result is the whole output.
  std::vector<RunResult> out;
  std::size_t start = 0;
  for (const auto& file : files) {
    const std::string end = "\n== ";
    const std::size_t mark = all.output.find(end, start);
    // The search starts past the line break that opens the marker, or it would find that one
    // again.
    const std::size_t line_end = mark == std::string::npos ? mark : all.output.find('\n', mark + 1);
    // The line must also end with the path expected at this point. If not, start stays put, so the
    // next file is tried against the same report.
    if (mark == std::string::npos || line_end == std::string::npos ||
        all.output.compare(line_end - file.string().size(), file.string().size(), file.string()) != 0) {
      out.push_back({-1, all.output});
      continue;
    }
    // For the output "ok", line break, "== 0 /a", line break, the mark is at 2 and the status at
    // 6, where atoi stops at the space. The report is the first three characters, and the next one
    // starts at 11.
    out.push_back({std::atoi(all.output.c_str() + mark + end.size()), all.output.substr(start, mark + 1 - start)});
    start = line_end + 1;
  }
  return out;
}

}  // namespace kestrelon::epub::testing
