/*
 * Plays the part of the agent program inside the test binary. `run_claude_stand_in` decides from
 * the arguments whether to act at all, records the invocation and hands over to `StandIn`, whose
 * `run` takes the transcript one directive at a time and gives each to `step` until one returns an
 * exit status. The directives run one after another on a single thread and `read` blocks, so their
 * order is the order in which the application has to act. The ID found by a `read` is kept for
 * later writes.
 */
#include "claude/claude_stand_in.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "support/buffered_reader.hpp"
#include "support/json.hpp"
#include "support/process.hpp"

extern "C" char** environ;

namespace quorvanta::claude::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIdPlaceholder = "$ID";
constexpr std::string_view kIdPrefix = "quorvanta-mcp-";

// `write` may take only part of the text, so the loop goes on with the rest. Nothing is buffered,
// so the other side can see a line as soon as this returns. An error ends the writing silently.
void write_out(int fd, const std::string& text) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Replaces any earlier content. The stream is closed at the end of the statement, so the text is
// complete on return, but a watcher can see the file empty before that.
void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Compares a line with the expected one, where "$ID" stands for a control
// request ID; the ID found is kept.
bool matches(std::string_view expected, std::string_view actual, std::string& id) {
  const auto placeholder = expected.find(kIdPlaceholder);
  if (placeholder == std::string_view::npos) return expected == actual;
  const std::string_view before = expected.substr(0, placeholder);
  const std::string_view after = expected.substr(placeholder + kIdPlaceholder.size());
  // The size check catches a line whose start and end overlap. For "a$IDa" the line "a" passes
  // both other tests, yet 1 is less than 1 + 1, and the subtraction below would wrap around.
  if (!actual.starts_with(before) || !actual.ends_with(after) ||
      actual.size() < before.size() + after.size()) {
    return false;
  }
  const std::string_view found = actual.substr(before.size(), actual.size() - before.size() - after.size());
  // Takes "quorvanta-mcp-12" but neither the bare prefix nor "quorvanta-mcp-1x". `id` is set only
  // after this, so a failed match leaves the earlier ID in place.
  if (!found.starts_with(kIdPrefix) || found.size() == kIdPrefix.size() ||
      found.substr(kIdPrefix.size()).find_first_not_of("0123456789") != std::string_view::npos) {
    return false;
  }
  id = found;
  return true;
}

// Replaces the first placeholder only. Before any `read` has found an ID, the placeholder is
// replaced by nothing.
std::string with_id(std::string line, const std::string& id) {
  if (const auto at = line.find(kIdPlaceholder); at != std::string::npos) {
    line.replace(at, kIdPlaceholder.size(), id);
  }
  return line;
}

// Holds what must last from one directive to the next: the input buffer, the last ID, the prompt
// server with its pipes, and the background children.
class StandIn {
 public:
  StandIn(fs::path transcript, std::vector<std::string> arguments)
      : transcript_(std::move(transcript)), arguments_(std::move(arguments)) {}

  // A transcript that cannot be opened yields no directives, so it ends with 0 just like an empty
  // one.
  int run() {
    std::ifstream file(transcript_);
    std::string directive;
    while (std::getline(file, directive)) {
      // Splits at the first space only, so the rest keeps its own spaces: "stderr  " writes a
      // single space. Without a space the whole line is the verb.
      const auto space = directive.find(' ');
      const std::string verb = directive.substr(0, space);
      const std::string rest = space == std::string::npos ? "" : directive.substr(space + 1);
      if (const auto status = step(verb, rest)) return *status;
    }
    return 0;
  }

 private:
  // The exit status when the directive ends the stand-in.
  std::optional<int> step(const std::string& verb, const std::string& rest) {
    if (verb == "read") {
      const auto line = support::read_line(input_);
      if (!line || !matches(rest, *line, id_)) return mismatch(rest, line.value_or("<end of input>"));
    } else if (verb == "write") {
      write_out(STDOUT_FILENO, with_id(rest, id_) + "\n");
    } else if (verb == "stderr") {
      write_out(STDERR_FILENO, rest + "\n");
    } else if (verb == "prompt") {
      if (!prompt_server_ && !start_prompt_server()) return mismatch("a prompt server", "none");
      write_out(prompt_input_.get(), rest + "\n");
    } else if (verb == "prompt-reply") {
      if (!prompt_reader_) return mismatch(rest, "no prompt server");
      prompt_reader_->set_deadline(std::chrono::steady_clock::now() + std::chrono::seconds(20));
      const auto line = support::read_line(*prompt_reader_);
      if (!line || *line != rest) return mismatch(rest, line.value_or("<end of prompt output>"));
    } else if (verb == "background") {
      support::ProcessSpec sleep;
      sleep.program = "sleep";
      sleep.arguments = {rest};
      sleep.output_mode = support::OutputMode::Inherited;
      auto child = support::ChildProcess::spawn(sleep);
      if (!child) return mismatch("sleep started", child.error());
      write_file(transcript_.string() + ".background", std::to_string(child->pid()));
      background_.push_back(std::move(*child));
    } else if (verb == "drain") {
      // Ignores what it reads and returns when the input is closed. The transcript then goes on
      // with its next directive.
      while (support::read_line(input_)) {
      }
    } else if (verb == "exit") {
      return std::stoi(rest);
    } else {
      return mismatch("a directive", verb);
    }
    return std::nullopt;
  }

