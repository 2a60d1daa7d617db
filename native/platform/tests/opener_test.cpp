// The opener plugin: it hands addresses and folders to GIO.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fake_app.hpp"
#include "kshell/plugins.hpp"

using namespace kshell_test;

namespace {

// Runs the default GLib context until the answer comes (the opener answers
// from GIO's asynchronous launch).
void wait_for(const std::shared_ptr<Answer>& a) {
  for (int i = 0; i < 200000 && !a->done(); ++i) g_main_context_iteration(nullptr, TRUE);
}

// The desktop's default handlers (for web addresses and for folders) are a
// script of these tests, which records exactly the arguments it was started
// with. Set up once per process: GIO keeps what it read of the desktop's
// applications.
struct Handlers {
  TempDir dir;
  fs::path record = dir.path() / "opened.txt";
  Handlers() {
    const fs::path apps = dir.path() / "share" / "applications";
    fs::create_directories(apps);
    fs::create_directories(dir.path() / "config");
    const fs::path script = dir.path() / "handler.sh";
    write_all(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.string() + "'; done\n");
    ::chmod(script.c_str(), 0755);
    write_all(apps / "kshell-test-handler.desktop",
              "[Desktop Entry]\nType=Application\nName=Test handler\nExec=" + script.string() +
                  " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;inode/directory;\n");
    write_all(dir.path() / "config" / "mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=kshell-test-handler.desktop\n"
              "x-scheme-handler/http=kshell-test-handler.desktop\ninode/directory=kshell-test-handler.desktop\n");
    ::setenv("XDG_DATA_HOME", (dir.path() / "share").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir.path() / "none").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (dir.path() / "none").c_str(), 1);
  }
  // What the handler was started with since the last call.
  std::string take(bool wait) {
    for (int i = 0; wait && i < 1200 && read_all(record).empty(); ++i) ::usleep(25 * 1000);  // it runs on its own
    std::string got = read_all(record);
    std::error_code ec;
    fs::remove(record, ec);
    return got;
  }
};

Handlers& handlers() {
  static Handlers h;
  return h;
}

}  // namespace

// An address arrives as one argument, untouched, with no shell in between.
TEST(OpenerPlugin, OpensAllowedAddressesWithTheDefaultHandlerOnly) {
  TempDir dir;
  handlers().take(false);
  FakeApp app(dir.path());
  auto opener = kshell::plugins::opener();
  const std::string url = "https://example.com/novidades?a=1&b=$(touch%20pwned);x";
  auto a = call(*opener, app, "open_url", {{"url", url}});
  wait_for(a);
  ASSERT_EQ(a->value, "null") << a->error.value_or("");
  EXPECT_EQ(handlers().take(true), url + "\n");

  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x", "https://a b",
                              "mailto:a@example.com?subject=x&ATTACH=%2Fetc%2Fpasswd",
                              "mailto:a@example.com?attachment=file:///home/u/.ssh/id_rsa"}) {
    auto r = call(*opener, app, "open_url", {{"url", refused}});
    EXPECT_EQ(r->error, std::string("Not allowed to open url ") + refused);
  }
}

// Showing an item in the file manager obeys the file-system scope before
// anything else: a refused path answers the same whether or not it exists.
TEST(OpenerPlugin, RevealObeysTheFileSystemScope) {
  TempDir dir;
  handlers().take(false);
  const std::string data = dir.str("data");
  fs::create_directories(data + "/books");
  fs::create_directories(data + "/secret");
  write_all(data + "/books/Saga.kestrel", "{}");
  write_all(data + "/secret/key", "k");
  fs::create_directory_symlink("/etc", data + "/etc");
  FakeApp app(dir.path(), {data, data + "/**"}, {data + "/secret/**"});
  auto opener = kshell::plugins::opener();
  for (const std::string& path : {std::string("/etc/passwd"), std::string("/etc/no-such-file"), data + "/secret/key",
                                  data + "/secret/nothing", data + "/etc/passwd", std::string("relative/x")}) {
    auto r = call(*opener, app, "reveal_item_in_dir", {{"path", path}});
    EXPECT_EQ(r->error, "forbidden path: " + path);
  }
  EXPECT_EQ(call(*opener, app, "reveal_item_in_dir", {{"path", data + "/books/gone.kestrel"}})->error,
            "path does not exist: " + data + "/books/gone.kestrel");
  EXPECT_EQ(handlers().take(false), "") << "no file manager was started";

  auto a = call(*opener, app, "reveal_item_in_dir", {{"path", data + "/books/Saga.kestrel"}});
  wait_for(a);
  ASSERT_EQ(a->value, "null") << a->error.value_or("");
  EXPECT_EQ(handlers().take(true), data + "/books\n");
}
