// Times build_pdf alone on the arguments of a build_pdf call and reports the
// peak memory it adds (the whole call is timed through kestrelon_cmd).
//
//   pdf_bench ARGS.json [RUNS]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "pdf_export/pdf_export.hpp"

namespace {

// Finds the first line that starts with `key` and returns the number after it, or -1 when no line
// does. stol skips the padding and stops at the unit, so "VmRSS:   2048 kB" gives 2048.
long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}

// Writing 5 makes the kernel lower VmHWM to the present resident size. The temporary stream is
// flushed and closed within this statement, so the reset is done before the timer starts.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: pdf_bench ARGS.json [RUNS]\n";
    return 64;
  }
  const int runs = argc > 2 ? std::stoi(argv[2]) : 5;
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();

  auto t0 = std::chrono::steady_clock::now();
  auto args = nlohmann::json::parse(text.str());
  const double parse_ms = ms_since(t0);
  t0 = std::chrono::steady_clock::now();
  auto spec = kestrelon::pdf::parse_pdf_spec(args.at("spec"));
  const double read_ms = ms_since(t0);
  // Frees the JSON tree, so that it is not part of the resident size each run starts from.
  args = nullptr;

  std::size_t words = 0;
  for (const auto& b : spec.blocks)
    for (const auto& s : b.spans) {
      std::istringstream w(s.text);
      std::string x;
      while (w >> x) ++words;
    }

  std::vector<double> times;
  std::size_t size = 0;
  long peak_added = 0;
  for (int i = 0; i < runs; ++i) {
    const long before = status_kib("VmRSS:");
    reset_peak();
    t0 = std::chrono::steady_clock::now();
    kestrelon::Bytes pdf = kestrelon::pdf::build_pdf(spec);
    // Taken while `pdf` is still alive, so neither freeing it nor reading /proc counts as build
    // time.
    times.push_back(ms_since(t0));
    peak_added = std::max(peak_added, status_kib("VmHWM:") - before);
    size = pdf.size();
  }
  // Sorted, front() is the best time and index size / 2 the median: index 2 of 5 runs, the upper
  // middle one of 4.
  std::sort(times.begin(), times.end());
  std::printf("spec: %zu blocks, %zu words\n", spec.blocks.size(), words);
  std::printf("JSON parse: %.1f ms, spec reader: %.1f ms\n", parse_ms, read_ms);
  std::printf("build_pdf alone: median %.1f ms, best %.1f ms over %d runs; PDF %zu bytes\n", times[times.size() / 2],
              times.front(), runs, size);
  std::printf("build_pdf peak memory added: %.1f MB\n", static_cast<double>(peak_added) / 1024.0);
  return 0;
}
