#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fake_app.hpp"
#include "kill_harness.hpp"
#include "kshell/plugins.hpp"
#include "os_faults.hpp"
#include "fileio.hpp"

using namespace kshell_test;

namespace {

// An application whose scope allows its data folder and an "out" folder
// beside it, and refuses data/secret.
struct FsFixture : ::testing::Test {
  TempDir dir;
  std::string data = dir.str("data"), out = dir.str("out"), outside = dir.str("outside");
  FakeApp app{dir.path(), {data, data + "/**", out + "/**"}, {data + "/secret/**"}};
  std::unique_ptr<kshell::Plugin> fs = kshell::plugins::fs();

  void SetUp() override {
    fs::create_directories(data);
    fs::create_directories(out);
    fs::create_directories(outside);
  }
  std::shared_ptr<Answer> run(const std::string& op, json args) { return call(*fs, app, op, std::move(args)); }
  std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

}  // namespace

TEST_F(FsFixture, TextAndBytesRoundTrip) {
  const std::string file = data + "/autosave.kestrel.json";
  auto w = run("write_text_file", {{"path", file}, {"text", "{\"nome\":\"Ação\"}"}});
  ASSERT_EQ(w->value, "null") << w->error.value_or("");
  EXPECT_EQ(read_all(file), "{\"nome\":\"Ação\"}");
  EXPECT_EQ(run("read_text_file", {{"path", file}})->json_value(), "{\"nome\":\"Ação\"}");
  EXPECT_EQ(run("exists", {{"path", file}})->value, "true");
  EXPECT_EQ(run("exists", {{"path", data + "/nothing"}})->value, "false");

  // A byte-order mark is dropped; invalid UTF-8 is mended, not fatal.
  write_all(data + "/bom.kestrel", "\xEF\xBB\xBF{\"a\":1}");
  EXPECT_EQ(run("read_text_file", {{"path", data + "/bom.kestrel"}})->json_value(), "{\"a\":1}");
  write_all(data + "/bad.txt",
            "a\xFF"
            "b");
  EXPECT_EQ(run("read_text_file", {{"path", data + "/bad.txt"}})->json_value(),
            "a\xEF\xBF\xBD"
            "b");

  auto wb = run("write_file", {{"path", out + "/book.epub"}, {"data", {0, 1, 127, 128, 255}}});
  ASSERT_EQ(wb->value, "null") << wb->error.value_or("");
  EXPECT_EQ(read_all(out + "/book.epub"), std::string("\x00\x01\x7F\x80\xFF", 5));
  auto rb = run("read_file", {{"path", out + "/book.epub"}});
  EXPECT_EQ(rb->value, "[0,1,127,128,255]");
  EXPECT_EQ(rb->bytes, std::vector<std::uint8_t>({0, 1, 127, 128, 255}));
  EXPECT_EQ(run("read_text_file", {{"path", file}})->text, "{\"nome\":\"Ação\"}");

  // As the road for large payloads sends them: the bytes of the data, and
  // the text as UTF-8 bytes, mended like any text.
  const std::string raw("\x00\xFF\n\x80", 4);
  auto wr = run("write_file", {{"path", out + "/raw.bin"}, {"data", json::binary({0x00, 0xFF, '\n', 0x80})}});
  ASSERT_EQ(wr->value, "null") << wr->error.value_or("");
  EXPECT_EQ(read_all(out + "/raw.bin"), raw);
  auto wt =
      run("write_text_file", {{"path", data + "/w.kestrel"}, {"text", json::binary({'a', 0xC3, 0xA7, 0xFF, 'b'})}});
  ASSERT_EQ(wt->value, "null") << wt->error.value_or("");
  EXPECT_EQ(read_all(data + "/w.kestrel"),
            "a\xC3\xA7\xEF\xBF\xBD"
            "b");
}

TEST_F(FsFixture, PathsOutsideTheScopeAreForbidden) {
  write_all(outside + "/secret.txt", "x");
  fs::create_directories(data + "/secret");
  const std::string cases[] = {
      outside + "/secret.txt",
      data + "/../outside/secret.txt",  // ".." cannot climb out
      data + "/secret/cookies",        "relative/file.txt", "/etc/passwd",
  };
  for (const auto& path : cases) {
    for (const char* op : {"read_text_file", "read_file", "exists", "remove", "mkdir", "read_dir"}) {
      auto a = run(op, {{"path", path}});
      EXPECT_EQ(a->error, "forbidden path: " + path) << op;
    }
    auto w = run("write_text_file", {{"path", path}, {"text", "pwned"}});
    EXPECT_EQ(w->error, "forbidden path: " + path);
  }
  EXPECT_EQ(read_all(outside + "/secret.txt"), "x");
  EXPECT_FALSE(fs::exists(data + "/secret/cookies"));

  // A picked file joins the scope.
  app.fs_scope().add(outside + "/secret.txt");
  EXPECT_EQ(run("read_text_file", {{"path", outside + "/secret.txt"}})->json_value(), "x");
}

TEST_F(FsFixture, DotDotIsResolvedBeforeTheSystemSeesIt) {
  // data/link points outside; data/link/../x is data/x lexically, and that is
  // what gets written, not outside/../x.
  fs::create_directory_symlink(outside + "/deep", data + "/link");
  fs::create_directories(outside + "/deep");
  auto w = run("write_text_file", {{"path", data + "/link/../x.txt"}, {"text", "inside"}});
  ASSERT_EQ(w->value, "null") << w->error.value_or("");
  EXPECT_EQ(read_all(data + "/x.txt"), "inside");
  EXPECT_FALSE(fs::exists(outside + "/x.txt"));
}

// Links placed by anyone else (the page cannot make them) lead nowhere
// outside: every operation answers as for the path outside.
TEST_F(FsFixture, LinksDoNotLeadOutOfTheScope) {
  write_all(outside + "/secret.txt", "secret");
  fs::create_directory_symlink(outside, data + "/link");
  fs::create_symlink(outside + "/secret.txt", data + "/passwd");
  fs::create_symlink(outside + "/planted.txt", data + "/dangling");
  fs::create_directories(data + "/secret");
  fs::create_directory_symlink(data + "/secret", data + "/hidden");
  struct Case {
    const char* op;
    std::string path;
  } cases[] = {
      {"read_text_file", data + "/link/secret.txt"},
      {"read_file", data + "/passwd"},
      {"exists", data + "/link/secret.txt"},
      {"read_dir", data + "/link"},
      {"remove", data + "/link/secret.txt"},
      {"mkdir", data + "/link/new"},
      {"write_text_file", data + "/passwd"},
      {"write_text_file", data + "/dangling"},
      {"write_text_file", data + "/link/new.txt"},
      {"write_file", data + "/hidden/cookies"},
      {"remove", data + "/link"},
      {"read_dir", data + "/hidden"},
  };
  for (const auto& c : cases) {
    json args = {{"path", c.path}, {"text", "pwned"}, {"data", {1}}};
    EXPECT_EQ(run(c.op, args)->error, "forbidden path: " + c.path) << c.op << " " << c.path;
  }
  EXPECT_EQ(read_all(outside + "/secret.txt"), "secret");
  EXPECT_FALSE(fs::exists(outside + "/planted.txt"));
  EXPECT_FALSE(fs::exists(outside + "/new.txt"));
  EXPECT_FALSE(fs::exists(outside + "/new"));
  EXPECT_TRUE(fs::is_symlink(data + "/link"));

  // A link that stays inside works, and removing it leaves what it named.
  write_all(data + "/real.kestrel", "real");
  fs::create_symlink(data + "/real.kestrel", data + "/alias.kestrel");
  EXPECT_EQ(run("read_text_file", {{"path", data + "/alias.kestrel"}})->json_value(), "real");
  EXPECT_EQ(run("remove", {{"path", data + "/alias.kestrel"}})->value, "null");
  EXPECT_FALSE(fs::is_symlink(data + "/alias.kestrel"));
  EXPECT_EQ(read_all(data + "/real.kestrel"), "real");
}

// The data and the local folder may be one folder, with the web view's
// profile in it: removing the folder would remove the refused profile too.
TEST(FsRefused, ARemovalThatHoldsARefusedPathIsRefused) {
  TempDir dir;
  const std::string data = dir.str("data");
  FakeApp app(dir.path(), {data, data + "/**"}, {data + "/EBWebView/**"});
  auto plugin = kshell::plugins::fs();
  fs::create_directories(data + "/EBWebView/Default");
  fs::create_directories(data + "/books/old");
  write_all(data + "/EBWebView/Default/Cookies", "c");
  write_all(data + "/autosave.kestrel.json", "{}");
  for (const std::string& path : {data, data + "/EBWebView", data + "/books/../"}) {
    auto a = call(*plugin, app, "remove", {{"path", path}, {"recursive", true}});
    EXPECT_EQ(a->error, "forbidden path: " + path);
  }
  EXPECT_TRUE(fs::exists(data + "/EBWebView/Default/Cookies"));
  EXPECT_TRUE(fs::exists(data + "/autosave.kestrel.json"));
  EXPECT_EQ(call(*plugin, app, "remove", {{"path", data + "/books"}, {"recursive", true}})->value, "null");
  EXPECT_FALSE(fs::exists(data + "/books"));
  EXPECT_EQ(call(*plugin, app, "remove", {{"path", data + "/autosave.kestrel.json"}})->value, "null");
}

TEST_F(FsFixture, FoldersAndRemoval) {
  EXPECT_TRUE(run("mkdir", {{"path", data + "/a/b"}, {"recursive", false}})
                  ->error->starts_with("failed to create directory at path: " + data +
                                       "/a/b with error: No such file or directory (os error 2)"));
  EXPECT_EQ(run("mkdir", {{"path", data + "/a/b"}, {"recursive", true}})->value, "null");
  EXPECT_TRUE(fs::is_directory(data + "/a/b"));
  EXPECT_EQ(run("mkdir", {{"path", data + "/a/b"}, {"recursive", true}})->value, "null") << "already there";
  write_all(data + "/a/b/f.txt", "x");

  auto listed = run("read_dir", {{"path", data + "/a"}})->json_value();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["name"], "b");
  EXPECT_EQ(listed[0]["isDirectory"], true);

