/*
 * Writes a history with chosen commit dates as a single git fast-import stream, then gives its
 * branches their upstreams. ImportStream adds one commit per call and returns its mark, which
 * later calls pass as a parent. Marks count up in call order, so some fork points are found by
 * subtracting from a mark, and inserting a commit into such a run moves them. The stream must be
 * imported before the checkout and the upstream settings, which need the branches to exist.
 */
#include "references/backward_dates_history.hpp"

#include <cstdint>
#include <stdexcept>

#include "support/process.hpp"

namespace quorvanta::testing {
namespace {

constexpr std::int64_t kStart = 1'700'000'000;

class ImportStream {
 public:
  std::string text;
  // Marks start at 1, which leaves 0 free to mean no parent in commit.
  int mark = 0;

  // Without a parent no from line is written: a branch new to the stream then starts at a root
  // commit, and a known one continues from its current tip.
  int commit(const std::string& branch, const std::string& message, std::int64_t time, int parent,
             int merged = 0) {
    ++mark;
    text += "commit refs/heads/" + branch + "\nmark :" + std::to_string(mark) + "\n";
    const auto when = std::to_string(time) + " +0000\n";
    text += "author Ada Author <ada@example.com> " + when;
    text += "committer Ada Author <ada@example.com> " + when;
    // fast-import reads exactly this many bytes, so the count must match the text. The newline
    // after the message is an optional separator and is not counted, whereas the one inside the
    // file content below is.
    text += "data " + std::to_string(message.size()) + "\n" + message + "\n";
    if (parent != 0) text += "from :" + std::to_string(parent) + "\n";
    if (merged != 0) text += "merge :" + std::to_string(merged) + "\n";
    const auto content = message + "\n";
    text += "M 644 inline " + branch + ".txt\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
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
    // Reports git's own error output if it ran, or else the reason it could not be run.
    throw std::runtime_error("fast-import failed: " + (output ? output->stderr_bytes : output.error()));
  }
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& backward_dates_pairs() {
  static const std::vector<std::pair<std::string, std::string>> pairs = {
      {"b1", "up1"}, {"b2", "up2"}, {"b3", "up3"}, {"b4", "up4"}, {"b5", "up5"}};
  return pairs;
}

void write_backward_dates_history(const GitFixture& repo) {
  ImportStream stream;
  int main = 0;
  // Gives marks 1 to 30, one minute apart. The first call passes 0 and so makes the root commit.
  for (int index = 0; index < 30; ++index) main = stream.commit("main", "base " + std::to_string(index), kStart + index * 60, main);
  const int base = main;

  int up1 = base;
  // These 12 commits are dated before even the root, although they descend from mark 30.
  for (int index = 0; index < 12; ++index) up1 = stream.commit("up1", "up1 " + std::to_string(index), kStart - 100'000 + index, up1);
  stream.commit("b1", "b1 local", kStart + 5'000, base);

  int b2 = base;
  for (int index = 0; index < 12; ++index) b2 = stream.commit("b2", "b2 " + std::to_string(index), kStart - 200'000 + index, b2);
  stream.commit("up2", "up2", kStart + 9'000, base);

  int side = base;
  for (int index = 0; index < 10; ++index) side = stream.commit("side3", "side " + std::to_string(index), kStart - 300'000 + index, side);
  int up3 = stream.commit("up3", "up3 normal", kStart + 7'000, base);
  stream.commit("up3", "up3 merge", kStart + 7'100, up3, side);
  // side is the tenth commit of its line, so side - 5 is the fifth. The merge in up3 therefore
  // brings five side commits that b3 lacks.
  stream.commit("b3", "b3 on side", kStart + 7'200, side - 5);

  // Forks at mark 10, well below the tip of main.
  int four = stream.commit("up4", "four a", kStart, base - 20);
  four = stream.commit("up4", "four future", kStart + 100'000'000, four);
  for (int index = 0; index < 10; ++index) four = stream.commit("up4", "four " + std::to_string(index), kStart + 100 + index, four);
  // four - 6 is the commit named four 3, which lies above the future-dated one, so both b4 and up4
  // have that commit below them.
  stream.commit("b4", "b4", kStart + 200, four - 6);

  int side5 = base - 3;
  for (int index = 0; index < 6; ++index) side5 = stream.commit("side5", "side5 " + std::to_string(index), kStart - 400'000 + index, side5);
  int b5 = stream.commit("b5", "b5 first", kStart + 8'000, base);
  // Along first parents b5 is three commits past base; the merge adds the six commits of side5,
  // which forked at mark 27.
  b5 = stream.commit("b5", "b5 merges side5", kStart + 8'100, b5, side5);
  stream.commit("b5", "b5 last", kStart + 8'200, b5);
  int up5 = base;
  for (int index = 0; index < 4; ++index) up5 = stream.commit("up5", "up5 " + std::to_string(index), kStart - 500'000 + index, up5);

  import(repo, stream.text);
  // The import moved references but wrote no index or working files, so the checkout has to fill
  // them in.
  repo.git({"checkout", "-q", "-f", "main"});
  for (const auto& [branch, upstream] : backward_dates_pairs()) repo.git({"branch", "-q", "-u", upstream, branch});
}

void append_commits(const GitFixture& repo, const std::string& branch, int count, std::int64_t first_time) {
  // Marks do not carry over from an earlier import, so the old tip is named by its id. The cut
  // keeps the 40 hex digits and drops the line end.
  const std::string parent = repo.git({"rev-parse", "refs/heads/" + branch}).substr(0, 40);
  ImportStream stream;
  // The first new commit descends from the old tip through the reset.
  stream.text = "reset refs/heads/" + branch + "\nfrom " + parent + "\n\n";
  int tip = 0;
  for (int index = 0; index < count; ++index) {
    tip = stream.commit(branch, branch + " later " + std::to_string(index), first_time + index, tip);
  }
  import(repo, stream.text);
}

}  // namespace quorvanta::testing
