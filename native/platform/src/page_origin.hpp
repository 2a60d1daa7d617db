#pragma once

namespace kshell {

// The shell's scheme and the origin of the program's own page.
inline constexpr const char* kPageScheme = "kestrelon";
inline constexpr const char* kPageOrigin = "kestrelon://localhost";

}  // namespace kshell
