/*
 * Sends path commands to the plugin through one helper and compares each answer with a fixed
 * expectation. Folder names come first and must land under the temporary directory given to the
 * fake app, then a table of path operations on text alone, then the working directory and a
 * malformed argument. The table's paths are never created here, so those answers can't depend on
 * the disk.
 */
#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "kshell/plugins.hpp"

using namespace kshell_test;

TEST(PathPlugin, FoldersAndLexicalOperations) {
  TempDir dir;
  FakeApp app(dir.path());
  auto path = kshell::plugins::path();
  // The answer is read as soon as call returns, with no event loop run in between.
  auto run = [&](const std::string& op, json args) { return call(*path, app, op, std::move(args)); };

  EXPECT_EQ(run("resolve_directory", {{"directory", "AppData"}})->json_value(), dir.str("data"));
  EXPECT_EQ(run("resolve_directory", {{"directory", "AppLocalData"}, {"path", "EBWebView"}})->json_value(),
            dir.str("local") + "/EBWebView");
  EXPECT_EQ(run("resolve_directory", {{"directory", "AppConfig"}})->json_value(), dir.str("config"));
  EXPECT_EQ(run("resolve_directory", {{"directory", "AppCache"}})->json_value(), dir.str("cache"));
  EXPECT_EQ(run("resolve_directory", {{"directory", "AppLog"}})->json_value(), dir.str("log"));
  // Only the start of the message is compared, so whatever follows the variant name may change
  // freely.
  EXPECT_TRUE(
      run("resolve_directory", {{"directory", "Home"}})
          ->error->starts_with("invalid args `directory` for command `resolve_directory`: unknown variant `Home`"));

  // Joining a, .., .., b gives ../b: the first .. cancels a, the second has nothing left to cancel
  // and stays. At the root it is dropped instead, so /.. gives /.
  struct Case {
    const char* op;
    json args;
    json expected;  // a string: the answer; null: an error
  } cases[] = {
      {"join",
       {{"paths", {"/home/ana/.local/share/app", "autosave.kestrel.json"}}},
       "/home/ana/.local/share/app/autosave.kestrel.json"},
      {"join", {{"paths", {"/a/", "b//c/", "./d"}}}, "/a/b/c/d"},
      {"join", {{"paths", {"/a", "/b"}}}, "/b"},
      {"join", {{"paths", {"a", "..", "..", "b"}}}, "../b"},
      {"join", {{"paths", {"/a", "", "b"}}}, "/a/b"},
      {"normalize", {{"path", "/a/./b/../c/"}}, "/a/c"},
      {"normalize", {{"path", "/.."}}, "/"},
      {"normalize", {{"path", ""}}, "."},
      {"dirname", {{"path", "/a/b/Saga.kestrel"}}, "/a/b"},
      {"dirname", {{"path", "/a"}}, "/"},
      {"dirname", {{"path", "/"}}, nullptr},
      {"basename", {{"path", "/a/b/Saga.kestrel"}}, "Saga.kestrel"},
      {"basename", {{"path", "/a/b/Saga.kestrel"}, {"ext", ".kestrel"}}, "Saga"},
      {"basename", {{"path", "/a/b/"}}, "b"},
      {"basename", {{"path", "/"}}, nullptr},
      {"extname", {{"path", "/a/Saga.kestrel"}}, "kestrel"},
      {"extname", {{"path", "/a/.hidden"}}, nullptr},
      {"extname", {{"path", "/a/noext"}}, nullptr},
      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a/b"}}, false},
  };
  for (const auto& c : cases) {
    auto a = run(c.op, c.args);
    if (c.expected.is_null()) {
      EXPECT_TRUE(a->error.has_value()) << c.op << " " << c.args.dump();
    } else {
      // Stops the whole test here, because the next line needs a value to read.
      ASSERT_TRUE(a->value.has_value()) << c.op << " " << c.args.dump() << ": " << a->error.value_or("");
      EXPECT_EQ(a->json_value(), c.expected) << c.op << " " << c.args.dump();
    }
  }
  // Relative parts start from the process's working directory, so the expectation is built at run
  // time.
  auto resolved = run("resolve", {{"paths", {"x", "y"}}})->json_value().get<std::string>();
  EXPECT_EQ(resolved, fs::current_path().string() + "/x/y");
  EXPECT_EQ(run("join", {{"paths", "a"}})->error,
            "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence");
}
