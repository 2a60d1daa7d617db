// How the shell serves the page's files: the policy with the scripts' hashes,
// and the content type of each file.
#include <cctype>
#include <string>
#include <vector>

#include "kshell/assets.hpp"

namespace kshell {

// Puts the hashes at the end of the script-src directive, before its semicolon, so the other
// directives stay as they were: "script-src 'self'; img-src x" with hash h becomes "script-src
// 'self' h; img-src x". Without such a directive one is appended that allows 'self' and the
// hashes.
std::string policy_with_hashes(const std::string& csp, const std::vector<std::string>& hashes) {
  if (hashes.empty()) return csp;
  std::string extra;
  for (auto& h : hashes) extra += " " + h;
  auto pos = csp.find("script-src");
  if (pos == std::string::npos) return csp + "; script-src 'self'" + extra;
  auto end = csp.find(';', pos);
  if (end == std::string::npos) end = csp.size();
  return csp.substr(0, end) + extra + csp.substr(end);
}

// Goes by what follows the last dot, in lower case, so "a.min.JS" is text/javascript. A name
// without a dot falls through to the general byte type.
std::string content_type_for(const std::string& path) {
  auto dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "html" || ext == "htm") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "woff") return "font/woff";
  if (ext == "woff2") return "font/woff2";
  if (ext == "json") return "application/json";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "wasm") return "application/wasm";
  if (ext == "txt") return "text/plain";
  return "application/octet-stream";
}

}  // namespace kshell
