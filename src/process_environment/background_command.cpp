#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "process_environment/process_environment.hpp"
#include "support/utf8.hpp"

namespace quorvanta::process_environment {
namespace {

// The final component of the program, or the whole text when there is none
// (a root, "..", or an empty path).
std::string program_name(const std::filesystem::path& program) {
  std::string last;
  for (const auto& component : program) {
    if (!component.empty() && component.native() != ".") last = component.native();
  }
  if (last.empty() || last == "/" || last == "..") return program.native();
  return last;
}

// Double-quoted, with quotes, backslashes and control characters escaped and
// bytes that are not UTF-8 written as \xHH.
std::string quoted_debug_form(std::string_view bytes) {
  std::string out = "\"";
  for (std::size_t offset = 0; offset < bytes.size();) {
    const auto decoded = support::utf8::decode_at(bytes, offset);
    if (!decoded.valid) {
      for (std::size_t i = 0; i < decoded.length; ++i) {
        out += fmt::format("\\x{:02X}", static_cast<unsigned char>(bytes[offset + i]));
      }
      offset += decoded.length;
      continue;
    }
    const char32_t c = decoded.code_point;
    switch (c) {
      case U'"':
        out += "\\\"";
        break;
      case U'\\':
        out += "\\\\";
        break;
      case U'\0':
        out += "\\0";
        break;
      case U'\t':
        out += "\\t";
        break;
      case U'\r':
        out += "\\r";
        break;
      case U'\n':
        out += "\\n";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          out.append(bytes.substr(offset, decoded.length));
        }
    }
    offset += decoded.length;
  }
  out += '"';
  return out;
}

}  // namespace

support::ProcessSpec background_command(const std::filesystem::path& program) {
  app_diagnostics::log("background_command_created",
                       "program=" + quoted_debug_form(program_name(program)));
  support::ProcessSpec command;
  command.program = program;
  return command;
}

}  // namespace quorvanta::process_environment
