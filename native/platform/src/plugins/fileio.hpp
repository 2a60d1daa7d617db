#pragma once
// File helpers shared by the scope, the file-system plugin and the store.
#include <filesystem>
#include <string>
#include <string_view>

namespace kshell::detail {

// Replaces the file with exactly these bytes, all or nothing: the bytes go to
// a temporary file in the same folder, which is synced and renamed over the
// target; the folder is synced afterwards. A symbolic link is written through
// (its target is replaced). Returns 0, or the errno of the failing step; the
// old file is then untouched and no temporary file is left behind.
int write_file_atomic(const std::filesystem::path& file, std::string_view bytes);

// Reads a whole file. Returns 0, or the errno of the failing step.
int read_file(const std::filesystem::path& file, std::string& out);

// "No such file or directory (os error 2)".
std::string os_error_text(int err);

// what + path + " with error: " + os_error_text(err), as in
// "failed to open file at path: /x with error: ... (os error 2)".
std::string os_failure(const std::string& what, const std::string& path, int err);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

// The text without one leading UTF-8 byte-order mark.
std::string_view drop_bom(std::string_view text);

}  // namespace kshell::detail
