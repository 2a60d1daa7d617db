#pragma once
// The page's files as compiled into the executable, and the provider the
// shell serves them from.
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "kshell/assets.hpp"

namespace kestrelon {

struct AssetEntry {
  const char* key;
  std::size_t offset;    // into the blob
  std::size_t size;      // stored (Brotli) bytes
  std::size_t raw_size;  // uncompressed bytes
};

struct AssetTableData {
  const unsigned char* blob;
  std::vector<AssetEntry> entries;                                // sorted by key
  std::vector<std::string> script_hashes;                         // one per script, by file name without regard to case
  std::map<std::string, std::vector<std::string>> inline_hashes;  // per HTML file
};

// Generated at build time from dist/.
const AssetTableData& asset_table_data();

class EmbeddedAssets : public kshell::AssetProvider {
 public:
  explicit EmbeddedAssets(const AssetTableData& data) : data_(data) {}
  std::optional<std::vector<std::uint8_t>> get(const std::string& key) const override;
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> list() const override;
  std::vector<std::string> script_hashes(const std::string& html_key) const override;

 private:
  const AssetTableData& data_;
};

}  // namespace kestrelon
