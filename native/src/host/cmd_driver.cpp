// kestrelon_cmd: runs one of the host's commands outside the window.
//
//   kestrelon_cmd <command> <args.json> [--pending PATH] [--out FILE]
//
// Writes the answer as the script-message road carries it (JSON text, bytes
// as "[n,n,...]") to standard output or FILE and exits 0; a rejected call
// writes its text to standard error and exits 1; an unknown command exits 2.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "common/typed_json.hpp"
#include "host/app_context.hpp"
#include "host/commands.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kestrelon_cmd <command> <args.json> [--pending PATH] [--out FILE]\n";
    return 64;
  }
  std::string command = argv[1];
  std::string out_file;
  kestrelon::PendingFile pending;
  for (int i = 3; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--pending") pending.path = argv[i + 1];
    if (flag == "--out") out_file = argv[i + 1];
  }

  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 64;
  }
  // Byte arrays are held compactly while the arguments are read.
  auto args = kestrelon::json::parse_arguments(in);
  if (args.is_discarded()) {
    std::cerr << "the arguments file is not JSON\n";
    return 64;
  }

  auto plugins = kestrelon::built_in_configuration().value("plugins", nlohmann::json::object());
  kestrelon::CommandHost host{&pending, &plugins};
  auto answer = kestrelon::run_command(command, std::move(args), false, host);
  if (!answer) {
    std::cerr << "Command " << command << " not found\n";
    return 2;
  }
  if (!answer->ok) {
    std::cerr << answer->text;
    return 1;
  }
  std::string text = std::move(*answer).json_text();
  if (out_file.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else {
    std::ofstream out(out_file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  return 0;
}
