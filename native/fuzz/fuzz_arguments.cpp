// The typed JSON reader. A JSON text is parsed twice, into the plain tree and
// into the compact one that holds byte arrays as binary values; every reader
// must give the same value or the same message from both, and the compact
// tree must stand for exactly the plain one. Reading `spec` straight from the
// text must give what the tree gives.
#include <cstdint>
#include <string>

#include "epub_export/epub_export.hpp"
#include "fuzz_support.hpp"
#include "pdf_export/pdf_export.hpp"

namespace {

using kestrelon::json::Json;
using namespace kestrelon;

bool same_tree(const Json& compact, const Json& plain) {
  if (compact.is_binary()) {
    if (!plain.is_array() || plain.size() != compact.get_binary().size() || plain.empty()) return false;
    std::size_t i = 0;
    for (std::uint8_t b : compact.get_binary())
      if (!plain[i].is_number_unsigned() || plain[i++].get<std::uint64_t>() != b) return false;
    return true;
  }
  if (compact.type() != plain.type()) return false;
  if (compact.is_array()) {
    if (compact.size() != plain.size()) return false;
    for (std::size_t i = 0; i < compact.size(); ++i)
      if (!same_tree(compact[i], plain[i])) return false;
    return true;
  }
  if (compact.is_object()) {
    if (compact.size() != plain.size()) return false;
    for (auto a = compact.begin(), b = plain.begin(); a != compact.end(); ++a, ++b)
      if (a.key() != b.key() || !same_tree(a.value(), b.value())) return false;
    return true;
  }
  return compact == plain;
}

// The outcome of a reader: its message, or a digest of the value read.
template <class F>
std::string outcome(F read, const Json& v) {
  try {
    return "read: " + read(v);
  } catch (const ReadError& e) {
    const std::string message = e.what();
    if (message.empty()) fuzz::fail("a reader failed without a message");
    return message;
  }
}

std::string digest(const pdf::PdfSpec& s) {
  std::string d = s.title + '|' + s.author + '|' + s.running_head + '|' + std::to_string(s.blocks.size());
  for (const pdf::Block& b : s.blocks)
    for (const pdf::Span& span : b.spans) d += '|' + span.text + (span.bold ? "b" : "") + (span.italic ? "i" : "");
  return d;
}

std::string digest(const std::vector<epub::EpubChapter>& chapters) {
  std::string d;
  for (const auto& c : chapters) d += c.title + '|' + c.xhtml + '|' + std::to_string(c.subheadings.size()) + '|';
  return d;
}

std::string digest(const epub::EpubMetadata& m) {
  return m.author.value_or("-") + '|' + std::to_string(m.keywords.size()) + '|' +
         std::to_string(m.contributors.size()) + '|' + (m.series_index ? std::to_string(*m.series_index) : "-");
}

std::string digest(const std::vector<epub::EpubResource>& resources) {
  std::string d;
  for (const auto& r : resources) d += r.name + '|' + r.mime + '|' + std::string(r.bytes.begin(), r.bytes.end()) + '|';
  return d;
}

std::string digest(const std::vector<epub::ZipEntry>& entries) {
  std::string d;
  for (const auto& e : entries) d += e.name + '|' + e.content + '|';
  return d;
}

void compare_readers(const Json& compact, const Json& plain) {
  auto check = [&](auto read) {
    if (outcome(read, compact) != outcome(read, plain)) fuzz::fail("the compact tree reads differently");
  };
  check([](const Json& v) { return digest(pdf::parse_pdf_spec(v)); });
  check([](const Json& v) { return digest(epub::read_chapters(v)); });
  check([](const Json& v) { return digest(epub::read_metadata(v)); });
  check([](const Json& v) { return digest(epub::read_resources(v)); });
  check([](const Json& v) { return digest(epub::read_zip_entries(v)); });
  check([](const Json& v) { return epub::read_labels(v).table_of_contents; });
  check([](const Json& v) {
    const Bytes b = epub::read_bytes(v);
    return std::string(b.begin(), b.end());
  });
  check([](const Json& v) { return epub::read_text(v); });
  if (json::describe(compact) != json::describe(plain)) fuzz::fail("the compact tree is described differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > fuzz::kMaxInput) return 0;
  const std::string_view text = fuzz::text_of(data, size);
  const Json compact = json::parse_arguments(text);
  const Json plain = Json::parse(text, nullptr, false);
  if (compact.is_discarded() != plain.is_discarded()) fuzz::fail("the two parses disagree on what is JSON");
  if (plain.is_discarded()) return 0;
  if (!same_tree(compact, plain)) fuzz::fail("the compact tree is not the plain one");
  compare_readers(compact, plain);
  // The spec read a block at a time is the tree's, or nothing where the tree's
  // reading refuses.
  std::optional<pdf::PdfSpec> from_tree;
  if (plain.is_object() && plain.contains("spec")) {
    try {
      from_tree = pdf::parse_pdf_spec(plain.at("spec"));
    } catch (const ReadError&) {
    }
  }
  std::optional<pdf::PdfSpec> from_text;
  if (std::optional<pdf::QueuedBook> book = pdf::read_book_from_arguments(text)) {
    from_text = std::move(book->settings);
    from_text->blocks = book->blocks.drain();
  }
  if (from_text != from_tree) fuzz::fail("the spec read from the text differs");
  if (plain.is_object())
    for (auto it = plain.begin(); it != plain.end(); ++it) compare_readers(compact.at(it.key()), it.value());
  return 0;
}
