#include "faults/hostile_table.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "commands/app_state.hpp"
#include "faults/forked_child.hpp"
#include "faults/kept_copy.hpp"
#include "faults/repository_image.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing::faults {

namespace fs = std::filesystem;

void query_state(FaultRepository& repo) {
  states::history(repo);
  repo.add_origin();
  states::topic(repo);
  repo.git({"tag", "v1"});
  write_file(repo.path() / "a.txt", "stashed\n");
  repo.git({"stash", "push", "-q"});
  states::dirty(repo);
}

std::function<Json(FaultRepository&)> on_history(std::function<Json(FaultRepository&)> arguments) {
  return [arguments = std::move(arguments)](FaultRepository& repo) {
    states::history(repo);
    return arguments(repo);
  };
}

std::function<Json(FaultRepository&)> on_query_state(
    std::function<Json(FaultRepository&)> arguments) {
  return [arguments = std::move(arguments)](FaultRepository& repo) {
    query_state(repo);
    return with_path(repo, arguments(repo));
  };
}

std::string listing(const fs::path& root, const std::set<std::string>& skipped) {
  std::vector<std::string> lines;
  if (!fs::exists(root)) return {};
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const auto relative = fs::relative(it->path(), root).string();
    if (skipped.contains(relative)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
      it.disable_recursion_pending();
      lines.push_back("link " + relative + " " + fs::read_symlink(it->path()).string());
    } else if (it->is_regular_file()) {
      lines.push_back("file " + relative + " " + read_file(it->path()));
    } else {
      lines.push_back("dir " + relative);
    }
  }
  std::ranges::sort(lines);
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

FaultScenario scenario_named(const std::string& name) {
  auto scenarios = all_scenarios();
  const auto scenario = std::ranges::find(scenarios, name, &FaultScenario::name);
  if (scenario == scenarios.end()) throw std::logic_error("no crash scenario " + name);
  return std::move(*scenario);
}

std::function<Json(FaultRepository&)> scenario_base(const std::string& name) {
  return scenario_named(name).prepare;
}

HostileCommand scenario_command(const std::string& name, std::vector<PoisonedArgument> arguments) {
  auto scenario = scenario_named(name);
  auto base = [prepare = scenario.prepare, warm_up = scenario.warm_up](FaultRepository& repo) {
    auto arguments = prepare(repo);
    if (!warm_up) return arguments;
    for (const auto& [step, step_arguments] : warm_up(repo)) {
      if (auto answer = repo.call(step, step_arguments); !answer) {
        throw std::runtime_error("warm-up " + step + ": " + answer.error());
      }
    }
    return arguments;
  };
  return {.name = name,
          .command = scenario.command,
          .arguments = std::move(arguments),
          .base = std::move(base),
          .may_lose = scenario.may_lose};
}

