// kestrelon_cmd: runs one of the host's commands outside the window.
//
//   kestrelon_cmd <command> <args.json> [--pending PATH] [--out FILE] [--body]
//
// Writes the answer as the script-message road carries it (JSON text, bytes
// as "[n,n,...]") to standard output or FILE and exits 0; a rejected call
// writes its text to standard error and exits 1; an unknown command exits 2.
// With --body the call goes as the window's body road carries it: the
// arguments' text handed over as it is, and the answer's bytes written as
// they are.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>

#include "common/typed_json.hpp"
#include "host/app_context.hpp"
#include "host/commands.hpp"
#include "kshell/kshell.hpp"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: kestrelon_cmd <command> <args.json> [--pending PATH] [--out FILE] [--body]\n";
    return 64;
  }
  std::string command = argv[1];
  std::string out_file;
  bool body_road = false;
  kestrelon::PendingFile pending;
  for (int i = 3; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--body") {
      body_road = true;
      continue;
    }
    if (i + 1 == argc) break;
    if (flag == "--pending") pending.path = argv[i + 1];
    if (flag == "--out") out_file = argv[i + 1];
    ++i;
  }

  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << argv[2] << "\n";
    return 64;
  }
  kshell::Invoke call;
  call.command = command;
  if (body_road) {
    call.args_text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An empty body carries no arguments, as in the window.
    if (call.args_text.empty()) call.args = nlohmann::json::object();
  } else {
    // Byte arrays are held compactly while the arguments are read.
    call.args = kestrelon::json::parse_arguments(in);
    if (call.args.is_discarded()) {
      std::cerr << "the arguments file is not JSON\n";
      return 64;
    }
  }

  auto plugins = kestrelon::built_in_configuration().value("plugins", nlohmann::json::object());
  kestrelon::CommandHost host{.pending = &pending, .plugin_settings = &plugins, .spell_checking = {}};
  auto answer = kestrelon::answer_call(call, host);
  if (!answer) {
    std::cerr << "Command " << command << " not found\n";
    return 2;
  }
  if (!answer->ok) {
    std::cerr << answer->text;
    return 1;
  }
  auto write = [&](const void* data, std::size_t size) {
    if (out_file.empty()) {
      std::fwrite(data, 1, size, stdout);
    } else {
      std::ofstream out(out_file, std::ios::binary | std::ios::trunc);
      out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
  };
  if (body_road && answer->bytes) {
    write(answer->bytes->data(), answer->bytes->size());
    return 0;
  }
  std::string text = std::move(*answer).json_text();
  write(text.data(), text.size());
  return 0;
}
