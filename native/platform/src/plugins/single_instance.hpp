#pragma once
// Pieces of the single-instance plugin, shared with its tests.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kshell/plugins.hpp"

namespace kshell::detail::single_instance {

// The largest hand-over message the running instance accepts.
constexpr std::size_t kMaxMessage = 256 * 1024;

struct Deadlines {
  // A peer has this long for its whole message, however it sends it.
  std::chrono::milliseconds message{2000};
  // A second launch tries this long to hand over (the running instance may be
  // starting, or busy) before it gives up.
  std::chrono::milliseconds hand_over{10000};
};

// `shared_base` is the folder shared by every user in which a user
// without a runtime folder gets one of their own ("/tmp").
std::unique_ptr<Plugin> make_plugin(plugins::SecondInstanceFn on_second_instance, Deadlines deadlines,
                                    std::string shared_base = "/tmp");

// `plugins::hand_over_to_running_instance`, with the deadlines and the shared
// folder given.
void hand_over_early(const std::string& identifier, const std::string& product_name,
                     const std::vector<std::string>& args, Deadlines deadlines,
                     const std::string& shared_base = "/tmp");

struct Message {
  std::vector<std::string> args;
  std::string cwd;
};

// $XDG_RUNTIME_DIR when it is a private folder of the user's, else
// <shared_base>/kshell-<uid> (created 0700) when it is one, else the
// program's data folder `own` (created) when it is the user's own and
// nobody else may write into it; nothing when none is. A folder counts as
// the user's only as itself (never through a symbolic link), owned by the
// user.
std::optional<std::string> runtime_folder(const std::string& own, const std::string& shared_base = "/tmp");
// The lock that one instance at a time holds on its data folder, in it.
std::string data_folder_lock(const std::string& own);
// The lock file and the socket in folder, named after the identifier.
std::optional<std::pair<std::string, std::string>> file_names(const std::string& folder, const std::string& identifier);
std::string encode_message(const std::vector<std::string>& args, const std::string& cwd);
std::optional<Message> decode_message(const std::string& body);

}  // namespace kshell::detail::single_instance
