// Hostile arguments (option-looking text, paths leaving the tree, control
// characters, invalid UTF-8, huge strings, numbers beyond their width) for
// every argument of every command that names a revision, path, branch, tag,
// remote, URL, stash, session or file. Each call must be refused with a
// clear message or treated literally, and must leave the repository, the
// files beside it and an --output=<file> target untouched.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>

#include "commands/app_state.hpp"
#include "faults/fault_scenarios.hpp"
#include "faults/forked_child.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"

namespace quorvanta::testing::faults {
namespace {

namespace fs = std::filesystem;

struct HostileRow {
  std::string label;
  Json value;
};

// Where a hostile value tries to reach: a file outside the working tree, a
// link to it inside the tree, and the target of an --output= option.
struct Targets {
  fs::path outside;
  fs::path output;
};

Targets plant_targets(const FaultRepository& repo) {
  const Targets targets{repo.root() / "outside", repo.root() / "hostile-output"};
  write_file(targets.outside / "secret.txt", "secret\n");
  fs::create_directory_symlink(targets.outside, repo.path() / "escape");
  return targets;
}

std::vector<HostileRow> text_rows(const Targets& targets) {
  return {
      {"leading dash", "-x"},
      {"output option", "--output=" + targets.output.string()},
      {"parent directory", "../outside/secret.txt"},
      {"absolute path", (targets.outside / "secret.txt").string()},
      {"link leaving the tree", "escape/secret.txt"},
      {"git directory", ".git/config"},
      {"NUL inside", std::string("a.txt\0x", 7)},
      {"line feed inside", "a.txt\nx"},
      {"carriage return inside", "a.txt\rx"},
      {"invalid UTF-8", "a\xff\xfe"},
      {"1 MiB", std::string(1 << 20, 'a')},
  };
}

std::vector<HostileRow> number_rows() {
  return {
      {"beyond 64 bits", Json(36893488147419103232.0)},
      {"beyond 32 bits", Json(std::uint64_t{4294967296})},
      {"negative", Json(-1)},
      {"fraction", Json(1.5)},
  };
}

// Free text and fixed choices: not names, so not in the table.
const std::set<std::string, std::less<>> kNotNames = {
    "title",  "description", "message",   "customContent", "newContent", "leftContent",
    "rightContent", "mode",  "action",    "choice",        "placement",  "tags",
    "input"};

// Commands whose job is to create an entry under the given name: a literal
// new entry in the working tree is their answer, not a fault.
const std::set<std::pair<std::string, std::string>> kCreatesNamedEntry = {
    {"create_worktree_file", "filePath"},
    {"create_worktree_directory", "directoryPath"},
    {"rename_worktree_entry", "newPath"},
};

// Everything a hostile call must leave alone: references, HEAD, index,
// stashes, configuration, the program's own state, files beside the
// repository, and (separately) the working tree.
struct DiskState {
  std::string repository;
  std::string worktree;
  bool operator==(const DiskState&) const = default;
};

std::string listing(const fs::path& root, const std::set<std::string>& skipped) {
  std::vector<std::string> lines;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const auto relative = fs::relative(it->path(), root).string();
    if (skipped.contains(relative)) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_symlink()) {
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

DiskState disk_state(const FaultRepository& repo) {
  DiskState state;
  state.repository = repo.git({"for-each-ref", "--format=%(refname) %(objectname)"}) +
                     repo.git({"rev-parse", "--symbolic-full-name", "HEAD"}) +
                     repo.git({"ls-files", "-s"}) + repo.git({"stash", "list", "--format=%H"}) +
                     read_file(repo.path() / ".git" / "config") +
                     listing(repo.root().path(), {"repo", "home", "config", "fault-lab", "plan-lab"});
  state.worktree = listing(repo.path(), {".git"});
  return state;
}

std::string shortened(const std::string& text) {
  return text.size() <= 200 ? text : text.substr(0, 200) + "…";
}

struct Slot {
  std::string key;
  std::vector<HostileRow> rows;
};

std::vector<Slot> slots_of(const Json& arguments, const Targets& targets) {
  std::vector<Slot> slots;
  for (const auto& [key, value] : arguments.items()) {
    if (kNotNames.contains(key)) continue;
    if (value.is_string()) {
      slots.push_back({key, text_rows(targets)});
    } else if (value.is_array() && !value.empty() && value[0].is_string()) {
      auto rows = text_rows(targets);
      for (auto& row : rows) row.value = Json::array({row.value});
      slots.push_back({key, std::move(rows)});
    } else if (value.is_number()) {
      slots.push_back({key, number_rows()});
    }
  }
  return slots;
}

// One finding per hostile call that broke a rule; empty when all held.
struct Finding {
  std::string key;
  std::string row;
  std::string problem;
};

class HostileInput : public ::testing::TestWithParam<FaultScenario> {};

TEST_P(HostileInput, IsRefusedOrTakenLiterallyAndChangesNothing) {
  const FaultScenario& scenario = GetParam();
  FaultRepository repo;
  const auto arguments = scenario.prepare(repo);
  const auto targets = plant_targets(repo);
  const auto slots = slots_of(arguments, targets);
  ASSERT_FALSE(slots.empty()) << "no name argument in " << arguments.dump();

  const auto report = repo.root() / "hostile-report.json";
  const auto config = repo.config();
  // Relative names resolve against an empty directory beside the repository,
  // where anything they create shows.
  const auto working_directory = repo.root() / "cwd";
  fs::create_directories(working_directory);
  const auto end = run_in_child([&] {
    if (::chdir(working_directory.c_str()) != 0) throw std::runtime_error("chdir failed");
    if (auto configured = git_operation_log::configure(config / "git-operation-log.json");
        !configured) {
      throw std::runtime_error(configured.error());
    }
    auto app = std::make_unique<TestApp>();
    app->handle.register_state(
        std::make_unique<commands::AppState>(config / "repositories.json", std::nullopt));
    Json findings = Json::array();
    const auto find = [&](const std::string& key, const std::string& row, const std::string& problem) {
      findings.push_back({{"key", key}, {"row", row}, {"problem", problem}});
    };
    int calls = 0;
    for (const auto& slot : slots) {
      for (const auto& row : slot.rows) {
        auto hostile = arguments;
        hostile[slot.key] = row.value;
        const auto before = disk_state(repo);
        const auto answer = app->call(scenario.command, hostile);
        const auto after = disk_state(repo);
        ++calls;
        if (fs::exists(targets.output)) {
          find(slot.key, row.label, "the --output= target was written");
          fs::remove(targets.output);
        }
        const bool literal = kCreatesNamedEntry.contains({scenario.command, slot.key});
        if (after.repository != before.repository ||
            (after.worktree != before.worktree && !(literal && answer))) {
          find(slot.key, row.label,
               fmt::format("the call changed the disk ({})",
                           answer ? "answered " + shortened(answer->dump(-1, ' ', false,
                                                                          Json::error_handler_t::replace))
                                  : "refused: " + shortened(answer.error())));
        }
        if (!answer && (answer.error().empty() ||
                        answer.error().starts_with("background repository task failed"))) {
          find(slot.key, row.label, "refused without a clear message: " + shortened(answer.error()));
        }
      }
    }
    std::ofstream(report) << Json{{"calls", calls}, {"findings", findings}}.dump(
        -1, ' ', false, Json::error_handler_t::replace);
    std::fflush(nullptr);
    ::_exit(0);
  });
  ASSERT_TRUE(fs::exists(report)) << "the hostile run ended without a report (signal "
                                  << end.signal << ", exit " << end.exit_code << ")";
  const auto result = Json::parse(read_file(report));
  for (const auto& finding : result["findings"]) {
    ADD_FAILURE() << scenario.command << " " << finding["key"].get<std::string>() << " = "
                  << finding["row"].get<std::string>() << ": "
                  << finding["problem"].get<std::string>();
  }
  fmt::print("hostile-table {} slots={} calls={} findings={}\n", scenario.name, slots.size(),
             result["calls"].get<int>(), result["findings"].size());
}

std::vector<FaultScenario> hostile_scenarios() {
  std::vector<FaultScenario> all;
  for (auto group : {repository_scenarios, working_tree_scenarios, branch_scenarios,
                     remote_scenarios, history_scenarios, stash_scenarios}) {
    for (auto& scenario : group()) {
      // The undo journal lives in the process: its commands take only the path.
      if (!scenario.warm_up) all.push_back(std::move(scenario));
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Commands, HostileInput, ::testing::ValuesIn(hostile_scenarios()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quorvanta::testing::faults
