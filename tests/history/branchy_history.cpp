/*
 * Builds Git repositories for tests by writing their commits as one fast-import stream in memory
 * and feeding it to a single Git process. ImportStream numbers each commit with a mark, and
 * callers pass returned marks back as parents, so the branch shape is plain integers until the
 * import runs. Checkout, tagging and id lookups need real refs, so they come after it.
 */
#include "history/branchy_history.hpp"

#include <stdexcept>

#include "support/process.hpp"

namespace quorvanta::testing {
namespace {

class ImportStream {
 public:
  std::string text;
  std::uint64_t mark = 0;

  // A parent or merged mark of 0 means none, which works because marks start at 1. fast-import
  // needs this line order: mark, people, message, parents, file changes. Data lengths are byte
  // counts, so "topic 10.1" gives 10 for the message and 11 for the file content with its line
  // feed.
  std::uint64_t commit(const std::string& branch, const std::string& message, std::int64_t time,
                       std::uint64_t parent, std::uint64_t merged = 0) {
    ++mark;
    text += "commit refs/heads/" + branch + "\nmark :" + std::to_string(mark) + "\n";
    const auto when = std::to_string(time) + " +0000\n";
    text += "author Ada Author <ada@example.com> " + when;
    text += "committer Ada Author <ada@example.com> " + when;
    text += "data " + std::to_string(message.size()) + "\n" + message + "\n";
    if (parent != 0) text += "from :" + std::to_string(parent) + "\n";
    if (merged != 0) text += "merge :" + std::to_string(merged) + "\n";
    const auto content = message + "\n";
    text += "M 644 inline " + branch + ".txt\ndata " + std::to_string(content.size()) + "\n" +
            content + "\n";
    return mark;
  }
};

void import(const GitFixture& repo, const std::string& stream) {
  support::ProcessSpec command;
  command.program = "git";
  command.arg("-C").arg(repo.path().string()).arg("fast-import").arg("--quiet");
  command.stdin_mode = support::StdinMode::Piped;
  const auto output = support::run_process(command, {.input = stream});
  if (!output || !output->status.success()) {
    throw std::runtime_error("fast-import failed: " + (output ? output->stderr_bytes : output.error()));
  }
  // fast-import moves refs but leaves the index and working tree alone, so the forced checkout
  // brings both to main.
  repo.git({"checkout", "-q", "-f", "main"});
}

}  // namespace

// The default 120 gives 173 commits: 120 on main, 12 merges, 36 topic, 4 develop and 1 feature.
// Both marked messages exist only from 52 main commits up.
BranchyHistory::BranchyHistory(int main_commits) {
  ImportStream stream;
  std::int64_t time = 1'700'000'000;
  std::uint64_t main = 0;
  std::uint64_t develop = 0;
  for (int index = 1; index <= main_commits; ++index) {
    time += 60;
    std::string message = "main work " + std::to_string(index);
    if (index == 37) message = "tune the zephyrquartz cache";
    if (index == 52) message = "plain subject\n\nthe body mentions marmalade";
    main = stream.commit("main", message, time, main);
    if (index == 5) develop = main;
    if (index % 10 == 0) {
      std::uint64_t topic = main;
      // With the main commit at time T, the steps get T-29, T-28 and T-27, all older than their
      // ancestor, and the merge follows at T+60.
      for (int step = 1; step <= 3; ++step) {
        // Topic commits dated a little before the main line's tip.
        topic = stream.commit("topic", "topic " + std::to_string(index) + "." + std::to_string(step),
                              time - 30 + step, topic);
      }
      time += 60;
      main = stream.commit("main", "merge topic " + std::to_string(index), time, main, topic);
    }
    if (index % 25 == 0) {
      time += 1;
      develop = stream.commit("develop", "develop step " + std::to_string(index), time, develop);
    }
  }
  stream.commit("feature", "feature only work", time + 5, main);
  import(repo, stream.text);
  // The topic commits stay reachable through their merges on main.
  repo.git({"branch", "-q", "-D", "topic"});
  repo.git({"tag", "-a", "-m", "release", "v1.0", "main~7"});

  const auto find = [this](const std::string& grep) {
    auto found = repo.git({"log", "--all", "--format=%H", "--grep=" + grep});
    return found.substr(0, 40);
  };
  search_word_commit = find("zephyrquartz");
  body_word_commit = find("marmalade");
  feature_only_commit = id("feature");
  develop_only_commit = id("develop");
}

// The cut drops the line feed after a 40-digit id. An annotated tag such as v1.0 yields the tag
// object's id, not its commit's.
std::string BranchyHistory::id(const std::string& revision) const {
  return repo.git({"rev-parse", revision}).substr(0, 40);
}

void write_linear_history(const GitFixture& repo, int count) {
  ImportStream stream;
  std::uint64_t main = 0;
  for (int index = 1; index <= count; ++index) {
    main = stream.commit("main", "line " + std::to_string(index), 1'700'000'000 + index, main);
  }
  import(repo, stream.text);
}

}  // namespace quorvanta::testing
