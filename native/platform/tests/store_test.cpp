/*
 * Sends commands to a store plugin the way the application would, over a temporary folder and a
 * fake application that supplies the path scope. A load answers a numeric handle, and the later
 * commands name their store by passing it as `rid`. Changes stay in memory until a save, so a test
 * that checks the disk either saves first or writes the file itself. A second plugin instance
 * plays the next run of the program, because the file is what it has in common with the first.
 */
#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "kshell/plugins.hpp"

using namespace kshell_test;

namespace {

// gtest builds a new fixture for each test, so no handle or file carries over. `dir` has to stay
// declared before `app`, whose root and scope are made from its path. The data folder is not
// created here; tests that put a file there make it first.
struct StoreFixture : ::testing::Test {
  TempDir dir;
  FakeApp app{dir.path(), {dir.str("data") + "/**"}};
  std::unique_ptr<kshell::Plugin> store = kshell::plugins::store();

  // A failed call is reported and then answered as a JSON null instead of throwing, so the test
  // goes on and a comparison around the call usually fails as well.
  json ok(const std::string& op, json args) {
    auto a = call(*store, app, op, std::move(args));
    EXPECT_TRUE(a->value.has_value()) << op << ": " << a->error.value_or("");
    return a->value ? a->json_value() : json();
  }
  // Empty when the call succeeds, so comparing it with an error text also fails if a call that
  // should be refused goes through.
  std::optional<std::string> fails(const std::string& op, json args) {
    return call(*store, app, op, std::move(args))->error;
  }
  fs::path prefs() const { return dir.path() / "data" / "preferences.json"; }
};

}  // namespace

TEST_F(StoreFixture, HandlesOnOneFileShareOneStore) {
  json a = ok("load", {{"path", "preferences.json"}});
  json b = ok("load", {{"path", "preferences.json"}});
  ASSERT_TRUE(a.is_number_unsigned());
  // Every load hands out a new handle, even for a file already loaded; what the two handles share
  // is the store behind them.
  EXPECT_NE(a, b);
  // get answers a pair, the value and whether the key exists. The flag is needed because null can
  // be stored: a missing key gives [null, false], a stored null [null, true].
  EXPECT_EQ(ok("get", {{"rid", a}, {"key", "locale"}}), json::array({nullptr, false}));

  ok("set", {{"rid", a}, {"key", "locale"}, {"value", "en"}});
  ok("set", {{"rid", b}, {"key", "recentFiles"}, {"value", {"/w/a.kestrel", "/w/b.kestrel"}}});
  ok("set", {{"rid", b}, {"key", "nothing"}, {"value", nullptr}});
  EXPECT_EQ(ok("get", {{"rid", b}, {"key", "locale"}}), json::array({"en", true}));
  EXPECT_EQ(ok("get", {{"rid", a}, {"key", "nothing"}}), json::array({nullptr, true})) << "a stored null exists";
  EXPECT_EQ(ok("has", {{"rid", a}, {"key", "recentFiles"}}), true);
  EXPECT_EQ(ok("length", {{"rid", a}}), 3);
  // Keys come back sorted by name, not in the order they were set (locale, recentFiles, nothing).
  EXPECT_EQ(ok("keys", {{"rid", a}}), json({"locale", "nothing", "recentFiles"}));
  EXPECT_EQ(ok("delete", {{"rid", a}, {"key", "nothing"}}), true);
  EXPECT_EQ(ok("delete", {{"rid", a}, {"key", "nothing"}}), false);
  // Parsed from text because a braced list of pairs that each begin with a string would be built
  // as a JSON object, not as an array of arrays.
  EXPECT_EQ(ok("entries", {{"rid", b}}),
            json::parse(R"([["locale","en"],["recentFiles",["/w/a.kestrel","/w/b.kestrel"]]])"));

  // get_store finds the loaded store; another file is another store.
  json c = ok("get_store", {{"path", "preferences.json"}});
  EXPECT_EQ(ok("get", {{"rid", c}, {"key", "locale"}}), json::array({"en", true}));
  // An unloaded file is a null answer, not an error, and get_store does not open it; that takes a
  // load.
  EXPECT_EQ(ok("get_store", {{"path", "other.json"}}), nullptr);
  json d = ok("load", {{"path", "other.json"}});
  EXPECT_EQ(ok("length", {{"rid", d}}), 0);
  EXPECT_FALSE(fs::exists(prefs())) << "nothing is written before save";
}

