// The built-in configuration as the shell receives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "host/app_context.hpp"
#include "kshell/assets.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using host_test::run_process;
using nlohmann::json;

// Builds the application context with a null argument and compares its fields with fixed values,
// so a change to the built-in configuration has to be matched here. The later tests compare the
// version with the web package's JSON files, split the content policy into directives, parse the
// embedded configuration text, and run a separate program to observe a build that fails. Each test
// builds or reads what it needs, so they share no state and can run in any order.
TEST(Configuration, WindowIdentityAndPlugins) {
  auto ctx = kestrelon::build_app_context(nullptr);
  EXPECT_EQ(ctx.product_name, "Kestrelon");
  EXPECT_EQ(ctx.identifier, "dev.qorv.kestrelon");
  ASSERT_EQ(ctx.windows.size(), 1u);
  const auto& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(w.title, "Kestrelon");
  EXPECT_EQ(std::make_pair(w.width, w.height), std::make_pair(800, 600));
  EXPECT_EQ(std::make_pair(w.min_width, w.min_height), std::make_pair(360, 500));
  EXPECT_TRUE(w.maximized);
  EXPECT_FALSE(w.zoom_hotkeys);
  // A fatal check, because indexing a missing key on this mutable JSON value would insert a null
  // and the string read below would throw.
  ASSERT_TRUE(ctx.plugins.contains("updater"));
  auto endpoint = ctx.plugins["updater"]["endpoints"][0].get<std::string>();
  EXPECT_NE(endpoint.find("https://"), std::string::npos);
  // The double-brace placeholders are still literal text here: the context holds the address as a
  // template.
  EXPECT_NE(endpoint.find("/update/qorvdev/kestrelon/{{target}}-{{arch}}/{{current_version}}"), std::string::npos);
  EXPECT_EQ(ctx.plugins["updater"]["pubkey"].get<std::string>().size(), 152u);
  EXPECT_EQ(ctx.icon_rgba.size(), 4096u);
  // Four bytes make a pixel, so 4096 bytes are 1024 pixels and index 3 is the alpha byte of the
  // first.
  EXPECT_EQ(ctx.icon_rgba[3], 0) << "the corner pixel is fully transparent";
  EXPECT_EQ(ctx.capability.granted.size(), 129u);
  EXPECT_EQ(ctx.capability.window_pattern, "main");
  EXPECT_EQ(ctx.capability.fs_allow.size(), 17u);
  EXPECT_EQ(ctx.capability.fs_deny, std::vector<std::string>{"$APPLOCALDATA/EBWebView/**"});
  EXPECT_EQ(ctx.capability.url_allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  for (const char* refused : {"process:exit", "window:close", "window:set_title", "fs:rename", "shell:execute"})
    EXPECT_FALSE(ctx.capability.granted.count(refused)) << refused;
}

// The page's package says the version; its lock file keeps copies of it.
TEST(Configuration, VersionIsThePagePackages) {
  const auto package = json::parse(host_test::slurp(fs::path(KESTRELON_WEB_DIR) / "package.json"));
  const auto lock = json::parse(host_test::slurp(fs::path(KESTRELON_WEB_DIR) / "package-lock.json"));
  // `at` throws on a missing key, which fails the test instead of comparing against a null.
  const std::string version = package.at("version");
  EXPECT_NE(version, "");
  EXPECT_EQ(kestrelon::build_app_context(nullptr).version, version);
  EXPECT_EQ(lock.at("version"), version) << "package-lock.json";
  EXPECT_EQ(lock.at("packages").at("").at("version"), version) << "package-lock.json";
}

TEST(Configuration, PolicyDirectivesInOrderWithScriptHashes) {
  auto ctx = kestrelon::build_app_context(nullptr);
  const std::vector<std::string> directives = {"default-src", "script-src", "style-src",
                                               "img-src",     "font-src",   "connect-src"};
  std::vector<std::string> seen;
  std::istringstream in(ctx.csp);
  std::string part;
  while (std::getline(in, part, ';')) {
    while (!part.empty() && part[0] == ' ') part.erase(0, 1);
    // Keeps only the directive's name: " img-src 'self' data:" loses its leading space and is cut
    // at the next one, giving "img-src".
    seen.push_back(part.substr(0, part.find(' ')));
  }
  EXPECT_EQ(seen, directives);
  EXPECT_NE(ctx.csp.find("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' "
                         "data: blob:"),
            std::string::npos);
  EXPECT_NE(ctx.csp.find("font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost https://"),
            std::string::npos);
  EXPECT_EQ(ctx.csp.find("ws://"), std::string::npos) << "the development server is not in the served policy";

  // Hashes join the end of script-src in the order given, before its semicolon; an empty list
  // leaves the policy as it was.
  auto with = kshell::policy_with_hashes(ctx.csp, {"'sha256-A'", "'sha256-B'"});
  EXPECT_NE(with.find("script-src 'self' 'sha256-A' 'sha256-B'; style-src"), std::string::npos) << with;
  EXPECT_EQ(kshell::policy_with_hashes(ctx.csp, {}), ctx.csp);
}

TEST(Configuration, EmbeddedTextIsTheConfigurationFile) {
  auto doc = json::parse(kestrelon::config_text);
  EXPECT_EQ(doc["identifier"], "dev.qorv.kestrelon");
  EXPECT_TRUE(doc["plugins"].contains("updater"));
  // Searches the raw text, since parsing discards the whitespace being checked.
  EXPECT_NE(std::string(kestrelon::config_text).find("\n  \"productName\": \"Kestrelon\""), std::string::npos)
      << "two-space indentation";
}

TEST(Configuration, FailedBuildExitsWith101AndOneLine) {
  auto tmp = fs::temp_directory_path() / "kestrelon-failcfg";
  fs::create_directories(tmp);
  auto r = run_process("env LOCALAPPDATA=" + tmp.string() + " DISPLAY= " KESTRELON_FAILCFG);
  EXPECT_EQ(r.status, 101);
  // Counts line ends, so a message without its final newline would fail too.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("panicked"), std::string::npos) << r.err;
  fs::remove_all(tmp);
}
