#pragma once
// The shell's plugins. The page calls them as "plugin:<name>|<operation>";
// the shell checks "<name>:<operation>" against the window's granted
// operations before a plugin sees the call.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kshell/kshell.hpp"

namespace kshell::plugins {

// A second launch hands its arguments and working folder to the running
// instance and exits 0; the running instance gets the callback on the main thread.
using SecondInstanceFn = std::function<void(App&, std::vector<std::string> args, std::string cwd)>;
std::unique_ptr<Plugin> single_instance(SecondInstanceFn on_second_instance);
// A launch's hand-over before anything of the application exists, for a
// launcher that links no toolkit: the arguments (the program's path first)
// and the working folder go to the instance of `identifier` that listens in
// the folder the instances meet in, and the process ends with 0. A listener
// of another user, or one that took the connection but not the arguments by
// the hand-over's deadline, ends it with 1, as the plugin would. Returns when
// nothing listens, or the listener dropped the message in time: the caller
// then starts the program, whose plugin settles the launch with the lock.
void hand_over_to_running_instance(const std::string& identifier, const std::string& product_name,
                                   const std::vector<std::string>& args);

std::unique_ptr<Plugin> opener();  // "opener": open_url, reveal_item_in_dir
std::unique_ptr<Plugin> dialog();  // "dialog": message, open, save
std::unique_ptr<Plugin>
fs();  // "fs": exists, mkdir, read_text_file, read_file, write_text_file, write_file, remove, ...
std::unique_ptr<Plugin> persisted_scope();  // keeps run-time scope additions across runs
std::unique_ptr<Plugin>
store();  // "store": load, get, set, has, delete, keys, values, entries, length, clear, reset, reload, save
std::unique_ptr<Plugin> path();     // "path": app_data_dir and the other folders, join, dirname, basename, extname,
                                    // normalize, resolve, is_absolute
std::unique_ptr<Plugin> updater();  // "updater": check, download, install, download_and_install
std::unique_ptr<Plugin> process();  // "process": restart

}  // namespace kshell::plugins
