// The process plugin: the page may restart the program, never end it.
#include <gtest/gtest.h>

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
