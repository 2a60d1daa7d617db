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
