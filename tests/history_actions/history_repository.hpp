#pragma once
// A repository for history-action tests: the commands reached as the window
// reaches them, the operation log configured, and a logging Git for the tests
// that need to see which Git commands ran.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "git_operation_log/git_operation_log.hpp"
#include "support/process.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/test_app.hpp"
#include "support/temp_directory.hpp"
#include "process_environment/discovery_cache.hpp"
#include "undo_actions/undo_repository.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::testing {

class HistoryRepository : public UndoRepository {
 public:
  HistoryRepository() {
    if (auto configured = git_operation_log::configure(root().path() / "git-operation-log.json");
        !configured) {
      throw std::runtime_error(configured.error());
    }
  }

  // The command with `path` set to this repository.
  commands::Answer call(std::string_view name, Json arguments = Json::object()) {
    if (!arguments.contains("path")) arguments["path"] = path().string();
    return app_.call(name, std::move(arguments));
  }

  // The command's error text; fails the test by throwing when it succeeded.
  std::string refusal(std::string_view name, Json arguments = Json::object()) {
    auto answer = call(name, std::move(arguments));
    if (answer) throw std::runtime_error(std::string(name) + " succeeded: " + answer->dump());
    return answer.error();
  }

  // The command's answer; fails the test by throwing when it failed.
  Json answer(std::string_view name, Json arguments = Json::object()) {
    auto result = call(name, std::move(arguments));
    if (!result) throw std::runtime_error(std::string(name) + " failed: " + result.error());
    return *result;
  }

  Json operation_log() { return answer("query_git_operation_log"); }

  // Adds `count` commits on a new branch starting at `from` in one Git run,
  // each changing its own file; answers their ids, oldest first.
  std::vector<std::string> import_chain(const std::string& branch, const std::string& from,
                                        std::size_t count) {
    std::string stream;
    for (std::size_t index = 0; index < count; ++index) {
      const auto message = "chain " + std::to_string(index) + "\n";
      const auto content = "change " + std::to_string(index) + "\n";
      stream += "commit refs/heads/" + branch + "\nmark :" + std::to_string(index + 1) +
                "\ncommitter Quorvanta Test <test@example.com> 1704110400 +0000\ndata " +
                std::to_string(message.size()) + "\n" + message;
      if (index == 0) stream += "from " + from + "\n";
      stream += "M 644 inline chain/" + std::to_string(index) + ".txt\ndata " +
                std::to_string(content.size()) + "\n" + content + "\n";
    }
    support::ProcessSpec command;
    command.program = "git";
    command.arg("-C").arg(path().string()).arg("fast-import").arg("--quiet");
    command.stdin_mode = support::StdinMode::Piped;
    const auto output = support::run_process(command, {.input = stream});
    if (!output || !output->status.success()) throw std::runtime_error("fast-import failed");
    std::vector<std::string> ids;
    const auto listing = git({"rev-list", "--reverse", from + ".." + branch});
    for (std::size_t start = 0; start < listing.size();) {
      const auto end = listing.find('\n', start);
      ids.push_back(listing.substr(start, end - start));
      start = end + 1;
    }
    return ids;
  }

  // From here on the code under test runs Git through a script that appends
  // its arguments, one run per line, to a log before running the real Git.
  void log_git_runs() {
    const auto script = root() / "logging-git";
    write_script(script, "printf '%s ' \"$@\" >> '" + git_log_path().string() +
                             "'\necho >> '" + git_log_path().string() + "'\nexec git \"$@\"\n");
    environment_.set("QUORVANTA_GIT", script.string());
    discovery_cache::advance();
  }
  // The logged runs, each as "<arg> <arg> ... " from Git's command name on.
  [[nodiscard]] std::vector<std::string> git_runs() const {
    std::vector<std::string> runs;
    const std::string prefix = "-C " + path().string() + " ";
    std::string text = std::filesystem::exists(git_log_path()) ? read_file(git_log_path()) : "";
    for (std::size_t start = 0; start < text.size();) {
      const auto end = text.find('\n', start);
      std::string line = text.substr(start, end - start);
      start = end == std::string::npos ? text.size() : end + 1;
      // The options every run is given come before it.
      if (const auto at = line.find(prefix); at != std::string::npos) line.erase(0, at + prefix.size());
      runs.push_back(std::move(line));
    }
    return runs;
  }
  // Forgets the runs logged so far.
  void clear_git_runs() const { std::filesystem::remove(git_log_path()); }

 private:
  [[nodiscard]] std::filesystem::path git_log_path() const { return root() / "git-runs.log"; }

  ScopedOperationLog operation_log_scope_;  // put back when the repository goes
  TestApp app_;
  ScopedEnvironment environment_;
};

}  // namespace quorvanta::testing
