#pragma once
// What the page's scheme answers for a file of the page: its bytes from the
// asset table with its content type, the HTML under the policy with its
// scripts' hashes, and "not found" for anything else.
#include <cstdint>
#include <string>
#include <vector>

#include "kshell/assets.hpp"

namespace kshell::detail {

struct PageAnswer {
  int status = 404;  // 200 or 404
  std::string type;
  std::vector<std::uint8_t> body;
  std::string policy;  // the content security policy; empty but for HTML
};

// The answer for `path` ("/index.html"; empty for a request that is not for
// the program's own page). `assets` may be null.
PageAnswer page_answer(const AssetProvider* assets, const std::string& csp, const std::string& path);

}  // namespace kshell::detail