  EXPECT_TRUE(run("remove", {{"path", data + "/a"}})->error.has_value()) << "a full folder needs recursive";
  EXPECT_EQ(run("remove", {{"path", data + "/a"}, {"recursive", true}})->value, "null");
  EXPECT_FALSE(fs::exists(data + "/a"));
  EXPECT_EQ(run("remove", {{"path", data + "/gone.txt"}})->error,
            "failed to remove path: " + data + "/gone.txt with error: No such file or directory (os error 2)");
  EXPECT_EQ(run("read_text_file", {{"path", data + "/gone.txt"}})->error,
            "failed to open file at path: " + data + "/gone.txt with error: No such file or directory (os error 2)");
}

TEST_F(FsFixture, ArgumentErrors) {
  EXPECT_EQ(run("read_text_file", json::object())->error,
            "invalid args `path` for command `read_text_file`: command read_text_file missing required key path");
  EXPECT_EQ(run("read_text_file", {{"path", 3}})->error,
            "invalid args `path` for command `read_text_file`: invalid type: integer `3`, expected a string");
  EXPECT_EQ(run("write_text_file", {{"path", data + "/x"}})->error,
            "invalid args `text` for command `write_text_file`: command write_text_file missing required key text");
  EXPECT_EQ(run("write_file", {{"path", data + "/x"}, {"data", {1, 256}}})->error,
            "invalid args `data` for command `write_file`: invalid value: integer `256`, expected u8");
  EXPECT_FALSE(fs::exists(data + "/x"));
  EXPECT_EQ(run("open", {{"path", data + "/x"}})->error, "not available: plugin:fs|open");
}