TEST_F(StoreFixture, SaveAndLoadAcrossRuns) {
  json rid = ok("load", {{"path", "preferences.json"}});
  ok("set", {{"rid", rid}, {"key", "soundEnabled"}, {"value", false}});
  ok("set", {{"rid", rid}, {"key", "analyticsCounters"}, {"value", {{"epubExports", 2}}}});
  ok("set", {{"rid", rid}, {"key", "lastOpenedFile"}, {"value", "/home/ana/Mundos/Saga.kestrel"}});
  ok("save", {{"rid", rid}});  // also creates the data folder
  ASSERT_TRUE(fs::exists(prefs()));
  EXPECT_EQ(json::parse(read_all(prefs()))["soundEnabled"], false);

  // This instance has no store in memory, so whatever it answers was read from the saved file.
  auto next = kshell::plugins::store();  // the next run
  auto r = call(*next, app, "load", {{"path", "preferences.json"}});
  json rid2 = r->json_value();
  EXPECT_EQ(call(*next, app, "get", {{"rid", rid2}, {"key", "analyticsCounters"}})->json_value(),
            json::array({{{"epubExports", 2}}, true}));
  EXPECT_EQ(call(*next, app, "get", {{"rid", rid2}, {"key", "lastOpenedFile"}})->json_value()[0],
            "/home/ana/Mundos/Saga.kestrel");

  // reload takes the file's content again; clear empties the memory only.
  write_all(prefs(), "{\"locale\":\"pt\"}");
  // The first instance still holds the three keys set above. Only locale is left afterwards, so
  // reload replaces the memory and does not merge into it.
  ok("reload", {{"rid", rid}});
  EXPECT_EQ(ok("keys", {{"rid", rid}}), json({"locale"}));
  ok("clear", {{"rid", rid}});
  EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
  EXPECT_EQ(read_all(prefs()), "{\"locale\":\"pt\"}");
}

TEST_F(StoreFixture, ADamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
  fs::create_directories(prefs().parent_path());
  // Cut off in the middle of a key, as a write that stopped halfway would leave it.
  const std::string damaged = "{\"locale\":\"pt\", \"recentFi";
  write_all(prefs(), damaged);
  json rid = ok("load", {{"path", "preferences.json"}});
  EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
  // The damaged file was moved, not copied, so its name is free for the next save.
  EXPECT_FALSE(fs::exists(prefs()));
  EXPECT_EQ(read_all(prefs().string() + ".damaged"), damaged);

  ok("set", {{"rid", rid}, {"key", "locale"}, {"value", "en"}});
  ok("save", {{"rid", rid}});
  EXPECT_EQ(json::parse(read_all(prefs())), json({{"locale", "en"}}));
  EXPECT_EQ(read_all(prefs().string() + ".damaged"), damaged) << "the backup is not overwritten";

  // A second damage gets a backup of its own; JSON that is not an object counts as damage.
  write_all(prefs(), "[1,2]");
  // A new plugin has nothing loaded for this file, so its load must read the disk.
  auto next = kshell::plugins::store();
  json rid2 = call(*next, app, "load", {{"path", "preferences.json"}})->json_value();
  EXPECT_EQ(call(*next, app, "length", {{"rid", rid2}})->json_value(), 0);
  EXPECT_EQ(read_all(prefs().string() + ".damaged"), damaged);
  // With `.damaged` taken, the next backup gets `-1`, and the one after it `-2`; an earlier backup
  // keeps its content.
  EXPECT_EQ(read_all(prefs().string() + ".damaged-1"), "[1,2]");

  // So is JSON nested too deep to be used: answering with it would overflow the stack.
  const std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  write_all(prefs(), deep);
  auto deeper = kshell::plugins::store();
  json rid4 = call(*deeper, app, "load", {{"path", "preferences.json"}})->json_value();
  // The brackets balance, so the text is well formed and depth alone condemns it. The missing key
  // shows that the store started empty.
  EXPECT_EQ(call(*deeper, app, "get", {{"rid", rid4}, {"key", "a"}})->json_value(), json::array({nullptr, false}));
  EXPECT_EQ(read_all(prefs().string() + ".damaged-2"), deep);

  // A byte-order mark is no damage.
  write_all(prefs(), "\xEF\xBB\xBF{\"a\":1}");
  auto third = kshell::plugins::store();
  json rid3 = call(*third, app, "load", {{"path", "preferences.json"}})->json_value();
  EXPECT_EQ(call(*third, app, "get", {{"rid", rid3}, {"key", "a"}})->json_value(), json::array({1, true}));
}

