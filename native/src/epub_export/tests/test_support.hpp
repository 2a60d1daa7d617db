#pragma once
// Helpers of the packaging tests: temporary folders, external tools, small
// real files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.hpp"

namespace kestrelon::epub::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RunResult {
  int exit_code;
  std::string output;  // standard output and standard error together
};
// Runs a shell command line.
RunResult run(const std::string& command);
std::string shell_quote(std::string_view text);

void write_file(const std::filesystem::path& path, const Bytes& bytes);
void write_file(const std::filesystem::path& path, std::string_view text);
std::string read_file(const std::filesystem::path& path);

// A valid PNG picture of the given size; `noise` fills it with varied
// pixels (so it hardly compresses).
Bytes make_png(std::uint32_t width, std::uint32_t height, bool noise = false);

std::string text_of(const Bytes& bytes);
Bytes bytes_of(std::string_view text);

// Little-endian fields of a byte buffer.
std::uint16_t u16_at(const Bytes& b, std::size_t at);
std::uint32_t u32_at(const Bytes& b, std::size_t at);

}  // namespace kestrelon::epub::testing

#include <nlohmann/json.hpp>

namespace kestrelon::epub::testing {

// The arguments object of `export_epub` for a small but complete book, as
// the page sends it: metadata with every field, a cover, fonts, a picture,
// a stylesheet, front matter and chapters with subheadings.
nlohmann::json representative_book_args();
// The arguments object of `build_zip` for a small DOCX package.
nlohmann::json representative_zip_args();

// Runs epubcheck on several files in one Java start; answers each file's exit
// status and report, in the order given.
std::vector<RunResult> epubcheck(const std::vector<std::filesystem::path>& files);

}  // namespace kestrelon::epub::testing
