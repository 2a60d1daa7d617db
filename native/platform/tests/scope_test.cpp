/*
 * Checks the rules that decide which paths and URLs a page may use, from plain text matching up to
 * real links on disk. Paths are normalized as text and matched against glob patterns; a file scope
 * also follows links, in paths and patterns alike, and a refused pattern wins over an allowed one.
 * Removal is judged more strictly than other access, since it would take along whatever a folder
 * holds. Paths added at run time go to a state file, which is set before it is loaded and stays
 * out of the page's reach.
 */
#include <gtest/gtest.h>

#include "allocation_count.hpp"
#include "fake_app.hpp"
#include "kshell/plugins.hpp"
#include "kshell/scope.hpp"

using namespace kshell_test;
using kshell::FsScope;
using kshell::glob_match;
using kshell::normalize_absolute;
using kshell::UrlScope;

// Only the text counts here; none of these paths has to exist. In "/a/b/../../.." the first two
// ".." drop b and a, and the third stays at the root. A path that does not start with "/" gives
// nullopt, since there is no folder to resolve it against.
TEST(Scope, NormalizesLexically) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"/a/b/c", "/a/b/c"}, {"/a//b/./c/", "/a/b/c"}, {"/a/b/../../..", "/"}, {"/../etc/passwd", "/etc/passwd"},
      {"/", "/"},           {"a/b", std::nullopt},    {"", std::nullopt},     {"./x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_absolute(c.in), c.out) << c.in;
  // The explicit length of 15 keeps the bytes after the NUL; built from the bare literal, the
  // string would end at "/a/b" and pass as a valid path.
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

  // Without the second argument only this one path is added, so its neighbour Other.kestrel stays
  // refused.
  scope.add("/home/u/Saga.kestrel");
  // With true the folder is added together with everything below it, at any depth. The match ends
  // at a component boundary, so books2 is not covered.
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

// Real links in a real folder: the scope decides on where a path leads.
TEST(Scope, LinksAreFollowedBeforeTheDecision) {
  TempDir dir;
  // Expected results below are built from this same text, so the temporary folder's own path must
  // not run through a link.
  const std::string data = dir.str("data"), outside = dir.str("outside");
  fs::create_directories(data + "/secret");
  fs::create_directories(data + "/books");
  fs::create_directories(outside + "/deep");
  write_all(outside + "/secret.txt", "x");
  write_all(data + "/books/saga.kestrel", "x");
  fs::create_directory_symlink(outside, data + "/out");               // inside -> outside
  fs::create_symlink(outside + "/secret.txt", data + "/passwd");      // a file inside -> outside
  fs::create_symlink("../outside/deep", data + "/relative");          // relative, climbing out
  fs::create_symlink(data + "/out", data + "/chain");                 // inside -> inside -> outside
  fs::create_directory_symlink(data + "/secret", data + "/hidden");   // inside -> refused
  fs::create_directory_symlink(data + "/books", outside + "/shelf");  // outside -> inside
  fs::create_symlink(data + "/loop2", data + "/loop1");               // loops
  fs::create_symlink(data + "/loop1", data + "/loop2");
  fs::create_symlink("self", data + "/self");
  fs::create_symlink(outside + "/new.txt", data + "/dangling-out");  // dangling
  fs::create_symlink(data + "/books/new.kestrel", data + "/dangling-in");
  fs::create_symlink(data + "/dangling-out", data + "/to-dangling");
  // The folder "missing" does not exist, so a resolver that stops at the first absent component
  // would overlook the link "out" behind it and take the path for one inside data.
  fs::create_symlink("missing/../out", data + "/detour");  // back from a missing folder onto a link

  // Just data is allowed and its secret folder refused, so a link can fail in two ways: by leaving
  // data, or by landing in secret.
  FsScope scope({data, data + "/**"}, {data + "/secret/**"});
  struct Case {
    std::string path;
    std::optional<std::string> permitted;  // what the system is given
  } cases[] = {
      {data + "/books/saga.kestrel", data + "/books/saga.kestrel"},
      {data + "/out", std::nullopt},
      {data + "/out/secret.txt", std::nullopt},
      {data + "/out/deep/new.txt", std::nullopt},
      {data + "/passwd", std::nullopt},
      {data + "/relative", std::nullopt},
      {data + "/relative/x", std::nullopt},
      {data + "/chain/secret.txt", std::nullopt},
      {data + "/hidden/cookies", std::nullopt},
      {data + "/hidden", std::nullopt},
      {outside + "/shelf/saga.kestrel", data + "/books/saga.kestrel"},
      {outside + "/shelf", data + "/books"},
      {outside + "/shelf/../secret.txt", std::nullopt},  // ".." is lexical: outside/secret.txt
      {data + "/loop1", std::nullopt},
      {data + "/loop1/x", std::nullopt},
      {data + "/self", std::nullopt},
      {data + "/dangling-out", std::nullopt},  // a write would create outside/new.txt
      {data + "/to-dangling", std::nullopt},
      {data + "/detour", std::nullopt},
      {data + "/detour/secret.txt", std::nullopt},
      {"/../../" + data.substr(1) + "/books", data + "/books"},
      {data + "/dangling-in", data + "/books/new.kestrel"},
      {data + "/missing/deeper/file", data + "/missing/deeper/file"},
      {data + "/out/../books", data + "/books"},  // lexically data/books
  };
  // The result of permit is the resolved path, not the one asked for, so what gets opened is what
  // was judged. A path whose end does not exist yet is still permitted when it resolves inside the
  // scope, as a new file needs; a loop resolves to nothing and is refused.
  for (const auto& c : cases) EXPECT_EQ(scope.permit(c.path), c.permitted) << c.path;

  // A removal takes the entry itself, but only when it leads nowhere refused.
  EXPECT_EQ(scope.permit_removal(data + "/dangling-in"), data + "/dangling-in");
  // Links in the parent folders are followed, but the last component is kept: shelf becomes
  // data/books and saga.kestrel stays.
  EXPECT_EQ(scope.permit_removal(outside + "/shelf/saga.kestrel"), data + "/books/saga.kestrel");
  // The entry "out" lies inside data, yet it leads outside, and that is enough to refuse its
  // removal.
  EXPECT_EQ(scope.permit_removal(data + "/out"), std::nullopt);
  EXPECT_EQ(scope.permit_removal(data + "/out/secret.txt"), std::nullopt);
  EXPECT_EQ(scope.permit_removal(data + "/hidden"), std::nullopt);
  // Reading through shelf is permitted above because it leads to data/books; removal is judged on
  // the entry too, and that lies in the outside folder.
  EXPECT_EQ(scope.permit_removal(outside + "/shelf"), std::nullopt) << "the link itself lies outside";

  // Two links are followed in turn: chain leads to out, and out to the outside folder, where deep
  // is.
  EXPECT_EQ(kshell::resolve_links(data + "/chain/deep"), outside + "/deep");
  EXPECT_EQ(kshell::resolve_links_but_last(data + "/chain"), data + "/chain");
  EXPECT_EQ(kshell::resolve_links(data + "/loop1"), std::nullopt);
}

// A page may send a path of a million components. Deciding on it takes work
// in proportion to its length: the square of it, a path of 2 MB, held the
// window for more than a minute. The work is told by the bytes allocated.
TEST(Scope, APathOfManyComponentsCostsItsLength) {
  TempDir dir;
  const std::string data = dir.str("data");
  fs::create_directories(data);
  FsScope scope({data, data + "/**"}, {data + "/secret/**"});
  std::string path = data;
  for (int i = 0; i < 20000; ++i) path += "/a";  // 40 kB, none of it there yet
  // Counting starts after the path is built and stops before the checks, so only the work of
  // permit is measured.
  kestrelon::allocations::Count count;
  const auto permitted = scope.permit(path);
  const std::size_t allocated = count.stop();
  EXPECT_EQ(permitted, path);
  // About 500 bytes for each byte of the path; the square took 30,000.
  EXPECT_LT(allocated, 1000 * path.size());
}

// The allowed and refused folders themselves may be reached through links
// (a home folder on another disk): the patterns are followed too.
TEST(Scope, PatternsFollowTheirOwnFolders) {
  TempDir dir;
  const std::string real = dir.str("disk/app");
  fs::create_directories(real + "/EBWebView");
  // The link stands above the app folder, so home/app and disk/app name the same folder by two
  // spellings.
  fs::create_directory_symlink(dir.str("disk"), dir.str("home"));
  const std::string app = dir.str("home/app");
  // The patterns use the spelling through the link. Both spellings are then permitted with the
  // real path as the result, and the refusal holds for both; comparing the text alone would let
  // disk/app/EBWebView slip past it.
  FsScope scope({app, app + "/**"}, {app + "/EBWebView/**"});
  EXPECT_EQ(scope.permit(app + "/autosave.kestrel.json"), real + "/autosave.kestrel.json");
  EXPECT_EQ(scope.permit(real + "/autosave.kestrel.json"), real + "/autosave.kestrel.json");
  EXPECT_FALSE(scope.allows(app + "/EBWebView/Cookies"));
  EXPECT_FALSE(scope.allows(real + "/EBWebView/Cookies"));
}

// Removing a folder removes what is in it, so permit_removal also refuses a folder below which a
// refused pattern could match, whether or not such an entry exists now.
TEST(Scope, ARefusedPathProtectsWhatHoldsIt) {
  TempDir dir;
  const std::string app = dir.str("app");
  for (const char* sub : {"/EBWebView/Default", "/books", "/EBWebViewOld"}) fs::create_directories(app + sub);
  write_all(app + "/autosave.kestrel.json", "{}");
  FsScope scope({app, app + "/**"}, {app + "/EBWebView/**", app + "/**/keys"});
  struct Case {
    std::string path;
    bool removable;
  } cases[] = {
      {app, false},  // holds EBWebView
      {app + "/EBWebView", false},
      {app + "/EBWebView/Default", false},
      {app + "/books/..", false},              // lexically the folder itself
      {app + "/autosave.kestrel.json", true},  // a file holds nothing
      {app + "/books", false},                 // "**/keys" may name books/keys
      {app + "/EBWebViewOld", false},
  };
  for (const auto& c : cases) EXPECT_EQ(scope.permit_removal(c.path).has_value(), c.removable) << c.path;

  FsScope plain({app, app + "/**"}, {app + "/EBWebView/**"});
  EXPECT_TRUE(plain.permit_removal(app + "/books").has_value());
  EXPECT_TRUE(plain.permit_removal(app + "/EBWebViewOld").has_value());
  EXPECT_FALSE(plain.permit_removal(app).has_value());
  EXPECT_TRUE(plain.permit(app).has_value()) << "the folder itself may still be read";

  // The question is whether the pattern can name something inside the folder, decided from the two
  // texts alone.
  EXPECT_TRUE(kshell::glob_reaches_within("/app/EBWebView/**", "/app"));
  EXPECT_TRUE(kshell::glob_reaches_within("/app/EBWebView/**", "/app/EBWebView/x"));
  EXPECT_FALSE(kshell::glob_reaches_within("/app/EBWebView/**", "/app/other"));
  // The pattern has exactly two components, so nothing below "/app/x", which has three or more,
  // can match it.
  EXPECT_FALSE(kshell::glob_reaches_within("/app/*.secret", "/app/x"));
  EXPECT_TRUE(kshell::glob_reaches_within("/app/*.secret", "/"));
}

// Each FsScope object stands for one run of the program, and the state file is all they share.
TEST(Scope, AdditionsSurviveARestart) {
  TempDir dir;
  const fs::path state = dir.path() / "state" / "persisted-scope.json";
  fs::create_directories(dir.path() / "books");
  // The link's target is never created: a picked path may name a file that does not exist yet.
  fs::create_symlink(dir.str("books") + "/Saga.kestrel", dir.path() / "link.kestrel");
  {
    FsScope scope({}, {});
    scope.set_state_file(state);
    // A missing state file is no error; the scope simply stays empty.
    scope.load();  // nothing there yet
    scope.add("/home/u/Saga.kestrel");
    scope.add("/home/u/books/", true);
    scope.add("/home/u/Saga.kestrel");  // once only
    scope.add("not/absolute");
    scope.add(dir.str("link.kestrel"));  // a picked link: what it leads to is added
    // Five additions leave three entries: Saga.kestrel, the books folder and the link's target.
    // The repeated path and the relative one are dropped.
    EXPECT_EQ(scope.added().size(), 3u);
  }
  ASSERT_TRUE(fs::exists(state));
  FsScope next({}, {});
  // Checked before load, so that the same path being allowed afterwards can only come from the
  // file.
  EXPECT_FALSE(next.allows("/home/u/Saga.kestrel"));
  next.set_state_file(state);
  next.load();
  EXPECT_TRUE(next.allows("/home/u/Saga.kestrel"));
  EXPECT_TRUE(next.allows("/home/u/books/x.epub"));
  EXPECT_FALSE(next.allows("/home/u/other"));
  // The stored entry is the target, and the link is followed to it again, so both names are
  // allowed.
  EXPECT_TRUE(next.allows(dir.str("link.kestrel")));
  EXPECT_TRUE(next.allows(dir.str("books/Saga.kestrel")));

  // The state file is the host's alone, even below a folder the user picked.
  next.add(dir.str(), true);
  EXPECT_TRUE(next.allows(dir.str("books/Saga.kestrel")));
  // The whole temporary folder has just been added, yet the state file in it stays refused;
  // otherwise the page could rewrite its own permissions.
  EXPECT_FALSE(next.allows(state.string()));
  // Removing a folder above the state file would delete the file with it, so both the state folder
  // and its parent are refused.
  EXPECT_FALSE(next.permit_removal(dir.str("state")).has_value());
  EXPECT_FALSE(next.permit_removal(dir.str()).has_value());

  // A damaged state file is ignored (and the next addition writes a sound one).
  write_all(state, "{\"added\": [\"/home/u/Saga.kes");
  FsScope damaged({}, {});
  damaged.set_state_file(state);
  damaged.load();
  EXPECT_TRUE(damaged.added().empty());
  // The scope named damaged is still alive when the next one loads, so the addition must have been
  // written at once and not on destruction.
  damaged.add("/home/u/New.kestrel");
  FsScope after({}, {});
  after.set_state_file(state);
  after.load();
  EXPECT_TRUE(after.allows("/home/u/New.kestrel"));
}

// The state lies in the shell's own folder; the page-writable file of earlier
// versions in the data folder widens nothing.
TEST(Scope, PersistedScopePluginKeepsItsFileOutOfThePagesReach) {
  TempDir dir;
  const std::string data = dir.str("data");
  fs::create_directories(data);
  // The planted pattern would allow every absolute path if it were loaded, which makes reading
  // this file by mistake easy to notice.
  write_all(data + "/.persisted-scope.json", "{\"added\":[\"/**\"]}");
  {
    FakeApp app(dir.path(), {data, data + "/**"});
    // Initializing the plugin ties the app's scope to its state file and loads it, so it has to
    // come before the additions that are meant to last.
    kshell::plugins::persisted_scope()->initialize(app);
    EXPECT_FALSE(app.fs_scope().allows("/etc/passwd")) << "the old file is not read";
    app.fs_scope().add("/srv/worlds/Saga.kestrel");
    EXPECT_FALSE(app.fs_scope().allows(dir.str("state/persisted-scope.json")));
  }
  EXPECT_TRUE(fs::exists(dir.path() / "state" / "persisted-scope.json"));
  EXPECT_EQ(read_all(data + "/.persisted-scope.json"), "{\"added\":[\"/**\"]}") << "nor touched";
  // A second app on the same folder plays the next run. The saved path is refused until the plugin
  // is initialized, which shows that the plugin brings it back and not the app itself.
  FakeApp again(dir.path(), {data, data + "/**"});
  EXPECT_FALSE(again.fs_scope().allows("/srv/worlds/Saga.kestrel"));
  kshell::plugins::persisted_scope()->initialize(again);
  EXPECT_TRUE(again.fs_scope().allows("/srv/worlds/Saga.kestrel"));
  EXPECT_FALSE(again.fs_scope().allows("/etc/passwd"));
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
      // A mail client must not be asked to attach a file of the user's.
      {"mailto:a@example.com?subject=Oi&body=Ol%C3%A1", true},
      {"mailto:a@example.com?attach=/home/u/.ssh/id_rsa", false},
      {"mailto:a@example.com?subject=x&Attachment=file:///etc/passwd", false},
      {"mailto:a@example.com?ATTACH=x", false},
      {"mailto:a@example.com?%61ttach=x", false},
      {"mailto:a@example.com%3Fattach=x", false},
      {"mailto:?body=x%26attach%3D%2Fetc%2Fpasswd", false},
      {"mailto:a@example.com?attached-note=x", true},
      {"https://example.com/?attach=x", true},
  };
  // For mailto, names are compared without regard to case and after decoding: "%61ttach" reads as
  // "attach", and "%3F" or "%26" may not bring in a field either. The name "attached-note" passes,
  // so a shared beginning is not enough to refuse, and an https link may carry "attach" freely.
  for (const auto& c : cases) EXPECT_EQ(scope.allows(c.url), c.allowed) << c.url;
  // A scope without patterns allows nothing, so forgetting to configure one closes it.
  EXPECT_FALSE(UrlScope().allows("https://example.com"));
}
