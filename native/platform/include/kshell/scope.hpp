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

// True when the pattern matches the path itself or anything below it.
bool glob_reaches_within(const std::string& pattern, const std::string& path);

// Lexically normalised absolute path ("." and ".." resolved, no symlinks
// followed); nothing for a relative path.
std::optional<std::string> normalize_absolute(const std::string& path);

// The path as the system reaches it: lexically normalised, then every
// existing component with its symbolic links followed (links in link targets
// too, dangling ones included); from the first component that does not exist
// on, the rest is appended as it is. Nothing for a relative path, or when
// links loop.
std::optional<std::string> resolve_links(const std::string& path);

// The same with the last component left as it is (not followed when it is a
// link): the entry itself, as a removal sees it.
std::optional<std::string> resolve_links_but_last(const std::string& path);

// The file-system scope: allowed and refused patterns plus paths added at run
// time by the host (picked in a dialog, handed over at launch), which are
// persisted. Every decision is made on the path with its links resolved, so a
// link never leads out of the scope nor into a refused folder.
class FsScope {
 public:
  FsScope() = default;
  FsScope(std::vector<std::string> allow, std::vector<std::string> deny);

  // The path as the system should be given it (links resolved) when the scope
  // allows it: not refused (neither as given nor resolved), and allowed or
  // added once resolved.
  std::optional<std::string> permit(const std::string& path) const;
  bool allows(const std::string& path) const { return permit(path).has_value(); }

  // For a removal (or rename) of path: the entry itself (its folders' links
  // resolved, a last component that is a link not followed), when the scope
  // allows both the entry and what it leads to, and no refused path lies at
  // or below it.
  std::optional<std::string> permit_removal(const std::string& path) const;

  // Adds one file (or, with recursive, a folder and all below it), as it
  // resolves now.
  void add(const std::string& path, bool recursive = false);
  const std::vector<std::string>& added() const { return added_; }

  // Where run-time additions are kept across runs. The file itself is refused
  // to every scoped operation. Loading ignores a missing or damaged file;
  // every add() saves when a state file is set.
  void set_state_file(std::filesystem::path file);
  void load();
  void save() const;

  // The error text for a path outside the scope.
  static std::string forbidden(const std::string& path) { return "forbidden path: " + path; }

 private:
  bool refused(const std::string& path) const;      // mutex_ held
  bool allowed(const std::string& resolved) const;  // mutex_ held

  std::vector<std::string> allow_;  // each pattern as given and, when it differs, with its folders resolved
  std::vector<std::string> deny_;
  std::vector<std::string> added_;
  std::vector<std::string> protected_;  // exact paths of the host's own files
  std::optional<std::filesystem::path> state_file_;
  mutable std::mutex mutex_;
};

class UrlScope {
 public:
  UrlScope() = default;
  explicit UrlScope(std::vector<std::string> allow) : allow_(std::move(allow)) {}
  // Matches an allowed pattern and, for a mail address, asks for no attachment.
  bool allows(const std::string& url) const;

 private:
  std::vector<std::string> allow_;
};

}  // namespace kshell
