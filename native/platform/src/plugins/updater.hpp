#pragma once
// Pieces of the updater plugin, shared with its tests.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kshell/kshell.hpp"

namespace kshell::detail::updater {

// Checks a minisign signature of data: public_key is the text of a minisign
// public-key file, signature the text of a signature file. Both the plain
// ("Ed") and the prehashed ("ED", BLAKE2b-512) forms are accepted; the trusted
// comment must verify too. Returns nothing when the signature is good, else why not.
std::optional<std::string> verify_minisign(std::string_view public_key, std::string_view signature, std::string_view data);

// Standard base64 (with padding); nothing when the text is not base64.
std::optional<std::string> base64_decode(std::string_view text);

// Compares two semantic versions (a leading "v" allowed): <0, 0, >0; nothing
// when either is not a version.
std::optional<int> compare_versions(const std::string& a, const std::string& b);

// The endpoint template with {{target}}, {{arch}} and {{current_version}} filled in.
std::string fill_endpoint(std::string url, const std::string& target, const std::string& arch, const std::string& version);

// The operating system and processor names used in endpoints ("linux", "x86_64").
std::string target_name();
std::string arch_name();

// The updater plugin, installing over install_target (empty: the running executable).
std::unique_ptr<Plugin> make_updater(std::filesystem::path install_target);

}  // namespace kshell::detail::updater