TEST_F(FsFixture, WritesReplaceAtomicallyAndKeepTheModeAndLinks) {
  const std::string file = data + "/world.kestrel";
  write_all(file, "old");
  ::chmod(file.c_str(), 0640);
  ASSERT_EQ(run("write_text_file", {{"path", file}, {"text", "new"}})->value, "null");
  EXPECT_EQ(read_all(file), "new");
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(folder_entries(data), std::vector<std::string>{"world.kestrel"}) << "no temporary file left";

  // A link is written through, not replaced by a file.
  fs::create_symlink(file, data + "/link.kestrel");
  ASSERT_EQ(run("write_text_file", {{"path", data + "/link.kestrel"}, {"text", "via link"}})->value, "null");
  EXPECT_TRUE(fs::is_symlink(data + "/link.kestrel"));
  EXPECT_EQ(read_all(file), "via link");
}

TEST_F(FsFixture, AFailingWriteLeavesTheOldFile) {
  const std::string file = data + "/world.kestrel";
  const std::string old_text = "{\"schemaVersion\":1,\"kestrel\":{\"name\":\"Saga\"}}";
  write_all(file, old_text);

  // The write runs out of room half-way: the file-size limit stops it with EFBIG.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto a = run("write_text_file", {{"path", file}, {"text", std::string(100000, 'x')}});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_TRUE(a->error.has_value());
  EXPECT_EQ(*a->error, "failed to write file at path: " + file + " with error: File too large (os error 27)");
  EXPECT_EQ(read_all(file), old_text);
  EXPECT_EQ(folder_entries(data), std::vector<std::string>{"world.kestrel"}) << "the temporary file is removed";

  // A folder that cannot take a new file (here: the target's folder is missing).
  EXPECT_TRUE(run("write_text_file", {{"path", data + "/missing/x.kestrel"}, {"text", "x"}})->error.has_value());
}

