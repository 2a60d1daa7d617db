/*
 * Looks a path up in the asset table and starts from a 404 answer, which becomes a 200 only once
 * bytes are found.
 */
#include "page_answer.hpp"

#include <optional>

namespace kshell::detail {

PageAnswer page_answer(const AssetProvider* assets, const std::string& csp, const std::string& path) {
  PageAnswer answer;
  std::optional<std::vector<std::uint8_t>> bytes;
  if (!path.empty() && assets) bytes = assets->get(path);
  if (!bytes) {
    static const std::string not_found = "not found";
    answer.type = "text/plain";
    answer.body.assign(not_found.begin(), not_found.end());
    return answer;
  }
  answer.status = 200;
  answer.type = content_type_for(path);
  answer.body = std::move(*bytes);
  // Here assets cannot be null, since the bytes came from it.
  if (answer.type == "text/html") answer.policy = policy_with_hashes(csp, assets->script_hashes(path));
  return answer;
}

}  // namespace kshell::detail
