// The user's settings that change what Git prints (signatures, decorations,
// prefixes, colours, quoting, untracked files …) leave every read the same:
// each is set alone in the user's global configuration, and pages, details,
// patches, blame, status and the reference listing answer as without it, on
// the library reads and on the command line.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commit_details/blame_cache.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/process.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta {
namespace {

namespace fs = std::filesystem;
using testing::GitFixture;

void run_keygen(const fs::path& key) {
  support::ProcessSpec spec;
  spec.program = "ssh-keygen";
  spec.arguments = {"-q", "-t", "ed25519", "-N", "", "-C", "signer", "-f", key.string()};
  const auto output = support::run_process(spec);
  ASSERT_TRUE(output && output->status.success()) << (output ? output->stderr_bytes : output.error());
}

// History with a signed commit, a rename, a file named outside ASCII, a
// signed tag merged into main, a changed file, an untracked one in a folder
// and a staged rename.
struct Shape {
  std::string signed_commit;
  std::string merge;
};

Shape make_history(GitFixture& repo, const fs::path& key) {
  const std::vector<std::string> signing = {"-c", "gpg.format=ssh", "-c",
                                            "user.signingKey=" + key.string()};
  const auto with_signing = [&](std::vector<std::string> arguments) {
    auto all = signing;
    all.insert(all.end(), arguments.begin(), arguments.end());
    return all;
  };
  repo.commit("base", {{"a.txt", "one\ntwo\n\nthree\n"},
                       {"dir/b.txt", "b1\nb2\nb3\nb4\nb5\n"},
                       {"na\xc3\xafve.txt", "n\n"}});
  testing::write_file(repo.path() / "a.txt", "one\nTWO\n\nthree\nfour\n");
  repo.git({"mv", "dir/b.txt", "dir/c.txt"});
  repo.git({"add", "a.txt"});
  repo.git(with_signing({"commit", "-q", "-S", "-m", "signed change"}));
  Shape shape;
  shape.signed_commit = testing::trimmed(repo.git({"rev-parse", "HEAD"}));
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.commit("topic work \xc3\xbc", {{"na\xc3\xafve.txt", "n\nm\n"}});
  repo.git(with_signing({"tag", "-s", "-m", "release", "v1"}));
  repo.git({"checkout", "-q", "main"});
  repo.commit("main work", {{"dir/c.txt", "b1\nb2\nb3\nb4\nb5\nb6\n"}});
  repo.git({"merge", "-q", "--no-ff", "-m", "merge v1", "v1"});
  shape.merge = testing::trimmed(repo.git({"rev-parse", "HEAD"}));
  testing::write_file(repo.path() / "a.txt", "one\nTWO\n\nthree\nfour\nfive\n");
  fs::create_directories(repo.path() / "sub" / "deeper");
  testing::write_file(repo.path() / "sub" / "deeper" / "n\xc3\xbc.txt", "new\n");
  repo.git({"mv", "na\xc3\xafve.txt", "moved na\xc3\xafve.txt"});
  return shape;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Every read's answer (or error), with the repository's location and the
// status's stat-based fingerprint left out.
std::map<std::string, std::string> read_everything(const GitFixture& repo, const Shape& shape) {
  testing::TestApp app;
  const auto path = repo.path().string();
  const std::vector<std::pair<std::string, Json>> reads = {
      {"query_commit_history",
       {{"query", ""}, {"cursor", nullptr}, {"limit", 50}, {"generation", 1},
        {"pinnedBranches", Json::array()}}},
      {"query_anchored_commit_history",
       {{"query", ""}, {"target", shape.merge}, {"limit", 2}, {"generation", 1},
        {"pinnedBranches", Json::array()}}},
      {"query_commit_details", {{"commit", shape.signed_commit}, {"generation", 1}}},
      {"query_commit_details", {{"commit", shape.merge}, {"generation", 1}}},
      {"query_commit_file_patch",
       {{"commit", shape.signed_commit}, {"filePath", "a.txt"}, {"whitespace", "show"},
        {"generation", 1}}},
      {"query_commit_file_patch",
       {{"commit", shape.signed_commit}, {"filePath", "dir/c.txt"}, {"oldPath", "dir/b.txt"},
        {"whitespace", "show"}, {"generation", 1}}},
      {"query_line_blame",
       {{"revision", "HEAD"}, {"filePath", "a.txt"}, {"startLine", 1}, {"endLine", 5},
        {"generation", 1}}},
      {"query_working_tree_status", {{"generation", 1}}},
      {"query_working_tree_file_patch",
       {{"filePath", "a.txt"}, {"staged", false}, {"whitespace", "show"}, {"generation", 1}}},
      {"query_repository_references", {{"query", ""}}},
      {"plan_commit_message_edit", {{"commit", shape.signed_commit}}},
  };
  std::map<std::string, std::string> answers;
  for (const auto& [name, arguments] : reads) {
    auto with_path = arguments;
    with_path["path"] = path;
    auto answer = app.call(name, with_path);
    std::string text;
    if (answer) {
      answer->erase("fingerprint");
      text = answer->dump(1);
    } else {
      text = "error: " + answer.error();
    }
    answers[name + " " + arguments.dump()] = replace_all(std::move(text), path, "<repository>");
  }
  return answers;
}

// Each read path: the library reads where they serve (the default), and the
// command line alone.
class OutputSettings : public ::testing::TestWithParam<const char*> {};

TEST_P(OutputSettings, LeaveEveryReadAsItIs) {
  commit_details::patch::removed_line_blame_cache().set_wait(std::chrono::seconds(30));
  testing::TempDirectory keys;
  const auto key = keys.path() / "signing";
  run_keygen(key);

  GitFixture template_repo;
  const auto shape = make_history(template_repo, key);
  testing::ScopedEnvironment backend;
  if (std::string_view(GetParam()) == "cli") backend.set("QUORVANTA_READ_BACKEND", "cli");
  const auto expected = read_everything(template_repo, shape);

  const std::vector<std::pair<std::string, std::string>> settings = {
      {"log.showSignature", "true"},      {"log.decorate", "full"},
      {"log.abbrevCommit", "true"},       {"log.showRoot", "false"},
      {"log.follow", "true"},             {"format.pretty", "format:%h %s"},
      {"diff.noprefix", "true"},          {"diff.mnemonicPrefix", "true"},
      {"diff.relative", "true"},          {"diff.renames", "copies"},
      {"diff.suppressBlankEmpty", "true"}, {"color.ui", "always"},
      {"core.quotePath", "false"},        {"status.showUntrackedFiles", "no"},
      {"status.renames", "false"},        {"i18n.logOutputEncoding", "ISO-8859-1"},
  };
  for (const auto& [name, value] : settings) {
    SCOPED_TRACE(name + "=" + value);
    GitFixture repo;
    fs::remove_all(repo.path());
    fs::copy(template_repo.path(), repo.path(), fs::copy_options::recursive);
    repo.git({"config", "--global", name, value});
    const auto answers = read_everything(repo, shape);
    for (const auto& [read, answer] : expected) {
      EXPECT_EQ(answers.at(read), answer) << read;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Reads, OutputSettings, ::testing::Values("default", "cli"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace quorvanta
