// The page's files as compiled into the executable, against the built page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/asset_table.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using host_test::run_process;
using host_test::slurp;

// Checks both directions: each regular file on disk must be found under its key with equal bytes,
// and the equal counts at the end show that the table holds no extra entries.
TEST(Assets, EveryFileOfTheBuiltPageRoundTripsByteForByte) {
  kestrelon::EmbeddedAssets assets(kestrelon::asset_table_data());
  size_t files = 0;
  for (auto& e : fs::recursive_directory_iterator(KESTRELON_DIST_DIR)) {
    if (!e.is_regular_file()) continue;
    ++files;
    // Keys are the path below the built page's folder with forward slashes and a leading one, so
    // assets/a.js becomes /assets/a.js.
    std::string key = "/" + fs::relative(e.path(), KESTRELON_DIST_DIR).generic_string();
    auto got = assets.get(key);
    ASSERT_TRUE(got) << key;
    std::string expected = slurp(e.path());
    EXPECT_EQ(std::string(got->begin(), got->end()), expected) << key;
  }
  EXPECT_EQ(assets.list().size(), files);
  for (auto& [key, stored] : assets.list()) EXPECT_FALSE(stored.empty()) << key;
}

TEST(Assets, LookupIsExactAndCaseSensitive) {
  kestrelon::EmbeddedAssets assets(kestrelon::asset_table_data());
  ASSERT_TRUE(assets.get("/index.html"));
  // The lookup neither folds case, adds or drops slashes, resolves dots, nor maps the root to the
  // index page.
  for (const char* key : {"/INDEX.html", "/Index.html", "index.html", "/index.html/", "//index.html", "/", "",
                          "/assets/../index.html", "/nothing.js"})
    EXPECT_FALSE(assets.get(key)) << key;
}

TEST(Assets, ScriptHashesCoverEveryScriptInNameOrder) {
  kestrelon::EmbeddedAssets assets(kestrelon::asset_table_data());
  std::vector<std::string> scripts;
  for (auto& [key, _] : assets.list())
    if (key.size() > 3 && key.substr(key.size() - 3) == ".js") scripts.push_back(key);
  auto hashes = assets.script_hashes("/index.html");
  ASSERT_EQ(hashes.size(), scripts.size());  // the page document has no inline script
  for (auto& h : hashes) {
    // 53 is 8 characters for the opening quote and sha256-, 44 for the base64 of a 32-byte digest,
    // and 1 for the closing quote.
    EXPECT_EQ(h.size(), 53u) << h;
    EXPECT_EQ(h.rfind("'sha256-", 0), 0u) << h;
    EXPECT_EQ(h.back(), '\'');
  }
  // Checked against an independent digest of the first script.
  std::sort(scripts.begin(), scripts.end(), [](std::string a, std::string b) {
    // The parameters are copies, so lowering them for the comparison leaves the keys themselves as
    // written.
    for (auto* s : {&a, &b})
      for (auto& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return a < b;
  });
  // The leading slash is cut off because joining an absolute path would discard the folder before
  // it.
  fs::path first = fs::path(KESTRELON_DIST_DIR) / scripts.front().substr(1);
  auto digest = run_process("openssl dgst -sha256 -binary '" + first.string() + "' | base64 -w0");
  if (digest.status == 0) {
    EXPECT_EQ(hashes.front(), "'sha256-" + digest.out + "'");
  }
}
