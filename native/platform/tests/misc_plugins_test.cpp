// The process, opener and plugin-name checks.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fake_app.hpp"
#include "kshell/plugins.hpp"

using namespace kshell_test;

TEST(ProcessPlugin, RestartAnswersAndRestarts) {
  TempDir dir;
  FakeApp app(dir.path());
  auto process = kshell::plugins::process();
  auto a = call(*process, app, "restart");
  EXPECT_EQ(a->value, "null");
  EXPECT_TRUE(app.restarted);
  EXPECT_EQ(app.exit_code, -1);
  EXPECT_EQ(call(*process, app, "exit", {{"code", 0}})->error, "not available: plugin:process|exit");
  EXPECT_FALSE(app.exit_code == 0);
}

TEST(Plugins, NamesMatchTheGrantedComponents) {
  EXPECT_EQ(kshell::plugins::opener()->name(), "opener");
  EXPECT_EQ(kshell::plugins::dialog()->name(), "dialog");
  EXPECT_EQ(kshell::plugins::fs()->name(), "fs");
  EXPECT_EQ(kshell::plugins::store()->name(), "store");
  EXPECT_EQ(kshell::plugins::path()->name(), "path");
  EXPECT_EQ(kshell::plugins::updater()->name(), "updater");
  EXPECT_EQ(kshell::plugins::process()->name(), "process");
}

namespace {

// Runs the default GLib context until the answer comes (the opener answers
// from GIO's asynchronous launch).
void wait_for(const std::shared_ptr<Answer>& a) {
  for (int i = 0; i < 200000 && !a->done(); ++i) g_main_context_iteration(nullptr, TRUE);
}

}  // namespace

// The desktop's default handler for https is a script of this test, which
// records exactly the arguments it was started with: the address arrives as
// one argument, untouched, with no shell in between.
TEST(OpenerPlugin, OpensAllowedAddressesWithTheDefaultHandlerOnly) {
  TempDir dir;
  const fs::path apps = dir.path() / "share" / "applications";
  fs::create_directories(apps);
  fs::create_directories(dir.path() / "config");
  const fs::path record = dir.path() / "opened.txt";
  const fs::path script = dir.path() / "handler.sh";
  write_all(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.string() + "'; done\n");
  ::chmod(script.c_str(), 0755);
  write_all(apps / "kshell-test-browser.desktop",
            "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script.string() +
                " %u\nMimeType=x-scheme-handler/https;x-scheme-handler/http;\n");
  write_all(dir.path() / "config" / "mimeapps.list",
            "[Default Applications]\nx-scheme-handler/https=kshell-test-browser.desktop\n"
            "x-scheme-handler/http=kshell-test-browser.desktop\n");
  ::setenv("XDG_DATA_HOME", (dir.path() / "share").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (dir.path() / "none").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (dir.path() / "none").c_str(), 1);

  FakeApp app(dir.path());
  auto opener = kshell::plugins::opener();
  const std::string url = "https://example.com/novidades?a=1&b=$(touch%20pwned);x";
  auto a = call(*opener, app, "open_url", {{"url", url}});
  wait_for(a);
  ASSERT_EQ(a->value, "null") << a->error.value_or("");
  for (int i = 0; i < 1200 && read_all(record).empty(); ++i) ::usleep(25 * 1000);  // the handler runs on its own
  EXPECT_EQ(read_all(record), url + "\n");

  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.com/x", "https://a b"}) {
    auto r = call(*opener, app, "open_url", {{"url", refused}});
    EXPECT_EQ(r->error, std::string("Not allowed to open url ") + refused);
  }
}
