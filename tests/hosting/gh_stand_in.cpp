/*
 * Generates a shell script that plays `gh` and reads back the files that script leaves behind.
 * Registering an answer appends one `case` arm and rewrites the whole script, so arms can be added
 * at any time before the call they serve. At run time the script numbers each call, records its
 * arguments and GH_HOST under that number, then looks for a matching arm. The readers share only
 * the temporary directory and this numbering with the script, so a change to a file name or
 * separator has to be made on both sides.
 */
#include "hosting/gh_stand_in.hpp"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "process_environment/discovery_cache.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::testing {
namespace {

// Inside single quotes the shell treats everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
std::string single_quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const auto& argument : arguments) {
    if (!text.empty()) text += ' ';
    text += argument;
  }
  return text;
}

std::optional<std::string> read_if_present(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

GhStandIn::GhStandIn() {
  write_script(directory_ / "shell", "exit 0\n");
  environment_.set("SHELL", (directory_ / "shell").string())
      .set("PATH", (directory_ / "bin").string() + ":/usr/bin:/bin");
  discovery_cache::advance();  // the augmented PATH is built again
  // Writing the script with no arms yet lets `--version` work, and makes other calls fail with 97,
  // before anything is registered.
  write();
}

GhStandIn& GhStandIn::answer(const std::vector<std::string>& arguments, std::string_view out,
                             int exit_code, std::string_view err) {
  // Every registration adds one arm, including those from `script`, so the arm count gives a file
  // name that is not yet taken.
  const std::string name = "answer." + std::to_string(branches_.size());
  write_file(directory_ / (name + ".out"), out);
  write_file(directory_ / (name + ".err"), err);
  // Only these arms save standard input; an arm made by `script` must write `call.$n.stdin` itself
  // if `stdin_of` is to find it.
  return script(arguments, "cat > \"$D/call.$n.stdin\"; cat \"$D/" + name + ".out\"; cat \"$D/" +
                               name + ".err\" >&2; exit " + std::to_string(exit_code));
}

GhStandIn& GhStandIn::script(const std::vector<std::string>& arguments, std::string_view shell) {
  // Quoting the pattern makes `*`, `?` and `[` in an argument match only themselves.
  return script_matching(single_quoted(joined(arguments)), shell);
}

GhStandIn& GhStandIn::script_matching(std::string_view pattern, std::string_view shell) {
  // The shell takes the first matching arm, so an earlier registration wins over a later one. The
  // trailing `exit 0` keeps commands that do not exit themselves from reaching the final 97.
  branches_.push_back(std::string(pattern) + ")\n" + std::string(shell) + "\nexit 0\n;;\n");
  write();
  return *this;
}

void GhStandIn::write() {
  std::string body = "D=" + single_quoted(directory_.path().string()) + "\n";
  // The version probe exits before the counter is touched, so it takes no number. Each argument is
  // ended by the octal 037 byte, which keeps blanks, newlines and empty arguments distinguishable
  // when they are read back.
  body +=
      "if [ \"$1\" = --version ]; then echo 'gh version 2.40.1 (2023-12-13)'; exit 0; fi\n"
      "n=$(( $(cat \"$D/count\" 2>/dev/null || echo 0) + 1 ))\n"
      "echo $n > \"$D/count\"\n"
      "for a in \"$@\"; do printf '%s\\037' \"$a\"; done > \"$D/call.$n.argv\"\n"
      "printf '%s' \"$GH_HOST\" > \"$D/call.$n.host\"\n"
      "case \"$*\" in\n";
  for (const auto& branch : branches_) body += branch;
  body += "esac\necho \"stand-in gh has no answer for: $*\" >&2\nexit 97\n";
  write_script(directory_ / "bin/gh", body);
}

std::vector<std::vector<std::string>> GhStandIn::calls() const {
  std::vector<std::vector<std::string>> calls;
  // Numbers start at 1, and the first missing file ends the list.
  for (std::size_t n = 1;; ++n) {
    auto argv = read_if_present(directory_ / ("call." + std::to_string(n) + ".argv"));
    if (!argv) return calls;
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end; (end = argv->find('\037', start)) != std::string::npos; start = end + 1) {
      arguments.push_back(argv->substr(start, end - start));
    }
    calls.push_back(std::move(arguments));
  }
}

std::string GhStandIn::host_of(std::size_t call) const {
  // Callers count from 0 as in `calls()`, while the files count from 1: call 0 reads
  // `call.1.host`.
  return read_if_present(directory_ / ("call." + std::to_string(call + 1) + ".host")).value_or("");
}

std::string GhStandIn::stdin_of(std::size_t call) const {
  return read_if_present(directory_ / ("call." + std::to_string(call + 1) + ".stdin")).value_or("");
}

std::optional<int> GhStandIn::recorded_pid(std::string_view name) const {
  auto text = read_if_present(directory_ / std::string(name));
  // A redirection creates its file before the process id is written, so an empty file counts as
  // not recorded yet.
  if (!text || text->empty()) return std::nullopt;
  return std::stoi(*text);
}

std::string shell_bytes(std::size_t count, std::string_view around) {
  // `count` covers both marks and must be at least twice the size of `around`, because the
  // subtraction is unsigned. With count 10 and a one-byte mark, 8 bytes of "a" go between the
  // marks.
  const std::size_t inner = count - 2 * around.size();
  std::string quote = single_quoted(around);
  return "printf %s " + quote + "; head -c " + std::to_string(inner) +
         " /dev/zero | tr '\\000' a; printf %s " + quote;
}

}  // namespace quorvanta::testing
