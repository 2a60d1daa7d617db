/*
 * Serves the compiled-in files from one blob: a lookup finds the entry by key and decompresses it
 * anew on each call, while the listing hands out the stored Brotli bytes as they are.
 */
#include "host/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kestrelon {

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::get(const std::string& key) const {
  // The search relies on the entries standing in strcmp order; under another order it would miss
  // keys that exist.
  auto it =
      std::lower_bound(data_.entries.begin(), data_.entries.end(), key,
                       [](const AssetEntry& e, const std::string& k) { return std::strcmp(e.key, k.c_str()) < 0; });
  // The search gives the first key not below the wanted one: asking for b among a and c lands on
  // c, hence the equality test.
  if (it == data_.entries.end() || key != it->key) return std::nullopt;
  std::vector<std::uint8_t> out(it->raw_size);
  size_t size = out.size();
  // On entry size is the room in the buffer, on return the bytes written, so an asset shorter than
  // its recorded length also counts as damaged.
  if (BrotliDecoderDecompress(it->size, data_.blob + it->offset, &size, out.data()) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != it->raw_size)
    throw std::runtime_error("damaged embedded asset " + key);
  return out;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> EmbeddedAssets::list() const {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
  for (auto& e : data_.entries)
    out.emplace_back(e.key, std::vector<std::uint8_t>(data_.blob + e.offset, data_.blob + e.offset + e.size));
  return out;
}

std::vector<std::string> EmbeddedAssets::script_hashes(const std::string& html_key) const {
  std::vector<std::string> out = data_.script_hashes;
  if (auto it = data_.inline_hashes.find(html_key); it != data_.inline_hashes.end())
    out.insert(out.end(), it->second.begin(), it->second.end());
  return out;
}

}  // namespace kestrelon
