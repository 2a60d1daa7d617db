#include "kshell/scope.hpp"

#include <algorithm>
#include <string_view>

#include <nlohmann/json.hpp>

#include "plugins/fileio.hpp"

namespace kshell {

namespace {

std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return parts;
}

// "*" any run of characters, "?" one character. Path components hold no
// slash, so over a component "*" stays within one folder.
bool match_text(std::string_view pat, std::string_view s) {
  size_t p = 0, i = 0, star_p = std::string_view::npos, star_i = 0;
  while (i < s.size()) {
    if (p < pat.size() && pat[p] == '*') {
      star_p = ++p;
      star_i = i;
    } else if (p < pat.size() && (pat[p] == '?' || pat[p] == s[i])) {
      ++p;
      ++i;
    } else if (star_p != std::string_view::npos) {
      p = star_p;
      i = ++star_i;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == '*') ++p;
  return p == pat.size();
}

// Components against pattern components; "**" takes zero or more components.
bool match_components(const std::vector<std::string_view>& pat, size_t pi,
                      const std::vector<std::string_view>& path, size_t si) {
  while (pi < pat.size()) {
    if (pat[pi] == "**") {
      while (pi < pat.size() && pat[pi] == "**") ++pi;
      if (pi == pat.size()) return true;
      for (size_t k = si; k <= path.size(); ++k)
        if (match_components(pat, pi, path, k)) return true;
      return false;
    }
    if (si >= path.size() || !match_text(pat[pi], path[si])) return false;
    ++pi;
    ++si;
  }
  return si == path.size();
}

// A recursive run-time addition is kept as the folder followed by this.
constexpr std::string_view kBelow = "/**";

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool covered_by_addition(const std::string& added, const std::string& path) {
  if (!ends_with(added, kBelow)) return added == path;
  std::string_view folder(added.data(), added.size() - kBelow.size());
  if (folder.empty()) return true;  // the root folder, recursively
  if (path.size() < folder.size() || std::string_view(path).substr(0, folder.size()) != folder) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

}  // namespace

std::optional<std::string> normalize_absolute(const std::string& path) {
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  std::vector<std::string_view> out;
  for (std::string_view part : split_components(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!out.empty()) out.pop_back();  // ".." at the root stays at the root
      continue;
    }
    out.push_back(part);
  }
  if (out.empty()) return std::string("/");
  std::string result;
  for (auto part : out) {
    result += '/';
    result += part;
  }
  return result;
}

bool glob_match(const std::string& pattern, const std::string& path) {
  auto pat = normalize_absolute(pattern);
  auto abs = normalize_absolute(path);
  if (!pat || !abs) return false;
  return match_components(split_components(*pat), 0, split_components(*abs), 0);
}

// ---------------------------------------------------------------------------

FsScope::FsScope(std::vector<std::string> allow, std::vector<std::string> deny)
    : allow_(std::move(allow)), deny_(std::move(deny)) {}

bool FsScope::allows(const std::string& path) const {
  auto abs = normalize_absolute(path);
  if (!abs) return false;
  std::lock_guard lock(mutex_);
  for (const auto& pattern : deny_)
    if (glob_match(pattern, *abs)) return false;
  for (const auto& pattern : allow_)
    if (glob_match(pattern, *abs)) return true;
  for (const auto& added : added_)
    if (covered_by_addition(added, *abs)) return true;
  return false;
}

void FsScope::add(const std::string& path, bool recursive) {
  auto abs = normalize_absolute(path);
  if (!abs) return;
  std::string entry = *abs;
  if (recursive) {
    entry = (entry == "/" ? std::string() : entry) + std::string(kBelow);
  } else if (ends_with(entry, kBelow)) {
    return;  // a file literally named "**" cannot be told from a folder addition
  }
  {
    std::lock_guard lock(mutex_);
    if (std::find(added_.begin(), added_.end(), entry) != added_.end()) return;
    added_.push_back(entry);
    if (!state_file_) return;
  }
  save();
}

void FsScope::set_state_file(std::filesystem::path file) {
  std::lock_guard lock(mutex_);
  state_file_ = std::move(file);
}

void FsScope::load() {
  std::filesystem::path file;
  {
    std::lock_guard lock(mutex_);
    if (!state_file_) return;
    file = *state_file_;
  }
  std::string text;
  if (detail::read_file(file, text) != 0) return;
  nlohmann::json doc = nlohmann::json::parse(detail::drop_bom(text), nullptr, false);
  if (!doc.is_object() || !doc.contains("added") || !doc["added"].is_array()) return;
  std::lock_guard lock(mutex_);
  for (const auto& item : doc["added"]) {
    if (!item.is_string()) continue;
    const std::string& raw = item.get_ref<const std::string&>();
    bool recursive = ends_with(raw, kBelow);
    std::string folder = recursive ? raw.substr(0, raw.size() - kBelow.size()) : raw;
    if (recursive && folder.empty()) folder = "/";
    auto abs = normalize_absolute(folder);
    if (!abs) continue;
    std::string entry = recursive ? (*abs == "/" ? std::string() : *abs) + std::string(kBelow) : *abs;
    if (std::find(added_.begin(), added_.end(), entry) == added_.end()) added_.push_back(entry);
  }
}

void FsScope::save() const {
  std::filesystem::path file;
  nlohmann::json doc;
  {
    std::lock_guard lock(mutex_);
    if (!state_file_) return;
    file = *state_file_;
    doc["added"] = added_;
  }
  std::error_code ec;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  // Best effort: an addition that cannot be kept still holds for this run.
  detail::write_file_atomic(file, doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

// ---------------------------------------------------------------------------

// Over a whole address "*" runs across slashes too.
bool UrlScope::allows(const std::string& url) const {
  // A well-formed address has no spaces or control characters.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  if (url.empty()) return false;
  for (const auto& pattern : allow_)
    if (match_text(pattern, url)) return true;
  return false;
}

}  // namespace kshell