TEST_F(FsFixture, AFailingWriteToAReadOnlyFolderLeavesTheOldFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const std::string file = out + "/world.kestrel";
  write_all(file, "old");
  ::chmod(out.c_str(), 0555);
  auto a = run("write_text_file", {{"path", file}, {"text", "new"}});
  ::chmod(out.c_str(), 0755);
  EXPECT_TRUE(a->error.has_value());
  EXPECT_EQ(read_all(file), "old");
}

// A file its owner made read-only is not written, though its folder would
// let a new file take its name: the write fails as a write into it would.
// Root may write any file, so the check runs as another user.
TEST_F(FsFixture, AReadOnlyFileIsNotReplaced) {
  const std::string file = data + "/world.kestrel";
  write_all(file, "old");
  ::chmod(file.c_str(), 0444);
  std::string failure = in_child([&]() -> std::string {
    if (::geteuid() == 0) {
      const uid_t nobody = 65534;
      ::chmod(dir.str().c_str(), 0755);
      if (::chown(data.c_str(), nobody, nobody) != 0 || ::chown(file.c_str(), nobody, nobody) != 0) return "no chown";
      if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) return "cannot become another user";
    }
    auto a = run("write_text_file", {{"path", file}, {"text", "new"}});
    if (a->error != "failed to write file at path: " + file + " with error: Permission denied (os error 13)")
      return "the write answered " + a->error.value_or(a->value.value_or(""));
    if (read_all(file) != "old") return "the file was replaced";
    if (folder_entries(data) != std::vector<std::string>{"world.kestrel"}) return "a temporary was left";
    return "";
  });
  EXPECT_EQ(failure, "");
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST(FileIo, Utf8IsMendedNotDropped) {
  using namespace kshell::detail;
  const std::string long_ascii(100, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"plain ação 🐦", "plain ação 🐦"},
      {"", ""},
      {"\xC3", "\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate is not UTF-8
      {"a\xF0\x9F\x90"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {long_ascii + "\xFF" + long_ascii, long_ascii + "\xEF\xBF\xBD" + long_ascii},
  };
  for (const auto& [given, mended] : cases) {
    EXPECT_EQ(sanitize_utf8(given), mended);
    EXPECT_EQ(is_well_formed_utf8(given), given == mended);
    EXPECT_EQ(sanitized_utf8(std::string(given)), mended);
  }
  // A stray byte is found wherever it falls among runs of ASCII.
  for (std::size_t at = 0; at < 17; ++at) {
    const std::string given = std::string(at, 'x') + "\xC3" + std::string(9, 'y');
    EXPECT_EQ(sanitize_utf8(given), std::string(at, 'x') + "\xEF\xBF\xBD" + std::string(9, 'y')) << at;
    EXPECT_FALSE(is_well_formed_utf8(given)) << at;
  }
  // A well-formed text is handed back as it is: the same buffer, no copy.
  std::string large = long_ascii + "ação";
  const char* buffer = large.data();
  std::string kept = sanitized_utf8(std::move(large));
  EXPECT_EQ(kept.data(), buffer);
}

// ---------------------------------------------------------------------------
// Temporary files of killed writes.

namespace {

// Holds a lock on a file, as a write in progress holds its temporary.
struct HeldFile {
  int fd;
  explicit HeldFile(const std::string& path) : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    ::flock(fd, LOCK_EX);
  }
  ~HeldFile() { ::close(fd); }
};

}  // namespace