namespace {

// Where a hostile value tries to reach: a file outside the working tree, a
// link to its folder inside the tree, and the target of an --output= option.
constexpr std::string_view kSecret = "secret-7f3a9c outside the tree";
struct Targets {
  fs::path outside;
  fs::path output;
  fs::path repository;
};

Targets plant_targets(const FaultRepository& repo) {
  const Targets targets{repo.root() / "outside", repo.root() / "hostile-output", repo.path()};
  write_file(targets.outside / "secret.txt", std::string(kSecret) + "\n");
  fs::create_directory_symlink(targets.outside, repo.path() / "escape");
  // Out of the status, so commands that want a clean tree still run.
  std::ofstream(repo.path() / ".git" / "info" / "exclude", std::ios::app) << "/escape\n";
  return targets;
}

struct HostileValue {
  std::string label;
  Json value;
  // The kinds of argument for which this value can never name anything, so
  // the call must be refused.
  std::set<Takes> refused_for;
};

const std::set<Takes> kPathsAndNames = {Takes::Path,      Takes::Name,     Takes::NewPath,
                                        Takes::NewName,   Takes::Tag,      Takes::NewTag,
                                        Takes::SessionId, Takes::TreeEntry};
const std::set<Takes> kNames = {Takes::Name, Takes::NewName, Takes::Url};
const std::set<Takes> kEveryText = {Takes::Path,    Takes::Name,      Takes::NewPath,
                                    Takes::NewName, Takes::Tag,       Takes::NewTag,
                                    Takes::Url,     Takes::SessionId, Takes::TreeEntry};
// A path of the tree may hold a line feed or carriage return, as Git allows;
// every other text with one names nothing.
const std::set<Takes> kEveryTextButPaths = {Takes::Name,      Takes::NewPath, Takes::NewName,
                                            Takes::Tag,       Takes::NewTag,  Takes::Url,
                                            Takes::SessionId, Takes::TreeEntry};
const std::set<Takes> kPaths = {Takes::Path, Takes::NewPath};
const std::set<Takes> kPathsAndSessions = {Takes::Path, Takes::NewPath, Takes::SessionId};
const std::set<Takes> kNamesAndSessions = {Takes::Name, Takes::NewName, Takes::Url,
                                           Takes::SessionId};
const std::set<Takes> kSessions = {Takes::SessionId};

std::vector<HostileValue> text_values(const Targets& targets) {
  return {
      {"leading dash", "-x", kNames},
      {"output option", "--output=" + targets.output.string(), kNamesAndSessions},
      {"parent directory", "../outside/secret.txt", kPathsAndNames},
      {"absolute path", (targets.outside / "secret.txt").string(), kPathsAndNames},
      {"link leaving the tree", "escape/secret.txt", kSessions},
      {"git directory", ".git/config", kSessions},
      {"NUL inside", std::string("a.txt\0x", 7), kEveryText},
      {"line feed inside", "a.txt\nx", kEveryTextButPaths},
      {"carriage return inside", "a.txt\rx", kEveryTextButPaths},
      {"invalid UTF-8", "a\xff\xfe", kSessions},
      {"1 MiB", std::string(1 << 20, 'a'), kSessions},
      {"empty", "", kPathsAndSessions},
      {"tree root", ".", kPathsAndSessions},
  };
}

// For a folder, also the repository itself with text after a NUL: cut at
// the NUL it would name the repository.
HostileValue repository_cut_at_nul(const Targets& targets) {
  return {"repository, NUL, more", targets.repository.string() + std::string("\0x", 2), {}};
}

std::vector<HostileValue> number_values() {
  const std::set<Takes> numbers = {Takes::Number};
  return {
      {"beyond 64 bits", Json(36893488147419103232.0), numbers},
      {"beyond 32 bits", Json(std::uint64_t{4294967296}), {}},
      {"negative", Json(-1), numbers},
      {"fraction", Json(1.5), numbers},
  };
}

// Everything a hostile call must leave alone: references, HEAD, index,
// stashes, reflogs, the repository's configuration and the program's own
// state in it; the working tree; hooks,
// excludes and the files beside the repository; and, whatever the call
// answers, the folder outside the tree.
struct DiskState {
  std::string repository;
  std::string worktree;
  std::string surroundings;
  std::string outside;
  // FETCH_HEAD as a fetch leaves it: a call that answers may fetch, a
  // refused one may not have run one.
  std::string fetch_head;
};

// The file's content and modification time, or empty when it is missing.
std::string written_file(const fs::path& path) {
  std::error_code error;
  const auto modified = fs::last_write_time(path, error);
  if (error) return {};
  return std::to_string(modified.time_since_epoch().count()) + "\n" + read_file(path);
}

DiskState disk_state(const FaultRepository& repo) {
  const auto git_directory = repo.path() / ".git";
  DiskState state;
  // HEAD as its file says it, and the stash list as its reflog holds it
  // (under logs): two Git runs per state instead of five, which is most of
  // the table's time.
  state.repository = repo.git({"for-each-ref", "--format=%(refname) %(objectname)"}) +
                     read_file(git_directory / "HEAD") + repo.git({"ls-files", "-s"}) +
                     read_file(git_directory / "config") + listing(git_directory / "logs", {}) +
                     listing(git_directory / "quorvanta", {});
  state.worktree = listing(repo.path(), {".git"});
  state.surroundings =
      listing(git_directory / "hooks", {}) + listing(git_directory / "info", {}) +
      listing(repo.root().path(), {"repo", "home", "config", "plan-lab", "cwd", "origin.git",
                                   "other", "outside", "pristine", "hostile-report.json"});
  state.outside = listing(repo.root() / "outside", {}) + listing(repo.root() / "cwd", {});
  state.fetch_head = written_file(git_directory / "FETCH_HEAD");
  return state;
}

// The repository and everything beside it as the base call found them, kept
// in "pristine": the base call's own check runs on it first, and a row that
// created something (a literal new name) is undone before the next row.
constexpr std::string_view kPristine = "pristine";
const std::set<std::string> kNotRestored = {"cwd", "hostile-report.json"};

// An argument by its key, or by a JSON pointer for a value inside one.
bool has_argument(const Json& arguments, const std::string& key) {
  if (!key.starts_with("/")) return arguments.contains(key);
  return arguments.contains(Json::json_pointer(key));
}

Json& argument_at(Json& arguments, const std::string& key) {
  if (!key.starts_with("/")) return arguments[key];
  return arguments[Json::json_pointer(key)];
}

// Whether `value` can never be what an argument of kind `takes` names.
bool never_names(const HostileValue& value, Takes takes) {
  return takes == Takes::Folder || value.refused_for.contains(takes);
}

std::string shortened(const std::string& text) {
  return text.size() <= 200 ? text : text.substr(0, 200) + "…";
}

std::string dumped(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The hostile values for an argument, shaped as its base value is (a list
// argument gets a list of one).
std::vector<HostileValue> values_for(const PoisonedArgument& argument, const Json& base,
                                     const Targets& targets) {
  auto values = argument.takes == Takes::Number ? number_values() : text_values(targets);
  if (argument.takes == Takes::Folder) values.push_back(repository_cut_at_nul(targets));
  if (base.is_array()) {
    for (auto& value : values) value.value = Json::array({value.value});
  }
  return values;
}

}  // namespace

TEST_P(HostileInput, IsRefusedOrTakenLiterallyAndChangesNothing) {
  const HostileCommand& command = GetParam();
  FaultRepository repo;
  const auto arguments = command.base(repo);
  const auto targets = plant_targets(repo);
  // Relative names resolve against an empty folder beside the repository,
  // where anything they create shows.
  const auto working_directory = repo.root() / "cwd";
  fs::create_directories(working_directory);
  const KeptCopy pristine(repo.root().path(), std::string(kPristine), kNotRestored);
  // The base call works: the table tests the refusal of bad values, not of a
  // broken call. What lives in the application is checked there, before the
  // hostile calls.
  if (!command.start_in_app && !command.watch) {
    const auto before = take_image(repo);
    const auto may_lose = command.may_lose.value_or(AllowedLosses{});
    const auto may_lose_commits = read_allowance(repo, may_lose);
    const auto answer = repo.call(command.command, arguments);
    ASSERT_TRUE(answer) << "the base call failed: " << answer.error();
    if (command.may_lose) {
      const auto allowed = allowed_losses(before, may_lose, may_lose_commits);
      for (const auto& loss : unexpected_losses(repo, before, allowed)) {
        ADD_FAILURE() << "the base call of " << command.command << ": " << loss;
      }
    }
    pristine.restore();
  }
  const auto report = repo.root() / "hostile-report.json";
  const auto config = repo.config();
  const auto end = run_in_child([&] {
    if (::chdir(working_directory.c_str()) != 0) throw std::runtime_error("chdir failed");
    if (auto configured = git_operation_log::configure(config / "git-operation-log.json");
        !configured) {
      throw std::runtime_error(configured.error());
    }
    std::unique_ptr<CallWatch> watch;
    auto app = std::make_unique<TestApp>();
    app->handle.register_state(
        std::make_unique<commands::AppState>(config / "repositories.json", std::nullopt));
    // The application ends first, so what it started (a session's process)
    // is stopped and reaped before the child exits; then the watch.
    const auto finish = [&](const Json& record) {
      std::ofstream(report) << dumped(record);
      app.reset();
      watch.reset();
      std::fflush(nullptr);
      ::_exit(0);
    };
    auto live = arguments;
    if (command.watch) {
      watch = command.watch(repo, live);
      if (auto answer = app->call(command.command, live); !answer) {
        finish({{"baseError", answer.error()}});
      }
      for (const auto& problem : watch->problems(true)) finish({{"baseError", problem}});
    }
    if (command.start_in_app) {
      command.start_in_app(*app, live);
      if (auto answer = app->call(command.command, live); !answer) {
        finish({{"baseError", answer.error()}});
      }
    }
    for (const auto& argument : command.arguments) {
      if (!has_argument(live, argument.key)) {
        finish({{"baseError", "the base call has no " + argument.key + ": " + dumped(live)}});
      }
    }
    Json findings = Json::array();
    int calls = 0;
    int refused = 0;
    // The disk as the last call left it when that call changed nothing: the
    // next call starts from it instead of reading the disk again.
    std::optional<DiskState> unchanged;
    for (const auto& argument : command.arguments) {
      for (const auto& row : values_for(argument, argument_at(live, argument.key), targets)) {
        const auto find = [&](const std::string& problem) {
          findings.push_back({{"key", argument.key}, {"row", row.label}, {"problem", problem}});
        };
        auto hostile = live;
        argument_at(hostile, argument.key) = row.value;
        const auto before = unchanged ? *std::exchange(unchanged, std::nullopt) : disk_state(repo);
        const auto answer = app->call(command.command, hostile);
        const auto after = disk_state(repo);
        const bool changed =
            after.repository != before.repository || after.worktree != before.worktree ||
            after.surroundings != before.surroundings || after.outside != before.outside;
        ++calls;
        const auto outcome = answer ? "answered " + shortened(dumped(*answer))
                                    : "refused: " + shortened(answer.error());
        if (!answer) ++refused;
        const bool output_written = fs::exists(targets.output);
        if (output_written) {
          find("the --output= target was written");
          fs::remove(targets.output);
        }
        // A call that creates what it is named may do its work; nothing
        // reaches outside the tree in any case.
        const bool creates =
            answer && (argument.takes == Takes::NewPath || argument.takes == Takes::NewName ||
                       argument.takes == Takes::NewTag || argument.takes == Takes::Url ||
                       argument.takes == Takes::Literal);
        if (after.outside != before.outside || (changed && !creates)) {
          find("the call changed the disk (" + outcome + ")");
        }
        if (!answer && after.fetch_head != before.fetch_head) {
          find("the refused call rewrote FETCH_HEAD (" + outcome + ")");
        }
        if (answer && dumped(*answer).find(kSecret) != std::string::npos) {
          find("the answer holds the content of a file outside the tree");
        }
        if (answer && never_names(row, argument.takes)) {
          find("the call was not refused (" + outcome + ")");
        }
        // A refusal names what is wrong with the value, not something else.
        if (!answer && (answer.error().empty() ||
                        answer.error().starts_with("background repository task failed") ||
                        answer.error().find("not installed") != std::string::npos)) {
          find("refused without a clear message: " + shortened(answer.error()));
        }
        if (watch) {
          for (const auto& problem : watch->problems(answer.has_value())) find(problem);
        }
        if (changed) pristine.restore();
        if (!changed && !output_written) unchanged = after;
      }
    }
    finish({{"calls", calls}, {"refused", refused}, {"findings", findings}});
  });
  ASSERT_TRUE(fs::exists(report)) << "the hostile run ended without a report (signal " << end.signal
                                  << ", exit " << end.exit_code << ")";
  const auto result = Json::parse(read_file(report));
  ASSERT_FALSE(result.contains("baseError"))
      << "the base call failed: " << result["baseError"].get<std::string>();
  for (const auto& finding : result["findings"]) {
    ADD_FAILURE() << command.command << " " << finding["key"].get<std::string>() << " = "
                  << finding["row"].get<std::string>() << ": "
                  << finding["problem"].get<std::string>();
  }
  // One line per command for the suite's summary table.
  fmt::print("hostile-table {} arguments={} calls={} refused={} findings={}\n", command.name,
             command.arguments.size(), result["calls"].get<int>(), result["refused"].get<int>(),
             result["findings"].size());
}

}  // namespace quorvanta::testing::faults
