#pragma once
// Errors shared by the host's commands.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrelon {

using Bytes = std::vector<std::uint8_t>;

// A JSON argument could not be read; the text is the reader's message.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A command failed; the text is exactly what the page is told.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace kestrelon
