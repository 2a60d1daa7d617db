#include "kshell/scope.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fileio.hpp"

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
bool match_components(const std::vector<std::string_view>& pat, size_t pi, const std::vector<std::string_view>& path,
                      size_t si) {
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

// True when some path at or below path[si..] can match pat[pi..].
bool reaches_components(const std::vector<std::string_view>& pat, size_t pi, const std::vector<std::string_view>& path,
                        size_t si) {
  for (;; ++pi, ++si) {
    if (si == path.size()) return true;  // what is left of the pattern can name it or something below
    if (pi == pat.size()) return false;
    if (pat[pi] == "**") return true;
    if (!match_text(pat[pi], path[si])) return false;
  }
}

std::string join_components(const std::vector<std::string_view>& parts, size_t from = 0,
                            size_t to = std::string::npos) {
  std::string out;
  for (size_t i = from; i < parts.size() && i < to; ++i) {
    out += '/';
    out += parts[i];
  }
  return out;
}

constexpr int kMaxLinks = 40;

std::optional<std::string> resolve(const std::string& path, bool follow_last) {
  auto normal = normalize_absolute(path);
  if (!normal) return std::nullopt;
  // Components still to walk, the next one last.
  std::vector<std::string> todo;
  for (auto part : split_components(*normal)) todo.emplace_back(part);
  std::reverse(todo.begin(), todo.end());
  std::string done;  // resolved so far; empty is the root
  int missing = 0;   // components at the end of done that do not exist
  int links = 0;
  while (!todo.empty()) {
    std::string part = std::move(todo.back());
    todo.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      // The existing part of done holds no links, so its parent is the real
      // parent; once back on existing folders, links count again.
      if (!done.empty()) done.resize(done.rfind('/'));
      if (missing > 0) --missing;
      continue;
    }
    // The candidate is built in place: a copy per component would make a
    // path of many components cost the square of its length.
    const std::size_t parent = done.size();
    done += '/';
    done += part;
    struct stat st {};
    if (missing > 0 || ::lstat(done.c_str(), &st) != 0) {
      // Nothing below a missing entry can be a link: it is taken as it is.
      ++missing;
      continue;
    }
    if (S_ISLNK(st.st_mode) && (follow_last || !todo.empty())) {
      if (++links > kMaxLinks) return std::nullopt;
      std::error_code ec;
      std::string target = std::filesystem::read_symlink(done, ec).string();
      if (ec || target.empty() || target.find('\0') != std::string::npos) return std::nullopt;
      done.resize(parent);
      if (target[0] == '/') done.clear();
      std::vector<std::string> expansion;
      for (auto piece : split_components(target)) expansion.emplace_back(piece);
      for (auto it = expansion.rbegin(); it != expansion.rend(); ++it) todo.push_back(std::move(*it));
      continue;
    }
  }
  return done.empty() ? std::string("/") : done;
}

// The pattern with the literal folders before its first wildcard resolved.
std::string with_folders_resolved(const std::string& pattern) {
  auto normal = normalize_absolute(pattern);
  if (!normal) return pattern;
  auto parts = split_components(*normal);
  size_t k = 0;
  while (k < parts.size() && parts[k].find_first_of("*?") == std::string_view::npos) ++k;
  auto folders = resolve(join_components(parts, 0, k).empty() ? "/" : join_components(parts, 0, k), true);
  if (!folders) return *normal;
  std::string out = *folders == "/" ? std::string() : *folders;
  out += join_components(parts, k);
  return out.empty() ? std::string("/") : out;
}

void add_with_resolved(std::vector<std::string>& into, const std::string& pattern) {
  auto normal = normalize_absolute(pattern);
  if (!normal) return;
  into.push_back(*normal);
  std::string resolved = with_folders_resolved(*normal);
  if (resolved != *normal) into.push_back(resolved);
}

bool at_or_below(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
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
  std::string result = join_components(out);
  return result.empty() ? std::string("/") : result;
}

std::optional<std::string> resolve_links(const std::string& path) { return resolve(path, true); }
std::optional<std::string> resolve_links_but_last(const std::string& path) { return resolve(path, false); }

bool glob_match(const std::string& pattern, const std::string& path) {
  auto pat = normalize_absolute(pattern);
  auto abs = normalize_absolute(path);
  if (!pat || !abs) return false;
  return match_components(split_components(*pat), 0, split_components(*abs), 0);
}