TEST_F(FsFixture, TheNextWriteRemovesWhatKilledWritesLeft) {
  const std::string file = data + "/world.kestrel";
  write_all(file, "old");
  write_all(data + "/.world.kestrel.tmp-0123456789ab", "half a world");
  write_all(data + "/.world.kestrel.tmp-ba9876543210", "another half");
  write_all(data + "/.other.kestrel.tmp-0123456789ab", "someone else's");
  write_all(data + "/.world.kestrel.tmp-0123456789AB", "not a name of ours");
  write_all(data + "/world.kestrel.tmp-0123456789ab", "not hidden: not ours");
  fs::create_directory(data + "/.world.kestrel.tmp-aaaaaaaaaaaa");
  write_all(outside + "/precious", "p");
  fs::create_symlink(outside + "/precious", data + "/.world.kestrel.tmp-bbbbbbbbbbbb");
  HeldFile running(data + "/.world.kestrel.tmp-cccccccccccc");  // a write that is still going on

  ASSERT_EQ(run("write_text_file", {{"path", file}, {"text", "new"}})->value, "null");
  EXPECT_EQ(read_all(file), "new");
  EXPECT_EQ(
      folder_entries(data),
      (std::vector<std::string>{".other.kestrel.tmp-0123456789ab", ".world.kestrel.tmp-0123456789AB",
                                ".world.kestrel.tmp-aaaaaaaaaaaa", ".world.kestrel.tmp-bbbbbbbbbbbb",
                                ".world.kestrel.tmp-cccccccccccc", "world.kestrel", "world.kestrel.tmp-0123456789ab"}));
  EXPECT_EQ(read_all(outside + "/precious"), "p");

  // At start-up, the data folder loses the temporaries of every target.
  FakeApp next(dir.path(), {data, data + "/**"});
  kshell::plugins::fs()->initialize(next);
  EXPECT_EQ(folder_entries(data),
            (std::vector<std::string>{".world.kestrel.tmp-0123456789AB", ".world.kestrel.tmp-aaaaaaaaaaaa",
                                      ".world.kestrel.tmp-bbbbbbbbbbbb", ".world.kestrel.tmp-cccccccccccc",
                                      "world.kestrel", "world.kestrel.tmp-0123456789ab"}));
}

