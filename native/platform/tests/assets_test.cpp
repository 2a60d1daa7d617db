// How the shell serves the page's files.
#include <gtest/gtest.h>

#include "kshell/assets.hpp"

TEST(Assets, ContentTypesFollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},          {"/assets/index-a1b2c3d4.js", "text/javascript"},
      {"/assets/index-a1b2c3d4.css", "text/css"}, {"/icon.svg", "image/svg+xml"},
      {"/assets/lora-latin-400.woff", "font/woff"}, {"/assets/lora-latin-400.woff2", "font/woff2"},
  };
  for (auto& [path, type] : cases) EXPECT_EQ(kshell::content_type_for(path), type) << path;
}
