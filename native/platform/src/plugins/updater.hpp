#pragma once
// Pieces of the updater plugin, shared with its tests.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kshell/kshell.hpp"

namespace kshell::detail::updater {

// Compares two semantic versions (a leading "v" allowed): <0, 0, >0; nothing
// when either is not a version.
std::optional<int> compare_versions(const std::string& a, const std::string& b);

// Why a download whose signature verified may still not be installed: its
// trusted comment (whitespace-separated "key:value" fields) must name, as
// "version:" and "target:", the version the server offers, newer than the
// running one, and this platform ("linux-x86_64"). Nothing when it may.
std::optional<std::string> refuse_signed_for(std::string_view trusted_comment, const std::string& offered,
                                             const std::string& running, const std::string& platform);

// The endpoint template with {{target}}, {{arch}} and {{current_version}} filled in.
std::string fill_endpoint(std::string url, const std::string& target, const std::string& arch,
                          const std::string& version);

// The operating system and processor names used in endpoints ("linux", "x86_64").
std::string target_name();
std::string arch_name();

// The updater plugin, installing over install_target (empty: the running executable).
std::unique_ptr<Plugin> make_updater(std::filesystem::path install_target);

}  // namespace kshell::detail::updater