TEST_F(StoreFixture, NamesStayInsideTheDataFolder) {
  EXPECT_EQ(fails("load", {{"path", "../outside.json"}}), "forbidden path: ../outside.json");
  // Steps into `a`, back to the data folder and then one above it, so the check has to follow the
  // whole path, not just look at how it begins.
  EXPECT_EQ(fails("load", {{"path", "a/../../x.json"}}), "forbidden path: a/../../x.json");
  EXPECT_EQ(fails("load", {{"path", "/etc/passwd"}}), "forbidden path: /etc/passwd");
  EXPECT_EQ(fails("load", {{"path", ""}}), "forbidden path: ");
  // An absolute path is accepted when it lies in the scope. `data/sub/../abs.json` comes down to
  // `data/abs.json`, the same file as the plain name below.
  json rid = ok("load", {{"path", dir.str("data") + "/sub/../abs.json"}});
  json same = ok("load", {{"path", "abs.json"}});
  ok("set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
  EXPECT_EQ(ok("get", {{"rid", same}, {"key", "k"}}), json::array({1, true})) << "one store per file";
  EXPECT_EQ(fails("get", {{"rid", 999}, {"key", "k"}}), "no store is loaded under the handle 999");
  EXPECT_EQ(fails("get", {{"rid", "1"}, {"key", "k"}}),
            "invalid args `rid` for command `get`: invalid type: string \"1\", expected u32");
}

// Store names pass the same scope check as every other path: the web view's
// profile (here inside the data folder, as when the two folders coincide) and
// links out of the scope are refused, and nothing there is moved aside.
TEST(StoreScope, NamesObeyTheFileSystemScope) {
  TempDir dir;
  const std::string data = dir.str("data");
  // The third argument lists what is refused even though the second allows it.
  FakeApp app(dir.path(), {data, data + "/**"}, {data + "/EBWebView/**"});
  auto store = kshell::plugins::store();
  fs::create_directories(data + "/EBWebView/Default");
  fs::create_directories(dir.str("outside"));
  write_all(data + "/EBWebView/Default/Preferences", "not a store");
  write_all(dir.str("outside") + "/notes.json", "not a store either");
  fs::create_symlink(dir.str("outside") + "/notes.json", data + "/linked.json");
  fs::create_directory_symlink(data + "/EBWebView", data + "/profile");
  // In turn: an existing file, a file that does not exist, an absolute path, a path through a
  // linked folder and a linked file. The last two look allowed until the links are followed.
  for (const std::string& name : {std::string("EBWebView/Default/Preferences"), std::string("EBWebView/new.json"),
                                  data + "/EBWebView/Default/Preferences", std::string("profile/Default/Preferences"),
                                  std::string("linked.json")}) {
    EXPECT_EQ(call(*store, app, "load", {{"path", name}})->error, "forbidden path: " + name);
    EXPECT_EQ(call(*store, app, "get_store", {{"path", name}})->error, "forbidden path: " + name);
  }
  // This text is not JSON, so a load that got as far as reading it would have moved it aside as
  // damaged.
  EXPECT_EQ(read_all(data + "/EBWebView/Default/Preferences"), "not a store");
  EXPECT_FALSE(fs::exists(data + "/EBWebView/Default/Preferences.damaged"));
  EXPECT_FALSE(fs::exists(data + "/EBWebView/new.json"));
  EXPECT_EQ(read_all(dir.str("outside") + "/notes.json"), "not a store either");

  // A store whose file becomes a link out of the scope is not saved through it.
  json rid = call(*store, app, "load", {{"path", "preferences.json"}})->json_value();
  call(*store, app, "set", {{"rid", rid}, {"key", "locale"}, {"value", "en"}});
  // The link's target does not exist, so saving through it would create the file outside. The name
  // was allowed at load, hence the scope must be checked again at save.
  fs::create_symlink(dir.str("outside") + "/planted.json", data + "/preferences.json");
  EXPECT_EQ(call(*store, app, "save", {{"rid", rid}})->error, "forbidden path: " + data + "/preferences.json");
  EXPECT_FALSE(fs::exists(dir.str("outside") + "/planted.json"));
}

TEST_F(StoreFixture, AnUnreadableFileFailsTheLoadAndIsLeftAlone) {
  fs::create_directories(prefs());  // a folder where the file should be
  // Content that cannot be read is an error, unlike content that can be read but not parsed, which
  // is moved aside.
  EXPECT_TRUE(fails("load", {{"path", "preferences.json"}})->starts_with("failed to load store at path: "));
  EXPECT_TRUE(fs::is_directory(prefs()));
}
