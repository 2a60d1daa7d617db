/*
 * Turns the two JSON texts and the raw icon bytes built into the program into one kshell::Context.
 * The configuration comes from the parse shared by the whole process, while the permissions are
 * parsed anew on each call. Values are checked as they are copied, and the first bad one ends the
 * work with an exception, so a caller gets a complete context or none.
 */
#include "host/app_context.hpp"

#include <regex>
#include <stdexcept>

namespace kestrelon {

namespace {

void check_semver(const std::string& v) {
  // Numeric parts take no leading zeros: 1.0.12 and 1.2.3-beta.1 match, 1.02.3 does not.
  static const std::regex re(R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$)");
  if (!std::regex_match(v, re)) throw std::runtime_error("invalid version " + v);
}

void check_url(const std::string& u) {
  static const std::regex re(R"(^[a-z][a-z0-9+.-]*://[^\s/]+(/\S*)?$)");
  if (!std::regex_match(u, re)) throw std::runtime_error("invalid URL " + u);
}

}  // namespace

kshell::Context build_app_context(std::shared_ptr<const kshell::AssetProvider> assets) {
#ifdef KESTRELON_FAIL_CONFIG_BUILD
  throw std::runtime_error("configuration build made to fail for a test");
#endif
  const auto& config = built_in_configuration();
  const auto perms = nlohmann::json::parse(permissions_text);
  kshell::Context ctx;

  // Identity.
  ctx.product_name = config.at("productName").get<std::string>();
  ctx.version = config.at("version").get<std::string>();
  check_semver(ctx.version);
  ctx.identifier = config.at("identifier").get<std::string>();

  // The one window.
  for (auto& w : config.at("app").at("windows")) {
    kshell::WindowConfig wc;
    // The defaults stand in for absent keys only; a key present with the wrong type throws. The
    // title's default needs product_name, so the identity is read first.
    wc.label = w.value("label", "main");
    wc.url = w.value("url", "index.html");
    wc.title = w.value("title", ctx.product_name);
    wc.width = w.value("width", 800);
    wc.height = w.value("height", 600);
    wc.min_width = w.value("minWidth", 0);
    wc.min_height = w.value("minHeight", 0);
    wc.maximized = w.value("maximized", false);
    wc.resizable = w.value("resizable", true);
    wc.zoom_hotkeys = w.value("zoomHotkeysEnabled", false);
    ctx.windows.push_back(wc);
  }

  // Security policy.
  ctx.csp = config.at("app").at("security").at("csp").get<std::string>();

  // Build settings: only the development server's address is checked.
  check_url(config.at("build").at("devUrl").get<std::string>());

  // Plugin settings.
  ctx.plugins = config.value("plugins", nlohmann::json::object());

  // Permissions and scopes of the window.
  auto& cap = ctx.capability;
  auto windows = perms.at("windows");
  // The capability holds a single pattern, so a list of none or several stops here instead of
  // losing entries.
  if (windows.size() != 1) throw std::runtime_error("exactly one window is granted");
  cap.window_pattern = windows.at(0).get<std::string>();
  if (cap.window_pattern.empty()) throw std::runtime_error("invalid window pattern");
  for (auto& g : perms.at("granted")) cap.granted.insert(g.get<std::string>());
  cap.fs_allow = perms.at("fs").at("allow").get<std::vector<std::string>>();
  cap.fs_deny = perms.at("fs").at("deny").get<std::vector<std::string>>();
  cap.url_allow = perms.at("url").at("allow").get<std::vector<std::string>>();

  // Assets and the default window icon.
  ctx.assets = std::move(assets);
  ctx.icon_size = 32;
  ctx.icon_rgba.assign(window_icon_rgba.begin(), window_icon_rgba.end());
  if (ctx.icon_rgba.size() != 32 * 32 * 4) throw std::runtime_error("window icon has the wrong size");
  std::size_t at = 0;
  for (int size : {KESTRELON_ICON_SIZES}) {
    // Four bytes a pixel: size 16 takes 1,024 bytes, size 48 takes 9,216. The bound is tested
    // before the slice is cut.
    std::size_t bytes = static_cast<std::size_t>(size) * size * 4;
    if (at + bytes > window_icons_rgba.size()) throw std::runtime_error("window icons are missing");
    // The default size is already in icon_rgba and is not stored twice, but the offset still moves
    // past its bytes to reach the next size.
    if (size != ctx.icon_size)
      ctx.more_icons.push_back(
          {size, std::vector<std::uint8_t>(window_icons_rgba.begin() + at, window_icons_rgba.begin() + at + bytes)});
    at += bytes;
  }
  // Bytes left over mean that the size list and the pixel data disagree.
  if (at != window_icons_rgba.size()) throw std::runtime_error("window icons have the wrong size");
  return ctx;
}

}  // namespace kestrelon