  // Returns the status so that `step` can pass it straight on. The complaint is also kept in
  // <transcript>.mismatch.
  int mismatch(std::string_view expected, std::string_view received) {
    const std::string complaint = "stand-in expected: " + std::string(expected) + "\n" +
                                  "stand-in received: " + std::string(received) + "\n";
    write_out(STDERR_FILENO, complaint);
    write_file(transcript_.string() + ".mismatch", complaint);
    return 3;
  }

  bool start_prompt_server() {
    std::optional<fs::path> config;
    // Comparing `i + 1` keeps the value after the option in range and also holds for an empty
    // list, where `size() - 1` would wrap around. If the option is repeated, the last one counts.
    for (std::size_t i = 0; i + 1 < arguments_.size(); ++i) {
      if (arguments_[i] == "--mcp-config") config = arguments_[i + 1];
    }
    if (!config) return false;
    std::ifstream file(*config);
    std::stringstream text;
    text << file.rdbuf();
    // Looking up a missing key here yields null, so a config without this server entry fails the
    // object check below.
    const Json server = Json::parse(text.str(), nullptr, false)["mcpServers"]["quorvanta_permission"];
    if (!server.is_object()) return false;
    support::ProcessSpec spec;
    spec.program = server["command"].get<std::string>();
    for (const auto& argument : server["args"]) spec.arguments.push_back(argument.get<std::string>());
    for (const auto& [name, value] : server["env"].items()) spec.set_env(name, value.get<std::string>());
    spec.stdin_mode = support::StdinMode::Piped;
    // Complaints of the prompt server thus reach the session's own standard error.
    spec.stderr_mode = support::OutputMode::Inherited;
    auto child = support::ChildProcess::spawn(spec);
    if (!child) return false;
    prompt_input_ = child->take_stdin();
    prompt_output_ = child->take_stdout();
    // The reader only borrows the descriptor that `prompt_output_` owns. That member is declared
    // earlier and so is destroyed after the reader.
    prompt_reader_.emplace(prompt_output_.get());
    prompt_server_.emplace(std::move(*child));
    return true;
  }

  fs::path transcript_;
  std::vector<std::string> arguments_;
  support::BufferedReader input_{STDIN_FILENO};
  std::string id_;
  std::optional<support::ChildProcess> prompt_server_;
  support::UniqueFd prompt_input_;
  support::UniqueFd prompt_output_;
  std::optional<support::BufferedReader> prompt_reader_;
  std::vector<support::ChildProcess> background_;
};

void record_invocation(const fs::path& transcript, const std::vector<std::string>& arguments) {
  std::string argv;
  for (const auto& argument : arguments) argv += argument + "\n";
  write_file(transcript.string() + ".argv", argv);
  std::string environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment += std::string(*entry) + "\n";
  write_file(transcript.string() + ".env", environment);
  // Written last: once this file has its text, the other two records are complete.
  write_file(transcript.string() + ".pid", std::to_string(::getpid()));
}

}  // namespace

std::optional<int> run_claude_stand_in(std::span<const std::string> arguments) {
  // Needs the program, the marker and the transcript. Anything less is an ordinary run of the test
  // binary.
  if (arguments.size() < 3) return std::nullopt;
  const bool codex = arguments[1] == kCodexStandInMarker;
  if (!codex && arguments[1] != kStandInMarker) return std::nullopt;
  const fs::path transcript = arguments[2];
  const std::vector<std::string> agent_arguments(arguments.begin() + 3, arguments.end());
  // Answered before anything is recorded, so asking for the version leaves no files and does not
  // overwrite those of a session.
  if (agent_arguments.size() == 1 && agent_arguments[0] == "--version") {
    std::fputs(codex ? "codex-cli 0.50.0\n" : "2.1.0 (Claude Code)\n", stdout);
    return 0;
  }
  record_invocation(transcript, agent_arguments);
  return StandIn(transcript, agent_arguments).run();
}

}  // namespace quorvanta::claude::test
