// docmanager-script SCENARIO: plays a scenario on the headless platform and
// writes what happens to standard output (see Reference.cpp).
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "tools/script/Output.h"
#include "tools/script/Reference.h"
#include "tools/script/Scenario.h"
#include "tools/script/Session.h"

namespace {

std::optional<std::string> ReadFile(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Read at its size in one piece, so that a long message is never held
  // twice nor copied as it grows; whatever a growing file adds after that
  // comes a block at a time.
  std::string text;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > 0) {
    text.resize(static_cast<size_t>(size));
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<size_t>(in.gcount()));
  }
  char block[1 << 16];
  while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, static_cast<size_t>(in.gcount()));
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qn::script;
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << kReference;
    return 0;
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::cout << "docmanager-script (docmanager) " << QN_TOOL_VERSION << "\n";
    return 0;
  }
  if (argc != 2) {
    std::cerr << "usage: docmanager-script SCENARIO | --help (the language) | --version\n";
    return 2;
  }
  std::filesystem::path scenario_path = argv[1];
  std::optional<std::string> text = ReadFile(scenario_path);
  if (!text) {
    std::cerr << "docmanager-script: cannot read " << scenario_path.string() << "\n";
    return 2;
  }
  std::filesystem::path folder = scenario_path.parent_path();
  ParseResult parsed = Parse(*text, [&](const std::string& path) { return ReadFile(folder / path); });
  Output out(std::cout);
  if (!parsed.scenario) {
    out.Line({"bad-line", std::to_string(parsed.error.line), parsed.error.reason});
    return 2;
  }
  {
    Session session(out);
    session.Run(*parsed.scenario);
  }
  return 0;
}
