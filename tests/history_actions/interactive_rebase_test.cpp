#include <gtest/gtest.h>

#include "support/build_paths.hpp"
#include "history_actions/interactive_rebase.hpp"
#include "history_actions/rebase_editor_role.hpp"
#include "history_repository.hpp"
#include "repository/inspection.hpp"
#include "support/process.hpp"
#include "support/shell_command.hpp"

namespace quorvanta::history_actions {
namespace {

using testing::HistoryRepository;
using testing::read_file;
using testing::write_file;
using Action = InteractiveRebaseTodoAction;

// The built program in the sequence-editor role on a crafted todo file.
struct RoleRun {
  int status;
  std::string error;
  std::string todo;
};
RoleRun run_sequence_editor(const testing::TempDirectory& directory, const std::string& todo,
                            const std::vector<std::pair<std::string, std::string>>& environment) {
  const auto file = directory / "git-rebase-todo";
  write_file(file, todo);
  support::ProcessSpec role;
  role.program = testing::application_executable();
  role.arg(std::string(kSequenceEditorMarker)).arg(file.string());
  // The child would otherwise inherit these from the shell that runs the tests. The "no order"
  // case needs the order variable to be really absent, so they are removed before the case's own
  // values are set.
  for (const auto* name : {"QUORVANTA_REBASE_ORDER", "QUORVANTA_REBASE_DROP",
                           "QUORVANTA_REBASE_FIXUP", "QUORVANTA_REBASE_EDIT",
                           "QUORVANTA_REBASE_TODO"}) {
    role.remove_env(name);
  }
  for (const auto& [name, value] : environment) role.set_env(name, value);
  const auto output = support::run_process(role);
  // Being unable to run the program is thrown, so that it cannot pass for the status 1 of a
  // refusal.
  if (!output) throw std::runtime_error(output.error());
  return {output->status.code.value_or(-1), output->stderr_bytes, read_file(file)};
}

TEST(RebaseEditorRole, RewritesTheTodo) {
  testing::TempDirectory directory;
  const std::string a(40, 'a');
  const std::string b = "b" + std::string(39, '0');
  const std::string c = "c" + std::string(39, '0');
  // The third pick stands below the comment block on purpose. After a rewrite the three commit
  // lines are expected together at the top, with the blank line and the comment after them.
  const std::string todo = "pick aaaaaaa first\npick b000000 second\n\n# Commands:\npick c000000 third\n";
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> environment;
    int status;
    std::string result;  // the todo afterwards, or the error line
  };
  const std::string comment_block = "\n\n# Commands:\n";
  const Case cases[] = {
      {"reorder", {{"QUORVANTA_REBASE_ORDER", Json({c, a, b}).dump()}}, 0,
       "pick c000000 third\npick aaaaaaa first\npick b000000 second" + comment_block},
      {"drop wins over fixup",
       {{"QUORVANTA_REBASE_ORDER", Json({a, b, c}).dump()},
        {"QUORVANTA_REBASE_DROP", b},
        {"QUORVANTA_REBASE_FIXUP", Json({b, c}).dump()}},
       0, "pick aaaaaaa first\ndrop b000000 second\nfixup c000000 third" + comment_block},
      {"the first todo item of a commit wins",
       {{"QUORVANTA_REBASE_ORDER", Json({a, b, c}).dump()},
        {"QUORVANTA_REBASE_EDIT", a},
        {"QUORVANTA_REBASE_TODO",
         R"([{"commit":")" + b + R"(","action":"squash","message":null},{"commit":")" + b +
             R"(","action":"drop","message":null},{"commit":")" + a +
             R"(","action":"reword","message":"new"}])"}},
       0, "reword aaaaaaa first\nsquash b000000 second\npick c000000 third" + comment_block},
      {"an order entry shorter than the abbreviation",
       {{"QUORVANTA_REBASE_ORDER", Json({"aaaaaa", b, c}).dump()}}, 1,
       "Quorvanta could not prepare the interactive rebase: commit aaaaaa is missing from the "
       "rebase todo\n"},
      {"a commit left out", {{"QUORVANTA_REBASE_ORDER", Json({a, b}).dump()}}, 1,
       "Quorvanta could not prepare the interactive rebase: the rebase todo contains unexpected "
       "commits\n"},
      {"no order", {}, 1,
       "Quorvanta could not prepare the interactive rebase: missing rebase commit order\n"},
  };
  for (const auto& c_ : cases) {
    SCOPED_TRACE(c_.name);
    const auto run = run_sequence_editor(directory, todo, c_.environment);
    EXPECT_EQ(run.status, c_.status);
    // A successful case is judged by the file and a refused one by standard error, since the
    // result field holds whichever applies.
    EXPECT_EQ(c_.status == 0 ? run.todo : run.error, c_.result);
    if (c_.status != 0) {
      EXPECT_EQ(run.todo, todo);
    }
  }
  // Abbreviated verbs are no pick lines.
  const auto abbreviated =
      run_sequence_editor(directory, "p aaaaaaa first\n", {{"QUORVANTA_REBASE_ORDER", Json({a}).dump()}});
  // Git itself accepts "p" for pick, but the editor does not count that line as a commit, so the
  // ordered commit is reported as missing.
  EXPECT_EQ(abbreviated.error, "Quorvanta could not prepare the interactive rebase: commit " + a +
                                   " is missing from the rebase todo\n");
}

