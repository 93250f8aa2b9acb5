/*
 * Checks a plugin or marketplace name, builds the argument list that goes with the requested
 * operation, and runs Claude Code with it, folding both output streams into one reply. Running
 * does not check the arguments again, so a list has to come from claude_plugin_arguments for its
 * name to have been checked.
 */
#include "commands/claude_plugins.hpp"

#include "commit_details/opener/launch.hpp"
#include "process_environment/process_environment.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commands {
namespace {

bool is_control(char32_t c) { return c <= 0x1f || (c >= 0x7f && c <= 0x9f); }

// A leading "-" is refused because the command line would read the name as an option. Trimming
// only finds blank names: " foo" passes that test and is refused in the loop for its space.
bool is_one_name(std::string_view target) {
  if (support::utf8::trim(target).empty() || target.starts_with('-')) return false;
  for (std::size_t offset = 0; offset < target.size();) {
    const auto character = support::utf8::decode_at(target, offset);
    if (!character.valid || is_control(character.code_point) ||
        support::utf8::is_whitespace(character.code_point)) {
      return false;
    }
    // Steps by the decoded length, so a multi-byte character is judged once as a whole.
    offset += character.length;
  }
  return true;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> claude_plugin_arguments(
    std::string_view operation, std::string_view target) {
  if (!is_one_name(target)) {
    return std::unexpected(std::string("Enter one plugin or marketplace name without whitespace"));
  }
  std::vector<std::string> arguments;
  if (operation == "install") {
    arguments = {"plugin", "install"};
  } else if (operation == "marketplace-add") {
    arguments = {"plugin", "marketplace", "add"};
  } else {
    return std::unexpected(std::string("Unsupported Claude plugin command"));
  }
  arguments.emplace_back(target);
  return arguments;
}

std::expected<std::string, std::string> run_claude_plugin(const std::filesystem::path& program,
                                                          const std::filesystem::path& cwd,
                                                          std::vector<std::string> arguments) {
  auto spec = process_environment::background_command(program);
  spec.arguments = std::move(arguments);
  spec.working_directory = cwd;
  spec.set_env("PATH", process_environment::augmented_path());
  // This run is given no deadline, so the call lasts as long as the command does.
  spec.own_process_group = true;
  const auto output = support::run_process(spec);
  if (!output) return std::unexpected("failed to run Claude plugin command: " + output.error());

  std::string reply;
  for (const auto* stream : {&output->stdout_bytes, &output->stderr_bytes}) {
    const auto text = support::utf8::decode_lossy(*stream);
    const auto trimmed = support::utf8::trim(text);
    if (trimmed.empty()) continue;
    if (!reply.empty()) reply += '\n';
    // Blank streams were skipped above, so the line feed stands only between two texts: "done\n"
    // with an empty error stream gives "done".
    reply.append(trimmed);
  }
  if (output->status.success()) {
    return reply.empty() ? std::string("Claude plugin command completed successfully") : reply;
  }
  // Printed text takes the place of the exit status, which is told only when both streams were
  // blank.
  if (!reply.empty()) return std::unexpected(std::move(reply));
  return std::unexpected("claude plugin command exited with " +
                         commit_details::opener::exit_status_description(output->status));
}

}  // namespace quorvanta::commands
