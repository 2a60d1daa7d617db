#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kshell/kshell.hpp"

namespace kestrelon {

// Starts the program; ends the process when the application exits.
[[noreturn]] void run(int argc, char** argv);

// The plugins the program starts with, in order (the single-instance hand-over
// first). The shell adds its own path service; setup_app the updater's.
std::vector<std::unique_ptr<kshell::Plugin>> startup_plugins();

// The setup step: optional updater plugins, then the pending world file.
std::optional<std::string> setup_app(kshell::App& app);

// Builds the configuration on a thread of its own with an 8 MiB stack; a
// failure while building ends the process with code 101.
kshell::Context build_context_on_thread();

}  // namespace kestrelon
