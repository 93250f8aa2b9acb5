// How a Git run is shown in the console: "git" and its arguments, quoted so
// that the line could be pasted into a shell, with URL credentials hidden.

#include <algorithm>

#include "git_operation_log/git_operation_log.hpp"
#include "support/redact.hpp"

namespace quorvanta::git_operation_log {
namespace {

bool shows_unquoted(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '%':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '=':
    case '@':
    case '_':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string quote(std::string_view argument) {
  if (!argument.empty() && std::ranges::all_of(argument, [](char c) {
        return shows_unquoted(static_cast<unsigned char>(c));
      })) {
    return std::string(argument);
  }
  std::string quoted = "'";
  for (char c : argument) {
    if (c == '\'') {
      quoted += R"('"'"')";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string display_command(const std::vector<std::string>& arguments) {
  std::string command = "git";
  for (const auto& argument : arguments) {
    command += ' ';
    command += quote(argument);
  }
  return support::redact_credentials(command);
}

}  // namespace quorvanta::git_operation_log
