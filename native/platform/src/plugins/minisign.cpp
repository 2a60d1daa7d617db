/*
 * Checks a minisign signature over bytes held in memory. verify_minisign splits the key and
 * signature texts into lines, decodes their base64 parts and compares the key ids before any
 * signature is computed. It then checks the signature of the data and, after that, the second one,
 * which covers the first signature and the trusted comment. The first failing step ends the check
 * with its reason.
 */
#include "plugins/minisign.hpp"

#include <sodium.h>

#include <vector>

namespace kshell::detail {

namespace {

// Empty lines are kept so that the line numbers hold, but a final line break adds none: "a\r\nb\n"
// gives "a" and "b". The views point into text, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find('\n', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view line = text.substr(i, j - i);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    i = j + 1;
  }
  return out;
}

bool starts_with(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

}  // namespace

// sodium_init returns 1 when it has already run, so repeated calls also count as ready.
bool minisign_ready() { return sodium_init() >= 0; }

std::optional<std::string> base64_decode(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.remove_suffix(1);
  // Four characters hold three bytes; the extra three leave room for an incomplete last group.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::optional<std::string> verify_minisign(std::string_view public_key, std::string_view signature,
                                           std::string_view data, std::string* trusted_comment) {
  if (!minisign_ready()) return "the signature library cannot be used";

  auto key_lines = lines_of(public_key);
  if (key_lines.size() < 2 || !starts_with(key_lines[0], "untrusted comment:"))
    return "the public key is not a minisign public key";
  auto key = base64_decode(key_lines[1]);
  // The decoded key is 42 bytes: 2 for the algorithm, 8 for the key id and 32 for the key itself,
  // which therefore starts at byte 10.
  if (!key || key->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || key->substr(0, 2) != "Ed")
    return "the public key is not a minisign public key";
  const auto* pk = reinterpret_cast<const unsigned char*>(key->data() + 10);

  auto sig_lines = lines_of(signature);
  if (sig_lines.size() < 4 || !starts_with(sig_lines[0], "untrusted comment:") ||
      !starts_with(sig_lines[2], "trusted comment: "))
    return "the signature is not a minisign signature";
  auto sig = base64_decode(sig_lines[1]);
  auto global = base64_decode(sig_lines[3]);
  // The first signature has the same 10 leading bytes before its 64, while the second is the bare
  // 64 bytes. The sizes must be checked before the fixed offsets below are used.
  if (!sig || sig->size() != 2 + 8 + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
    return "the signature is not a minisign signature";
  const std::string alg = sig->substr(0, 2);
  if (alg != "Ed" && alg != "ED") return "the signature uses an unknown algorithm";
  if (sig->compare(2, 8, *key, 2, 8) != 0) return "the signature was made with another key";
  const auto* raw_sig = reinterpret_cast<const unsigned char*>(sig->data() + 10);

  bool good;
  // For "ED" the signed message is the 64-byte BLAKE2b digest of the data; for "Ed" it is the data
  // itself.
  if (alg == "ED") {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    good = crypto_sign_verify_detached(raw_sig, digest, sizeof digest, pk) == 0;
  } else {
    good =
        crypto_sign_verify_detached(raw_sig, reinterpret_cast<const unsigned char*>(data.data()), data.size(), pk) == 0;
  }
  if (!good) return "the signature does not match the file";

  // The second signature covers the 64 raw signature bytes followed by the comment without its
  // 17-character prefix, so a comment moved over from another signature fails.
  std::string trusted = std::string(sig->substr(10)) + std::string(sig_lines[2].substr(17));
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(global->data()),
                                  reinterpret_cast<const unsigned char*>(trusted.data()), trusted.size(), pk) != 0)
    return "the trusted comment of the signature does not verify";
  // Stored only after both checks pass; on failure the caller's string keeps its old value.
  if (trusted_comment) *trusted_comment = std::string(sig_lines[2].substr(17));
  return std::nullopt;
}

}  // namespace kshell::detail
