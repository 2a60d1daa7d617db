#include <gtest/gtest.h>

#include "fake_app.hpp"
#include "kshell/plugins.hpp"
#include "kshell/scope.hpp"

using namespace kshell_test;
using kshell::FsScope;
using kshell::glob_match;
using kshell::normalize_absolute;
using kshell::UrlScope;

TEST(Scope, NormalizesLexically) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"/a/b/c", "/a/b/c"},
      {"/a//b/./c/", "/a/b/c"},
      {"/a/b/../../..", "/"},
      {"/../etc/passwd", "/etc/passwd"},
      {"/", "/"},
      {"a/b", std::nullopt},
      {"", std::nullopt},
      {"./x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_absolute(c.in), c.out) << c.in;
  EXPECT_EQ(normalize_absolute(std::string("/a/b\0/../../etc", 15)), std::nullopt) << "an embedded NUL";
}

TEST(Scope, GlobMatchesComponents) {
  struct Case {
    const char* pattern;
    const char* path;
    bool match;
  } cases[] = {
      {"/data", "/data", true},
      {"/data", "/data/x", false},
      {"/data/*", "/data/x", true},
      {"/data/*", "/data/x/y", false},  // "*" stays within one folder
      {"/data/*", "/data", false},
      {"/data/**", "/data/x/y/z", true},
      {"/data/**", "/data", true},
      {"/data/**", "/database/x", false},
      {"/data/**/z", "/data/z", true},
      {"/data/**/z", "/data/x/y/z", true},
      {"/data/**/z", "/data/x/y/q", false},
      {"/data/*.kestrel", "/data/Saga.kestrel", true},
      {"/data/*.kestrel", "/data/Saga.kestrel.json", false},
      {"/data/?.txt", "/data/a.txt", true},
      {"/data/?.txt", "/data/ab.txt", false},
      {"/data/*", "/data/.hidden", true},
      {"/data/**", "/data/../etc/passwd", false},  // ".." cannot climb out
      {"/data/**", "/data/x/../../etc", false},
      {"/data/**", "/data/x/../y", true},
      {"/data/./**", "/data/y", true},
      {"/data/**", "data/x", false},  // relative paths never match
      {"/Data/**", "/data/x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.path), c.match) << c.pattern << " ~ " << c.path;
}

TEST(Scope, RefusedWinsAndAdditionsCount) {
  FsScope scope({"/app/data", "/app/data/**", "/app/local/**"}, {"/app/local/EBWebView/**"});
  struct Case {
    const char* path;
    bool allowed;
  } cases[] = {
      {"/app/data", true},
      {"/app/data/autosave.kestrel.json", true},
      {"/app/local/cache.bin", true},
      {"/app/local/EBWebView/Default/Cookies", false},  // refused wins over the allowed folder
      {"/app/local/EBWebView", false},
      {"/app/local/x/../EBWebView/Cookies", false},
      {"/app/data/../../etc/passwd", false},
      {"/app/data/../local2/x", false},
      {"/home/u/Saga.kestrel", false},
      {"relative/path", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.path), c.allowed) << c.path;

  scope.add("/home/u/Saga.kestrel");
  scope.add("/home/u/books", true);
  scope.add("/app/local/EBWebView/picked");
  EXPECT_TRUE(scope.allows("/home/u/Saga.kestrel"));
  EXPECT_TRUE(scope.allows("/home/u/./Saga.kestrel"));
  EXPECT_FALSE(scope.allows("/home/u/Other.kestrel"));
  EXPECT_TRUE(scope.allows("/home/u/books"));
  EXPECT_TRUE(scope.allows("/home/u/books/a/b.epub"));
  EXPECT_FALSE(scope.allows("/home/u/books2/a.epub"));
  EXPECT_FALSE(scope.allows("/home/u/books/../secret"));
  EXPECT_FALSE(scope.allows("/app/local/EBWebView/picked")) << "an addition does not lift a refusal";
  EXPECT_EQ(FsScope::forbidden("/x"), "forbidden path: /x");
}

TEST(Scope, AdditionsSurviveARestart) {
  TempDir dir;
  const fs::path state = dir.path() / "data" / ".persisted-scope.json";
  {
    FsScope scope({}, {});
    scope.set_state_file(state);
    scope.load();  // nothing there yet
    scope.add("/home/u/Saga.kestrel");
    scope.add("/home/u/books/", true);
    scope.add("/home/u/Saga.kestrel");  // once only
    scope.add("not/absolute");
    EXPECT_EQ(scope.added().size(), 2u);
  }
  ASSERT_TRUE(fs::exists(state));
  FsScope next({}, {});
  EXPECT_FALSE(next.allows("/home/u/Saga.kestrel"));
  next.set_state_file(state);
  next.load();
  EXPECT_TRUE(next.allows("/home/u/Saga.kestrel"));
  EXPECT_TRUE(next.allows("/home/u/books/x.epub"));
  EXPECT_FALSE(next.allows("/home/u/other"));

  // A damaged state file is ignored (and the next addition writes a sound one).
  write_all(state, "{\"added\": [\"/home/u/Saga.kes");
  FsScope damaged({}, {});
  damaged.set_state_file(state);
  damaged.load();
  EXPECT_TRUE(damaged.added().empty());
  damaged.add("/home/u/New.kestrel");
  FsScope after({}, {});
  after.set_state_file(state);
  after.load();
  EXPECT_TRUE(after.allows("/home/u/New.kestrel"));
}

TEST(Scope, PersistedScopePluginKeepsItsFileInTheDataFolder) {
  TempDir dir;
  {
    FakeApp app(dir.path());
    auto plugin = kshell::plugins::persisted_scope();
    plugin->initialize(app);
    app.fs_scope().add("/srv/worlds/Saga.kestrel");
  }
  EXPECT_TRUE(fs::exists(dir.path() / "data" / ".persisted-scope.json"));
  FakeApp again(dir.path());
  EXPECT_FALSE(again.fs_scope().allows("/srv/worlds/Saga.kestrel"));
  kshell::plugins::persisted_scope()->initialize(again);
  EXPECT_TRUE(again.fs_scope().allows("/srv/worlds/Saga.kestrel"));
}

TEST(Scope, UrlScope) {
  UrlScope scope({"mailto:*", "tel:*", "http://*", "https://*"});
  struct Case {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://example.com/novidades?x=1#y", true},
      {"http://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+5511999999999", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"https:/example.com", false},
      {"", false},
      {"https://example.com/a b", false},
      {"https://example.com/\n", false},
      {" https://example.com", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.url), c.allowed) << c.url;
  EXPECT_FALSE(UrlScope().allows("https://example.com"));
}
