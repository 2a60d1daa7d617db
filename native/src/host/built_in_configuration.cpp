// The built-in configuration text, parsed: a file of its own, so that the
// launcher, which reads only the identity, links none of the context's parts.
#include "host/app_context.hpp"

namespace kestrelon {

nlohmann::json parse_configuration(std::string_view text) {
  auto doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded()) kshell::fatal("the built-in configuration file is unreadable");
  if (!doc.is_object() || !doc.contains("identifier") || !doc["identifier"].is_string())
    kshell::fatal("the built-in configuration file has no identifier");
  return doc;
}

const nlohmann::json& built_in_configuration() {
  static const nlohmann::json config = parse_configuration(config_text);
  return config;
}

const std::string& app_identifier() { return built_in_configuration()["identifier"].get_ref<const std::string&>(); }

}  // namespace kestrelon
