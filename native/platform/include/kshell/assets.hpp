#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kshell {

class App;

// The page's files, compiled into the executable.
class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // The uncompressed bytes of the entry with exactly this key ("/index.html"), or nothing.
  virtual std::optional<std::vector<std::uint8_t>> get(const std::string& key) const = 0;
  // Every key with its stored (compressed) bytes.
  virtual std::vector<std::pair<std::string, std::vector<std::uint8_t>>> list() const = 0;
  // The script-hash source expressions to add to the policy when serving this HTML file.
  virtual std::vector<std::string> script_hashes(const std::string& html_key) const = 0;
  virtual void setup(App&) const {}
};

// The content security policy with script hashes added to script-src.
std::string policy_with_hashes(const std::string& csp, const std::vector<std::string>& hashes);

// The content type the shell serves for a file name.
std::string content_type_for(const std::string& path);

}  // namespace kshell
