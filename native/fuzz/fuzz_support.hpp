#pragma once
// What the fuzz targets share: reading a command's arguments the way the
// invoke handler does, and checks that stop the run on a wrong result.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/errors.hpp"
#include "common/typed_json.hpp"

namespace kestrelon::fuzz {

// Inputs past this size only slow the search down.
inline constexpr std::size_t kMaxInput = 64 * 1024;

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Stops the run with a message: libFuzzer keeps the input as a crash.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}
inline void expect(bool ok, const char* what) {
  if (!ok) fail(what);
}

// The value under `key` of an arguments object, as the invoke handler looks it
// up: nothing when absent (or, for an optional argument, null).
inline const json::Json* argument(const json::Json& args, const char* key, bool optional) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(key);
  if (it == args.end()) return nullptr;
  if (optional && it->is_null()) return nullptr;
  return &*it;
}

}  // namespace kestrelon::fuzz