TEST(RebaseEditorRole, OnlyTheExactMarkersSelectIt) {
  // A marker with one more character must not match, which rules out a prefix comparison. The
  // second list has no argument after the program name, so the check also has to cope with a
  // missing marker.
  const std::vector<std::string> longer{"quorvanta", std::string(kSequenceEditorMarker) + "x", "f"};
  const std::vector<std::string> none{"quorvanta"};
  EXPECT_FALSE(run_interactive_rebase_sequence_editor(longer));
  EXPECT_FALSE(run_interactive_rebase_sequence_editor(none));
}

TEST(RebaseEditorRole, ShellCharactersInTheProgramPathStayInert) {
  testing::TempDirectory directory;
  // The directory name holds double quotes and a command substitution. Were the path pasted
  // unquoted or merely in double quotes into the command, the shell would run "touch p" instead of
  // finding the program.
  const auto odd = directory / "a\"$(touch p)\"b";
  std::filesystem::create_directories(odd);
  // The link makes the real program reachable through the odd path without copying it.
  std::filesystem::create_symlink(testing::application_executable(), odd / "quorvanta");
  const auto todo = directory / "todo";
  write_file(todo, "pick aaaaaaa first\n");
  support::ProcessSpec shell;
  shell.program = "/bin/sh";
  // Git runs an editor setting through the shell with the file name added at the end; the command
  // is put together the same way here.
  shell.arg("-c").arg(support::shell_command_text(odd / "quorvanta", kSequenceEditorMarker) +
                      " '" + todo.string() + "'");
  // A "touch p" that did run would create its file in this directory, which is where the last
  // expectation looks.
  shell.working_directory = directory.path();
  shell.set_env("QUORVANTA_REBASE_ORDER", Json({std::string(40, 'a')}).dump());
  shell.set_env("QUORVANTA_REBASE_DROP", std::string(40, 'a'));
  const auto output = support::run_process(shell);
  ASSERT_TRUE(output);
  EXPECT_TRUE(output->status.success()) << output->stderr_bytes;
  // The rewritten verb proves that the program was really reached through the odd path; the
  // absence of "p" alone would also hold if nothing had run.
  EXPECT_EQ(read_file(todo), "drop aaaaaaa first\n");
  EXPECT_FALSE(std::filesystem::exists(directory / "p"));
}

class InteractiveRebase : public ::testing::Test {
 protected:
  // Builds base - A - B - C in a straight line. B and C add files of their own, so their changes
  // do not overlap with A's edit of a.txt and the rebases below meet no conflicts.
  void SetUp() override {
    base = repo.commit("base", {{"a.txt", "base\n"}});
    a = repo.commit("A", {{"a.txt", "base\nA\n"}});
    b = repo.commit("B", {{"b.txt", "B\n"}});
    c = repo.commit("C", {{"c.txt", "C\n"}});
  }

  // Opens the repository anew on each call, so a rebase starts from the state at that moment and
  // not from one taken in SetUp.
  RepositorySummary summary() { return *repository::open_repository(repo.path()); }
  std::filesystem::path state_file() const {
    return repo.path() / ".git" / "quorvanta" / "rebase-reword.json";
  }
  // Git prints nothing when no reference lies under the prefix, so empty output means that no
  // backup is left for any branch.
  bool safety_reference_exists() const {
    return !repo.git({"for-each-ref", "refs/quorvanta/rebase-backups/"}).empty();
  }

  HistoryRepository repo;
  std::string base, a, b, c;
};

