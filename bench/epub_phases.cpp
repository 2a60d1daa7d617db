// Times the phases of one export_epub call on an arguments file: parsing the
// JSON (streamed, byte arrays held compactly), reading the arguments,
// building (with the rewrite), the rewrite alone and writing the byte-array
// answer as text, without a JSON tree. Prints time and peak memory after each.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/typed_json.hpp"
#include "epub_export/epub_export.hpp"
#include "epub_export/package_rewrite.hpp"

using namespace kestrelon;
using Clock = std::chrono::steady_clock;

static long peak_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: epub_phases ARGS.json\n");
    return 64;
  }
  auto t0 = Clock::now();
  auto lap = [&](const char* phase) {
    const auto t1 = Clock::now();
    std::printf("  %-22s %8.1f ms   peak %7.1f MiB\n", phase,
                std::chrono::duration<double, std::milli>(t1 - t0).count(), peak_kib() / 1024.0);
    t0 = Clock::now();
  };
  nlohmann::json args;
  {
    std::ifstream in(argv[1], std::ios::binary);
    // Streamed, so the text is never held whole; byte arrays held compactly.
    args = json::parse_arguments(in);
  }
  lap("parse JSON (compact)");
  auto title = epub::read_text(args["title"]);
  auto chapters = epub::read_chapters(args["chapters"]);
  std::optional<epub::EpubMetadata> metadata = epub::read_metadata(args["metadata"]);
  std::optional<Bytes> cover = epub::read_bytes(args["coverPng"]);
  std::optional<epub::EpubLabels> labels = epub::read_labels(args["labels"]);
  std::optional<std::string> stylesheet = epub::read_text(args["stylesheet"]);
  std::optional<std::vector<epub::EpubResource>> resources = epub::read_resources(args["resources"]);
  args = nullptr;
  lap("read arguments");
  Bytes book = epub::export_epub(std::move(title), std::move(chapters), std::move(metadata), std::move(cover),
                                 std::move(labels), std::move(stylesheet), std::move(resources));
  lap("build + rewrite");
  const std::size_t size = book.size();
  book = epub::rewrite_package_document(std::move(book), "", std::nullopt);
  lap("rewrite alone (again)");
  std::string answer;
  answer.reserve(book.size() * 4 + 2);
  answer += '[';
  char digits[4];
  for (std::size_t i = 0; i < book.size(); ++i) {
    if (i) answer += ',';
    const int n = std::snprintf(digits, sizeof digits, "%u", book[i]);
    answer.append(digits, static_cast<std::size_t>(n));
  }
  answer += ']';
  lap("write answer");
  std::printf("  EPUB %.2f MB, answer %.2f MB\n", size / 1e6, answer.size() / 1e6);
  return 0;
}
