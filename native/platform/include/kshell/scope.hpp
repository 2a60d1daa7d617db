#pragma once
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kshell {

// Glob match over absolute paths: "*" matches within one folder, "**" at any
// depth, "?" one character. Both sides are compared after lexical normalisation.
bool glob_match(const std::string& pattern, const std::string& path);

// Lexically normalised absolute path ("." and ".." resolved, no symlinks
// followed); nothing for a relative path.
std::optional<std::string> normalize_absolute(const std::string& path);

// The file-system scope: allowed and refused patterns plus paths added at run
// time (from dialogs or handed-over world files), which are persisted.
class FsScope {
 public:
  FsScope() = default;
  FsScope(std::vector<std::string> allow, std::vector<std::string> deny);

  // True when the path may be used: not refused, and allowed or added.
  bool allows(const std::string& path) const;
  // Adds one file (or, with recursive, a folder and all below it).
  void add(const std::string& path, bool recursive = false);
  const std::vector<std::string>& added() const { return added_; }

  // Where run-time additions are kept across runs. Loading ignores a missing or
  // damaged file; every add() saves when a state file is set.
  void set_state_file(std::filesystem::path file);
  void load();
  void save() const;

  // The error text for a path outside the scope.
  static std::string forbidden(const std::string& path) { return "forbidden path: " + path; }

 private:
  std::vector<std::string> allow_;
  std::vector<std::string> deny_;
  std::vector<std::string> added_;
  std::optional<std::filesystem::path> state_file_;
  mutable std::mutex mutex_;
};

class UrlScope {
 public:
  UrlScope() = default;
  explicit UrlScope(std::vector<std::string> allow) : allow_(std::move(allow)) {}
  bool allows(const std::string& url) const;

 private:
  std::vector<std::string> allow_;
};

}  // namespace kshell