TEST_F(InteractiveRebase, RewordAfterASquashGetsItsOwnMessage) {
  // With this setting Git would move the branch "side" along, because it points at A, one of the
  // commits being rebased. The expectation on "side" below shows that the rebase overrides the
  // user's setting.
  repo.git({"config", "rebase.updateRefs", "true"});
  repo.git({"branch", "side", a});
  RebaseEditorInstructions editor;
  editor.order = Json({a, b, c}).dump();
  // C follows a squash, for which Git opens a message editor as well. C's text must go to C and
  // not to the squash. Its surrounding blank lines and trailing spaces are there to be stripped.
  editor.todo = {{a, Action::Pick, std::nullopt},
                 {b, Action::Squash, std::nullopt},
                 {c, Action::Reword, "  \n\nC reworded\n\nwith a body  \n\n"}};
  const auto before = repo.state();
  auto result = run_interactive_rebase(summary(), base, c, editor, "Edit todo");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->repository.repository_state, repository::RepositoryState::Clean);
  // The log adds a newline of its own after the message's final one, hence the two at the end.
  EXPECT_EQ(repo.git({"log", "-1", "--format=%B"}), "C reworded\n\nwith a body\n\n");
  // The squash keeps the message Git proposed for it.
  EXPECT_TRUE(repo.git({"log", "-1", "--format=%B", "HEAD~1"}).starts_with("A\n\nB"))
      << repo.git({"log", "-1", "--format=%B", "HEAD~1"});
  // Three commits have become two: C is HEAD, the squash of A and B is HEAD~1, and base follows
  // unchanged.
  EXPECT_EQ(repo.id("HEAD~2"), base);
  EXPECT_EQ(repo.id("side"), a);  // other branches stay where they were
  EXPECT_FALSE(std::filesystem::exists(state_file()));
  EXPECT_FALSE(safety_reference_exists());

  const auto after = repo.state();
  // The whole rebase counts as one step: a single undo restores the complete earlier state and a
  // single redo brings the result back.
  ASSERT_TRUE(repo.undo());
  EXPECT_EQ(repo.state(), before);
  ASSERT_TRUE(repo.redo());
  EXPECT_EQ(repo.state(), after);
}

TEST_F(InteractiveRebase, AnEditStopPausesAndKeepsThePlanState) {
  RebaseEditorInstructions editor;
  editor.order = Json({a, b, c}).dump();
  // A has no item here; its place in the order is enough, and it stays a pick.
  editor.todo = {{b, Action::Edit, std::nullopt}, {c, Action::Reword, "later"}};
  auto result = run_interactive_rebase(summary(), base, c, editor, "Edit todo");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->repository.repository_state, repository::RepositoryState::Rebase);
  // A and B keep their order and parents, so Git fast-forwards over them and the stop is at B's
  // original id.
  EXPECT_EQ(result->commit, b);
  const auto state = load_interactive_rebase_state(state_file());
  ASSERT_TRUE(state);
  EXPECT_EQ(state->original_head, c);
  EXPECT_EQ(state->safety_ref, "refs/quorvanta/rebase-backups/main");
  // The rebase has not come to C yet. Its message must therefore be stored on disk for the time
  // when the rebase continues.
  EXPECT_EQ(state->reword_messages, (std::vector<InteractiveRebaseReword>{{c, "later"}}));
  EXPECT_EQ(repo.id("refs/quorvanta/rebase-backups/main"), c);
  // Undo is refused while the rebase is stopped halfway.
  EXPECT_FALSE(repo.undo());
  EXPECT_TRUE(interactive_rebase_message_editor(repo.path()).has_value());
  EXPECT_EQ(interactive_rebase_recovery_reference(repo.path()),
            (std::pair<std::string, std::string>{"refs/quorvanta/rebase-backups/main", c}));
  // The stopped rebase is not stale.
  ASSERT_TRUE(repo.call("cleanup_stale_interactive_rebase_plan_state"));
  EXPECT_TRUE(std::filesystem::exists(state_file()));
}

TEST_F(InteractiveRebase, AnEditorRefusalLeavesNothingBehind) {
  RebaseEditorInstructions editor;
  editor.order = Json({a, b}).dump();  // C is missing from the order
  editor.todo = {{a, Action::Reword, "x"}};
  const auto before = repo.state();
  auto result = run_interactive_rebase(summary(), base, c, editor, "Edit todo");
  ASSERT_FALSE(result);
  const auto text = result.error().message();
  // The editor runs as a child of Git, so its refusal comes back as a failure of Git with the
  // editor's own line inside the text.
  EXPECT_TRUE(text.starts_with("Git failed: ")) << text;
  EXPECT_NE(text.find("Quorvanta could not prepare the interactive rebase: the rebase todo "
                      "contains unexpected commits"),
            std::string::npos)
      << text;
  EXPECT_FALSE(std::filesystem::exists(state_file()));
  EXPECT_EQ(repo.state(), before);
}

