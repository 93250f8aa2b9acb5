#pragma once
// Hostile arguments through the Dispatcher: option-looking text, paths that
// leave the tree, control characters, invalid UTF-8, huge strings and numbers
// beyond their width, put in turn into each argument of each command that
// names a revision, path, branch, tag, remote, URL, stash or session.
//
// Two tables: the commands (with the arguments to poison, what each argument
// is, and a valid call to start from) and the hostile values. Every hostile
// call must leave the repository, the files beside it and an --output=
// target untouched, must not answer with the content of a file outside the
// tree, and, where the value can never name anything, must be refused with a
// clear message. Each area lists its commands in a file of its own and
// instantiates `HostileInput` over them.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "faults/fault_scenarios.hpp"
#include "support/test_app.hpp"

namespace quorvanta::testing::faults {

// What an argument is. A path names an entry of the tree (or a file the
// command reads); a name is a revision, reference, remote, URL or stash; a new
// path or new name is one the command creates, so a call that answers may
// create it; a literal is text the command's job is to take as given (a
// filter, a search). A remote's URL may be a local path, relative or absolute.
// A tag always travels as its full reference name, so a leading "-" in it is
// no option. A session id of a terminal holds only ASCII letters, digits, "-"
// and "_", 1 to 128 bytes, and never reaches a program. A tree entry is a path
// of the tree that may name a folder or the tree's root (an empty path): what
// a file manager is asked to show. A folder is where the command works: the
// repository or worktree it opens, the folder it initialises or clones into;
// no hostile value names one, so each is refused.
enum class Takes {
  Path,
  Name,
  NewPath,
  NewName,
  Tag,
  NewTag,
  Url,
  Number,
  Literal,
  SessionId,
  TreeEntry,
  Folder
};

constexpr Takes P = Takes::Path;
constexpr Takes N = Takes::Name;
constexpr Takes NP = Takes::NewPath;
constexpr Takes NN = Takes::NewName;
constexpr Takes T = Takes::Tag;
constexpr Takes NT = Takes::NewTag;
constexpr Takes URL = Takes::Url;
constexpr Takes U = Takes::Number;
constexpr Takes L = Takes::Literal;
constexpr Takes S = Takes::SessionId;
constexpr Takes F = Takes::Folder;

// The key of an argument; one that starts with "/" is a JSON pointer to a
// value inside an argument ("/settings/claude/executablePath").
struct PoisonedArgument {
  std::string key;
  Takes takes;
};

// What a command started or left outside the repository, seen from the
// application's process (the programs it started for the user, the files of
// the set-up): checked after each call.
class CallWatch {
 public:
  virtual ~CallWatch() = default;
  // The problems with what the last call started or left; `answered` tells
  // whether it succeeded.
  virtual std::vector<std::string> problems(bool answered) = 0;
};

struct HostileCommand {
  std::string name;  // the test's name: the command, or a scenario of the crash tests
  std::string command;
  std::vector<PoisonedArgument> arguments;
  // Builds the repository state and answers a valid call.
  std::function<Json(FaultRepository&)> base;
  // For a command that acts on something living in the application (a
  // running session): starts it in the application that then takes the
  // calls, and completes the arguments (with the session's id).
  std::function<void(TestApp&, Json& arguments)> start_in_app = {};
  // For a command whose work shows only outside the repository: prepares the
  // application's process (stand-in programs on PATH, the set-up's
  // configuration), completes the arguments (a stand-in's path) and answers
  // the watch. The base call then runs in that process and is watched too.
  std::function<std::unique_ptr<CallWatch>(const FaultRepository&, Json& arguments)> watch = {};
  // For a row of a crash-test scenario: what its base call may lose; the
  // base call must lose nothing else.
  std::optional<AllowedLosses> may_lose = {};
};

// A repository with history, a branch "topic", a tag "v1", a stash, an
// origin and changes in every place.
void query_state(FaultRepository& repo);

// A base built on the history state (states::history).
std::function<Json(FaultRepository&)> on_history(std::function<Json(FaultRepository&)> arguments);

// A base built on the query state, with `path` set to the repository.
std::function<Json(FaultRepository&)> on_query_state(
    std::function<Json(FaultRepository&)> arguments);

// The entries below `root` with the content of each file, one per line and
// sorted, leaving out the entries named in `skipped` (relative to `root`).
std::string listing(const std::filesystem::path& root, const std::set<std::string>& skipped);

// A crash-test scenario by its name.
FaultScenario scenario_named(const std::string& name);

// The state and arguments of a crash-test scenario.
std::function<Json(FaultRepository&)> scenario_base(const std::string& name);

// The row of a crash-test scenario: its state, then its warm-up (each step in
// a process of its own), then its command.
HostileCommand scenario_command(const std::string& name, std::vector<PoisonedArgument> arguments);

inline void PrintTo(const HostileCommand& command, std::ostream* out) { *out << command.name; }

class HostileInput : public ::testing::TestWithParam<HostileCommand> {};

// The test's name for a row of an instantiation.
inline std::string hostile_test_name(const ::testing::TestParamInfo<HostileCommand>& info) {
  return info.param.name;
}

}  // namespace quorvanta::testing::faults
