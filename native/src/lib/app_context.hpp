#pragma once
#include <memory>
#include <string_view>

#include "kshell/kshell.hpp"

namespace kestrelon {

// The configuration text as built into the program, unchanged.
extern const std::string_view config_text;
// The window's permissions and scopes.
extern const std::string_view permissions_text;
// The 32 x 32 RGBA default window icon.
extern const std::string_view window_icon_rgba;

// Assembles the built-in configuration of the shell. Throws when a value
// cannot be parsed (the start-up then exits with code 101).
kshell::Context build_app_context(std::shared_ptr<const kshell::AssetProvider> assets);

}  // namespace kestrelon
