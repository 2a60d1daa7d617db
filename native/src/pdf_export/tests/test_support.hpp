/*
 * Lets a test go from JSON text to a PdfSpec, or build blocks and a Courier spec by hand, and then
 * inspect the finished PDF with command-line tools. The usual path is spec_from, build_pdf,
 * write_file into a TempDir, then run_command on that path. The TempDir must outlive the commands
 * that read its files, because its destructor deletes the directory.
 */
#pragma once
// Helpers shared by the typesetter's tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pdf_export/fonts.hpp"
#include "pdf_export/layout.hpp"
#include "pdf_export/pdf_export.hpp"

namespace kestrelon::pdf::testing {

inline PdfSpec spec_from(const std::string& json_text) { return parse_pdf_spec(nlohmann::json::parse(json_text)); }

// The reader's message for a spec, or "(read)" when it reads.
inline std::string read_message(const std::string& json_text) {
  try {
    spec_from(json_text);
  } catch (const ReadError& e) {
    return e.what();
  }
  return "(read)";
}

inline Block body(std::string text, BlockStyle style = BlockStyle::Body) {
  Block b;
  b.style = style;
  b.spans.push_back(Span{std::move(text), false, false});
  return b;
}

// A spec with Courier (every character 600 units) at 10 pt: 6 pt a character.
inline PdfSpec courier_spec(float line_height = 1.2f) {
  PdfSpec s;
  s.title = "t";
  s.page = PageSpec{148, 210, 18, 18, 18, 14};
  s.family = FontFamily::Mono;
  s.size_pt = 10;
  s.line_height = line_height;
  return s;
}

struct CommandResult {
  int status;
  std::string output;
};

// Runs a shell command and captures its standard output.
inline CommandResult run_command(const std::string& command) {
  // Status -1 stands until the pipe is closed, so a command that could not start never passes for
  // a success.
  CommandResult r{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.output.append(buf, n);
  // This is the wait status, not the bare exit code (exit 1 reads as 256 on Linux), so compare it
  // with 0.
  r.status = pclose(pipe);
  return r;
}

inline bool have_tool(const std::string& name) {
  return run_command("command -v " + name + " >/dev/null 2>&1").status == 0;
}

class TempDir {
 public:
  TempDir() {
    // mkdtemp overwrites the X letters in place and needs a writable buffer.
    std::string templ = (std::filesystem::temp_directory_path() / "kestrelon-pdf-XXXXXX").string();
    path_ = mkdtemp(templ.data());
  }
  ~TempDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::filesystem::path file(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kestrelon::pdf::testing
