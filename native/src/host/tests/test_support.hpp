/*
 * Helpers that read a whole file as bytes and run a shell command, collecting its exit code and
 * both output streams.
 */
#pragma once
// What the host's tests share: reading files and running a process.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace host_test {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct ProcessResult {
  int status;
  std::string out;
  std::string err;
};

inline ProcessResult run_process(const std::string& cmd) {
  // popen gives one pipe, used for standard output, so standard error goes through a file named
  // after this process.
  fs::path err = fs::temp_directory_path() / ("kestrelon-err-" + std::to_string(::getpid()));
  FILE* p = ::popen((cmd + " 2>" + err.string()).c_str(), "r");
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  int status = ::pclose(p);
  // The error file is read only after pclose has waited for the command. A command ended by a
  // signal gives -1.
  ProcessResult r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, slurp(err)};
  fs::remove(err);
  return r;
}

}  // namespace host_test
