#pragma once
// File helpers shared by the scope, the file-system plugin and the store.
#include <filesystem>
#include <string>
#include <string_view>

namespace kshell::detail {

// Replaces the file with exactly these bytes, all or nothing: the bytes go to
// an unnamed temporary file in the same folder (O_TMPFILE), which is synced,
// given a name and renamed over the target; the folder is synced afterwards.
// Where the file system has no unnamed files, a named temporary takes its
// place. A symbolic link is written through (its target is replaced).
// Returns 0, or the errno of the failing step; the old file is then untouched
// and no temporary file is left behind.
//
// A temporary is named ".NAME.tmp-" and twelve hexadecimal digits, and a
// write holds a lock on it while it runs. A write that is killed leaves at
// most such a file (only the named way, or in the instant between naming and
// renaming); the next write of the same target removes it.
int write_file_atomic(const std::filesystem::path& file, std::string_view bytes);

// Removes the temporaries that killed writes left in the folder (files named
// as above, of this user, that no running write holds).
void remove_stale_temporaries(const std::filesystem::path& folder);

// Reads a whole file. Returns 0, or the errno of the failing step.
int read_file(const std::filesystem::path& file, std::string& out);
// Its steps: opens the file for reading (a folder fails with EISDIR), and
// reads what is left of an open one. Each returns 0, or the errno.
int open_for_reading(const std::filesystem::path& file, int& fd);
int read_rest(int fd, std::string& out);

// "No such file or directory (os error 2)".
std::string os_error_text(int err);

// what + path + " with error: " + os_error_text(err), as in
// "failed to open file at path: /x with error: ... (os error 2)".
std::string os_failure(const std::string& what, const std::string& path, int err);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);
// Whether the text is well-formed UTF-8 (nothing for sanitize_utf8 to replace).
bool is_well_formed_utf8(std::string_view text);
// sanitize_utf8, taking the text: a well-formed one is given back as it is,
// without a copy.
std::string sanitized_utf8(std::string&& text);

// The text without one leading UTF-8 byte-order mark.
std::string_view drop_bom(std::string_view text);

}  // namespace kshell::detail
