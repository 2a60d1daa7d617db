#pragma once
// Hand-over of world files named on the command line or by a second launch.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kshell {
class App;
}

namespace kestrelon {

// The first launch's world file, stored by the setup step and taken once by
// `take_pending_file`.
struct PendingFile {
  std::mutex mutex;
  std::optional<std::string> path;
};

// True for a non-empty argument that does not start with "-" and ends with
// ".kestrel" or ".kestrel.json" (letter case as written).
bool is_world_file_arg(const std::string& arg);
// The first argument after the program path that passes the test.
std::optional<std::string> pending_file_from_args(const std::vector<std::string>& args);

// Stores the first launch's world file in the application's PendingFile.
void store_pending_file(PendingFile& pending, const std::vector<std::string>& args);

// A relative path made absolute against the launch's working folder.
std::string absolute_against(const std::string& path, const std::string& cwd);

// A second launch handed over its arguments: emit `open-kestrel-file` with the
// world file (made absolute) and ask for the focus of window `main`.
void on_second_instance(kshell::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace kestrelon