bool glob_reaches_within(const std::string& pattern, const std::string& path) {
  auto pat = normalize_absolute(pattern);
  auto abs = normalize_absolute(path);
  if (!pat || !abs) return false;
  return reaches_components(split_components(*pat), 0, split_components(*abs), 0);
}

// ---------------------------------------------------------------------------

FsScope::FsScope(std::vector<std::string> allow, std::vector<std::string> deny) {
  for (const auto& p : allow) add_with_resolved(allow_, p);
  for (const auto& p : deny) add_with_resolved(deny_, p);
}

bool FsScope::refused(const std::string& path) const {
  for (const auto& pattern : deny_)
    if (glob_match(pattern, path)) return true;
  for (const auto& own : protected_)
    if (own == path) return true;
  return false;
}

bool FsScope::allowed(const std::string& resolved) const {
  for (const auto& pattern : allow_)
    if (glob_match(pattern, resolved)) return true;
  for (const auto& added : added_)
    if (covered_by_addition(added, resolved)) return true;
  return false;
}

std::optional<std::string> FsScope::permit(const std::string& path) const {
  auto lexical = normalize_absolute(path);
  if (!lexical) return std::nullopt;
  auto resolved = resolve_links(*lexical);
  if (!resolved) return std::nullopt;
  std::lock_guard lock(mutex_);
  if (refused(*lexical) || refused(*resolved) || !allowed(*resolved)) return std::nullopt;
  return resolved;
}

std::optional<std::string> FsScope::permit_removal(const std::string& path) const {
  auto lexical = normalize_absolute(path);
  if (!lexical) return std::nullopt;
  auto entry = resolve_links_but_last(*lexical);
  auto target = resolve_links(*lexical);
  if (!entry || !target) return std::nullopt;
  std::lock_guard lock(mutex_);
  for (const auto* p : {&*lexical, &*entry, &*target})
    if (refused(*p)) return std::nullopt;
  if (!allowed(*entry) || !allowed(*target)) return std::nullopt;
  // A folder goes with everything below it (nothing lies below a file).
  struct stat st {};
  if (::lstat(entry->c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return entry;
  for (const auto* p : {&*lexical, &*entry}) {
    for (const auto& pattern : deny_)
      if (glob_reaches_within(pattern, *p)) return std::nullopt;
    for (const auto& own : protected_)
      if (at_or_below(own, *p)) return std::nullopt;
  }
  return entry;
}

void FsScope::add(const std::string& path, bool recursive) {
  auto abs = resolve_links(path);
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
  std::vector<std::string> own;
  if (auto normal = normalize_absolute(file.string())) {
    own.push_back(*normal);
    if (auto resolved = resolve_links(*normal); resolved && *resolved != *normal) own.push_back(*resolved);
  }
  std::lock_guard lock(mutex_);
  state_file_ = std::move(file);
  protected_ = std::move(own);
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

namespace {

std::string percent_decoded(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A mail client given "attach" or "attachment" would add a local file of the
// user's to the message. The keys are read as given and once more with the
// whole address decoded, in any letter case.
bool mail_asks_for_attachment(std::string_view url) {
  if (lower(url.substr(0, 7)) != "mailto:") return false;
  auto asks = [](std::string_view address) {
    size_t q = address.find('?');
    if (q == std::string_view::npos) return false;
    std::string_view query = address.substr(q + 1);
    while (!query.empty()) {
      size_t amp = query.find('&');
      std::string_view field = query.substr(0, amp);
      std::string key = lower(percent_decoded(field.substr(0, field.find('='))));
      while (!key.empty() && std::isspace(static_cast<unsigned char>(key.back()))) key.pop_back();
      while (!key.empty() && std::isspace(static_cast<unsigned char>(key.front()))) key.erase(0, 1);
      if (key == "attach" || key == "attachment") return true;
      if (amp == std::string_view::npos) break;
      query.remove_prefix(amp + 1);
    }
    return false;
  };
  return asks(url) || asks(percent_decoded(url));
}

}  // namespace

// Over a whole address "*" runs across slashes too.
bool UrlScope::allows(const std::string& url) const {
  // A well-formed address has no spaces or control characters.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7F) return false;
  if (url.empty() || mail_asks_for_attachment(url)) return false;
  for (const auto& pattern : allow_)
    if (match_text(pattern, url)) return true;
  return false;
}

}  // namespace kshell