// A linked worktree has its private Git directory under .git/worktrees, while branches and other
// references are shared. So the plan file must appear there and not in the main .git, yet the
// backup reference can be read from the main repository.
TEST_F(InteractiveRebase, ALinkedWorktreeUsesItsOwnGitDirectory) {
  const auto linked = repo.root() / "linked";
  repo.git({"worktree", "add", "-q", "-b", "work", linked.string(), c});
  RebaseEditorInstructions editor;
  editor.order = Json({a, b, c}).dump();
  // The edit stop keeps the rebase open; after a finished one there would be no plan file to find.
  editor.todo = {{b, Action::Edit, std::nullopt}};
  auto linked_summary = repository::open_repository(linked);
  ASSERT_TRUE(linked_summary);
  auto result = run_interactive_rebase(*linked_summary, base, c, editor, "Edit todo");
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_TRUE(std::filesystem::exists(repo.path() / ".git" / "worktrees" / "linked" /
                                      "quorvanta" / "rebase-reword.json"));
  EXPECT_FALSE(std::filesystem::exists(state_file()));
  EXPECT_EQ(repo.id("refs/quorvanta/rebase-backups/work"), c);
}

TEST_F(InteractiveRebase, ReorderSessions) {
  const auto first = repo.answer("begin_commit_reorder_session",
                                 {{"branch", "main"}, {"expectedTip", c}});
  EXPECT_EQ(first, Json::parse(R"({"contractVersion":1,"branch":"main","startTip":")" + c +
                               R"(","safetyRef":"refs/quorvanta/rebase-backups/main"})"));
  const auto d = repo.commit("D", {{"d.txt", "d\n"}});
  // The expected tip has to be the present one, D, but the session already open keeps its first
  // start tip C. The backup thus still covers everything since the session began.
  const auto second =
      repo.answer("begin_commit_reorder_session", {{"branch", "main"}, {"expectedTip", d}});
  EXPECT_EQ(second["startTip"], c);
  EXPECT_EQ(repo.refusal("begin_commit_reorder_session", {{"branch", "main"}, {"expectedTip", c}}),
            "branch history changed; open commit reordering again");

  repo.log_git_runs();
  // The first pair names a reference outside the backup area, the second gives a shortened id.
  // Both are turned down on their form alone, so the log of Git runs stays empty.
  for (const auto& [reference, tip] : std::vector<std::pair<std::string, std::string>>{
           {"refs/heads/main", c}, {"refs/quorvanta/rebase-backups/main", c.substr(0, 7)}}) {
    EXPECT_EQ(repo.refusal("finish_commit_reorder_session",
                           {{"safetyRef", reference}, {"expectedStartTip", tip}}),
              "invalid rebase safety reference");
  }
  EXPECT_EQ(repo.git_runs(), std::vector<std::string>{});
  // This request is well formed, but the backup points at C and not at D, so it fails and the
  // reference stays.
  EXPECT_FALSE(repo.call("finish_commit_reorder_session",
                         {{"safetyRef", "refs/quorvanta/rebase-backups/main"},
                          {"expectedStartTip", d}}));
  EXPECT_TRUE(safety_reference_exists());
  EXPECT_EQ(repo.answer("finish_commit_reorder_session",
                        {{"safetyRef", "refs/quorvanta/rebase-backups/main"},
                         {"expectedStartTip", c}}),
            nullptr);
  EXPECT_FALSE(safety_reference_exists());
}

TEST(TodoItems, ReadAndWrite) {
  // Three spellings are read: an object, an object whose action is itself an object with the verb
  // as key, and an array of commit, verb and message. A missing message equals a null one, and the
  // unknown key "subject" is ignored.
  const auto items = read_todo_items(
      R"([{"commit":"a","action":"pick"},{"commit":"b","action":{"fixup":null},"message":null,"subject":"kept by the interface"},["c","reword","new message"]])");
  ASSERT_TRUE(items) << items.error();
  EXPECT_EQ(*items, (std::vector<InteractiveRebaseTodoItem>{{"a", Action::Pick, std::nullopt},
                                                            {"b", Action::Fixup, std::nullopt},
                                                            {"c", Action::Reword, "new message"}}));
  // Writing uses one form whatever was read: the array item for c comes out as an object, and a
  // missing message is written as null.
  EXPECT_EQ(write_todo_items({(*items)[0], (*items)[2]}),
            R"([{"commit":"a","action":"pick","message":null},{"commit":"c","action":"reword","message":"new message"}])");
  // Verbs must match exactly, in case and in full. A repeated key, a missing commit and an array
  // without its third element are refused too.
  for (const auto* text : {R"([{"commit":"a","action":"Pick"}])", R"([{"commit":"a","action":"p"}])",
                           R"([{"commit":"a","commit":"b","action":"pick"}])",
                           R"([{"action":"pick"}])", R"([["a","pick"]])"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_todo_items(text));
  }
}

}  // namespace
}  // namespace quorvanta::history_actions
