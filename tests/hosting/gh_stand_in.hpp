#pragma once
// A stand-in `gh` for the hosting tests: a shell script that answers by its
// exact argument list from recorded answers, records every call's arguments,
// GH_HOST and standard input, and answers `--version`. The fixture also points
// SHELL at a silent script and PATH at the stand-in, so that the augmented
// PATH finds it first and no real `gh` is ever run.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing {

// The pattern for `script_matching` that every GraphQL call matches.
inline constexpr std::string_view kAnyGraphqlQuery = "'api graphql -f query='*";

// The arguments of each `gh` call, in order.
using Calls = std::vector<std::vector<std::string>>;

class GhStandIn {
 public:
  GhStandIn();

  // The answer to exactly these arguments: standard output, exit code and
  // standard error.
  GhStandIn& answer(const std::vector<std::string>& arguments, std::string_view out,
                    int exit_code = 0, std::string_view err = "");
  // Shell commands run for exactly these arguments instead; `$D` names the
  // stand-in's directory.
  GhStandIn& script(const std::vector<std::string>& arguments, std::string_view shell);
  // The same for every argument list (joined by blanks) that the shell
  // pattern matches, e.g. "'api graphql -f query='*".
  GhStandIn& script_matching(std::string_view pattern, std::string_view shell);

  [[nodiscard]] std::filesystem::path executable() const { return directory_ / "bin/gh"; }
  [[nodiscard]] const std::filesystem::path& directory() const { return directory_.path(); }

  // The arguments of every call except `--version`, in order.
  [[nodiscard]] std::vector<std::vector<std::string>> calls() const;
  [[nodiscard]] std::string host_of(std::size_t call) const;
  [[nodiscard]] std::string stdin_of(std::size_t call) const;

  // The process id a script wrote into `$D/<name>`, if it did.
  [[nodiscard]] std::optional<int> recorded_pid(std::string_view name) const;

 private:
  void write();

  TempDirectory directory_;
  ScopedEnvironment environment_;
  std::vector<std::string> branches_;  // the `case` arms, in order
};

// `printf` commands writing `count` bytes of "a" inside the given quote marks,
// e.g. a JSON string of exactly `count` bytes with quote "\"".
std::string shell_bytes(std::size_t count, std::string_view around = "");

}  // namespace quorvanta::testing