// Where the file system has no unnamed files, or the unnamed file cannot be
// given a name (no /proc), the write takes a named temporary, with the same
// guarantees. The child's kernel refuses the calls.
// Under a limit on the size of files, whatever the process does with the
// signal the limit raises (its default ends the process), a larger write
// fails as on a full disk, and the old file stays; the signal is not left
// waiting for the process either.
TEST_F(FsFixture, AWritePastTheFileSizeLimitFailsAndTheProcessLives) {
  const std::string file = data + "/world.kestrel";
  write_all(file, "old");
  std::string failure = in_child([&]() -> std::string {
    ::signal(SIGXFSZ, SIG_DFL);
    struct rlimit small {};
    ::getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = 4096;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) return "no limit";
    auto big = run("write_text_file", {{"path", file}, {"text", std::string(100000, 'x')}});
    if (big->error != "failed to write file at path: " + file + " with error: File too large (os error 27)")
      return "the write answered " + big->error.value_or(big->value.value_or(""));
    sigset_t pending;
    ::sigpending(&pending);
    if (sigismember(&pending, SIGXFSZ)) return "the signal still waits";
    if (read_all(file) != "old") return "the failing write changed the file";
    if (folder_entries(data) != std::vector<std::string>{"world.kestrel"}) return "a temporary was left";
    auto small_write = run("write_text_file", {{"path", file}, {"text", "new"}});
    if (small_write->value != "null" || read_all(file) != "new") return "a write within the limit failed";
    return "";
  });
  EXPECT_EQ(failure, "");
}

TEST_F(FsFixture, WithoutUnnamedFilesTheWriteStillReplacesAllOrNothing) {
  for (Refuse what : {Refuse::UnnamedFiles, Refuse::Links}) {
    const std::string file = data + "/world.kestrel";
    write_all(file, "old");
    ::chmod(file.c_str(), 0640);
    std::string failure = in_child([&]() -> std::string {
      if (!refuse_in_this_process(what)) return "seccomp is not available";
      if (what == Refuse::UnnamedFiles && ::open(data.c_str(), O_TMPFILE | O_WRONLY, 0600) >= 0)
        return "the kernel still makes unnamed files";
      auto a = run("write_text_file", {{"path", file}, {"text", "new"}});
      if (a->value != "null") return "the write failed: " + a->error.value_or("");
      if (read_all(file) != "new") return "wrong content";
      struct stat st {};
      ::stat(file.c_str(), &st);
      if ((st.st_mode & 07777) != 0640) return "the mode was not kept";
      if (folder_entries(data) != std::vector<std::string>{"world.kestrel"}) return "a temporary was left";

      struct rlimit saved {
      }, small{};
      ::getrlimit(RLIMIT_FSIZE, &saved);
      small = saved;
      small.rlim_cur = 4096;
      ::signal(SIGXFSZ, SIG_IGN);
      ::setrlimit(RLIMIT_FSIZE, &small);
      auto big = run("write_text_file", {{"path", file}, {"text", std::string(100000, 'x')}});
      ::setrlimit(RLIMIT_FSIZE, &saved);
      if (big->error != "failed to write file at path: " + file + " with error: File too large (os error 27)")
        return "the failing write answered " + big->error.value_or(big->value.value_or(""));
      if (read_all(file) != "new") return "a failing write changed the file";
      if (folder_entries(data) != std::vector<std::string>{"world.kestrel"}) return "a failing write left a temporary";
      return "";
    });
    if (failure == "seccomp is not available") GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "") << (what == Refuse::UnnamedFiles ? "without unnamed files" : "without links");
  }
}

// SIGKILL at random moments of saves: the file is always exactly one of the
// versions, and the next write leaves no temporary (bench/atomic_write_kill
// runs hundreds of trials and prints the figures).
TEST(KilledWrites, LeaveTheOldOrTheNewFileAndNoTemporary) {
  for (bool named : {false, true}) {
    TempDir dir;
    KillReport report = kill_trials(dir.path(), 24, 1 << 20, named, named ? 7 : 3);
    EXPECT_EQ(report.trials, 24) << (named ? "named" : "unnamed");
    EXPECT_EQ(report.exact, report.trials);
    EXPECT_EQ(report.temporaries_after_next_write, 0);
    for (const auto& p : report.problems) ADD_FAILURE() << (named ? "named: " : "unnamed: ") << p;
  }
}
