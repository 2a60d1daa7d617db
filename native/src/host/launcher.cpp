// kestrelon: the program as a desktop or a terminal starts it. While an
// instance runs, a launch hands its arguments and working folder over to it
// and ends, without loading the toolkit: most of a launch of the window
// program is the dynamic loader binding WebKitGTK's libraries, before its
// `main`. Otherwise the launch becomes the window program, in this process
// and with these arguments (exec), whose single-instance plugin settles the
// launch for every case this one leaves: an instance starting (the lock
// taken, the socket not yet bound), a socket left by a killed instance, an
// instance of another session on the data folder, two first launches at once.
//
// The window program lies beside this executable in the build tree, and
// under the library folder in an installation (KESTRELON_WINDOW_FROM_BINDIR).
// It is what an update replaces: this launcher keeps to the hand-over, and
// any launch it cannot hand over goes to the window program as it is.
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/app_context.hpp"
#include "kshell/plugins.hpp"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWindowProgram = "kestrelon-window";

fs::path own_folder() {
  std::error_code ec;
  std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
  // An executable replaced while it runs is named as deleted.
  const std::string deleted = " (deleted)";
  if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
  return ec ? fs::path() : fs::path(exe).parent_path();
}

[[noreturn]] void become_window_program(char** argv) {
  const fs::path folder = own_folder();
  fs::path failed = kWindowProgram;
  int error = ENOENT;
  if (!folder.empty()) {
    for (const fs::path& program :
         {folder / kWindowProgram, (folder / KESTRELON_WINDOW_FROM_BINDIR).lexically_normal()}) {
      ::execv(program.c_str(), argv);
      // A program that is there but cannot be run is the one to name.
      if (errno != ENOENT || error == ENOENT) {
        failed = program;
        error = errno;
      }
    }
  }
  kshell::fatal("Kestrelon cannot start its window program " + failed.string() + ": " + std::strerror(error));
}

}  // namespace

int main(int argc, char** argv) {
  const auto& config = kestrelon::built_in_configuration();
  kshell::plugins::hand_over_to_running_instance(kestrelon::app_identifier(),
                                                 config.value("productName", std::string()),
                                                 std::vector<std::string>(argv, argv + argc));
  become_window_program(argv);
}
