#pragma once
// minisign signatures, checked with libsodium.
#include <optional>
#include <string>
#include <string_view>

namespace kshell::detail {

// Whether the signature library can be used at all.
bool minisign_ready();

// Checks a minisign signature of data: public_key is the text of a minisign
// public-key file, signature the text of a signature file. Both the plain
// ("Ed") and the prehashed ("ED", BLAKE2b-512) forms are accepted; the trusted
// comment must verify too. Returns nothing when the signature is good, else
// why not. When it is good and trusted_comment is given, the trusted comment
// (which the key signed together with the signature) is stored there: what
// the signer vouches for beyond the file's bytes.
std::optional<std::string> verify_minisign(std::string_view public_key, std::string_view signature,
                                           std::string_view data, std::string* trusted_comment = nullptr);

// Standard base64 (with padding); nothing when the text is not base64.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kshell::detail
