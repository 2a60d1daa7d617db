#pragma once
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kshell/kshell.hpp"

namespace kestrelon {

// The configuration text as built into the program, unchanged.
extern const std::string_view config_text;
// The window's permissions and scopes.
extern const std::string_view permissions_text;
// The 32 x 32 RGBA default window icon.
extern const std::string_view window_icon_rgba;
// The window's icon at each of the sizes KESTRELON_ICON_SIZES lists (the
// default size among them), RGBA, one size after the other in that order.
extern const std::string_view window_icons_rgba;

// A configuration text parsed: a fatal stop when it is not JSON or has no
// text "identifier" (neither can happen with the text the build carries).
nlohmann::json parse_configuration(std::string_view text);
// The built-in configuration text, parsed once per process on first use;
// the profile guard and the context read this one parse.
const nlohmann::json& built_in_configuration();
// Its "identifier": the name of the program's per-user folders.
const std::string& app_identifier();

// Assembles the shell's context from the built-in configuration. Throws when
// a value cannot be parsed (the start-up then exits with code 101).
kshell::Context build_app_context(std::shared_ptr<const kshell::AssetProvider> assets);

}  // namespace kestrelon
