// The program's files outside the repository: the read backend setting, the
// diagnostics log, the updater's files (install id, usage ping switch, the
// installation an update replaces), the Codex command rules and the agents'
// attachment copies. Each must hold its old or its new content after a kill,
// and the next start must go on from there.

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>

#include "app_diagnostics/app_diagnostics.hpp"
#include "faults/fault_scenarios.hpp"
#include "faults/forked_child.hpp"
#include "support/temp_directory.hpp"
#include "support/user_directories.hpp"
#include "updater/install_id.hpp"
#include "updater/installation.hpp"
#include "updater/package_fixture.hpp"
#include "updater/update_service_fixture.hpp"
#include "updater/updater.hpp"

namespace quorvanta::testing::faults {
namespace {

namespace fs = std::filesystem;
using Problems = std::vector<std::string>;

std::optional<std::string> content_of(const fs::path& file) {
  if (!fs::exists(file)) return std::nullopt;
  return read_file(file);
}

// A problem unless the file holds one of `allowed`.
Problems holds_one_of(const fs::path& file, const std::set<std::string>& allowed) {
  const auto content = content_of(file);
  if (!content) return {file.string() + " is missing"};
  if (allowed.contains(*content)) return {};
  return {fmt::format("{} holds neither its old nor its new content: \"{}\"", file.string(),
                      content->substr(0, 200))};
}

// ---- the read backend setting (onboarding.json) ----

Problems read_backend_problems(const FaultRepository& repo) {
  const auto file = repo.config() / "onboarding.json";
  const auto content = content_of(file);
  if (!content) return {file.string() + " is missing"};
  if (!Json::accept(*content)) return {};  // reported by every run's own check
  const auto value = Json::parse(*content).value("forceGitCliReads", Json());
  if (!value.is_boolean()) return {file.string() + " lost forceGitCliReads: " + *content};
  return {};
}

// ---- the diagnostics log ----

constexpr std::string_view kOldLog =
    "2024-01-01T12:00:00.000Z app_start version=1.1.2\n"
    "2024-01-01T12:00:05.000Z update_check source=startup outcome=started\n";

// Where the command's process logs: under the repository's configuration,
// unless an earlier test in this process already set the log's directory
// (it is set once per process, and a forked command keeps it).
fs::path diagnostics_log(const FaultRepository& repo) {
  return app_diagnostics::log_file_path().value_or(repo.config() / "logs" / "app-diagnostics.log");
}

// The lines the log held stay, and a line logged at the next start stands on
// a line of its own.
Problems diagnostics_log_problems(const FaultRepository& repo) {
  const auto log = diagnostics_log(repo);
  if (!read_file(log).starts_with(kOldLog)) return {"the diagnostics log lost lines it held"};
  const auto config = repo.config();
  run_in_child([&] {
    app_diagnostics::initialize(config, {});
    app_diagnostics::log("restart", "marker");
    std::fflush(nullptr);
    ::_exit(0);
  });
  const auto text = read_file(log);
  if (!text.ends_with(" restart marker\n")) return {"the next start logged nothing: " + text};
  const auto start = text.rfind('\n', text.size() - 2) + 1;  // npos + 1 is 0
  const auto line = text.substr(start, text.size() - 1 - start);
  const auto timestamp = line.substr(0, line.find(' '));
  const bool stamped = !timestamp.empty() && std::ranges::all_of(timestamp, [](char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '.' || c == 'T' || c == 'Z';
  });
  if (!stamped || line != timestamp + " restart marker") {
    return {"the line logged at the next start is glued to a cut one: \"" + line + "\""};
  }
  return {};
}

// ---- the updater ----

fs::path installation(const FaultRepository& repo) { return repo.root() / "install" / "quorvanta"; }

std::string installed_script(const std::string& marker) {
  return "#!/bin/sh\necho " + marker + "\n";
}

// The application as installed before an update: what `installation_entries`
// packs, marked "old".
void install_old_application(const FaultRepository& repo) {
  write_file(installation(repo) / "quorvanta", installed_script("old"));
  fs::permissions(installation(repo) / "quorvanta", fs::perms(0755));
  write_file(installation(repo) / "share" / "notes.txt", "old notes\n");
}

// Points TMPDIR of this process into the test's directory, so temporary
// files that a kill leaves behind go with it.
fs::path temporary_directory_inside(const FaultRepository& repo) {
  const auto directory = repo.root() / "tmp";
  fs::create_directories(directory);
  ::setenv("TMPDIR", directory.c_str(), 1);
  return directory;
}

// An updater on a local update service started in this (the command's)
// process.
struct LocalUpdater {
  explicit LocalUpdater(const FaultRepository& repo)
      : temporary_directory(temporary_directory_inside(repo)) {}

  updater::Updater make(const FaultRepository& repo) const {
    auto settings = service.settings();
    settings.configuration_directory = repo.config();
    settings.installation_directory = installation(repo);
    return updater::Updater(std::move(settings));
  }

  fs::path temporary_directory;
  updater::testing::UpdateService service;
};

commands::Answer check_answer(const Json& answer, std::string_view expected_status) {
  if (answer["status"] != expected_status) {
    return std::unexpected("the update check answered " + answer.dump());
  }
  return answer;
}

Problems install_id_problems(const FaultRepository& repo) {
  const auto file = repo.config() / updater::kInstallIdFileName;
  if (const auto content = content_of(file)) {
    const bool id = content->size() == 32 && std::ranges::all_of(*content, [](char c) {
                      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                    });
    if (!id) return {file.string() + " holds no install id: \"" + content->substr(0, 64) + "\""};
  }
  // The next start reads the id, or makes one.
  const auto next = updater::install_id(repo.config());
  if (!next) return {"the install id is not read at the next start: " + next.error()};
  if (content_of(file) != *next) return {"the install id answered is not the one kept"};
  return {};
}

// The installation is the old application or the new one, whole, and the
// next start clears away what the update left beside it.
Problems installation_problems(const FaultRepository& repo) {
  Problems problems;
  const auto script = content_of(installation(repo) / "quorvanta");
  const auto notes = content_of(installation(repo) / "share" / "notes.txt");
  const bool old_one = script == installed_script("old") && notes == "old notes\n";
  const bool new_one = script == installed_script("new") && notes == "new notes\n";
  if (!old_one && !new_one) {
    problems.push_back(
        fmt::format("the installation is neither the old nor the new one: \"{}\" \"{}\"",
                    script.value_or("(missing)"), notes.value_or("(missing)")));
  }
  updater::remove_leftover_stagings(installation(repo));
  for (const auto& entry : fs::directory_iterator(installation(repo).parent_path())) {
    if (entry.path() != installation(repo)) {
      problems.push_back(entry.path().string() +
                         " is left beside the installation after the next start");
    }
  }
  return problems;
}

Problems usage_pings_problems(const FaultRepository& repo) {
  return holds_one_of(repo.config() / updater::kUsagePingsFileName, {"true", "false"});
}

// ---- the agents' attachments ----

fs::path attachment_folder(const FaultRepository& repo) {
  return repo.root() / "home" / ".cache" / support::kApplicationIdentifier / "agent-attachments";
}

std::string bytes_text(const std::vector<int>& bytes) { return {bytes.begin(), bytes.end()}; }

const std::vector<int>& image_bytes() {
  static const std::vector<int> bytes = [] {
    std::vector<int> made;
    for (int n = 0; n < 96; ++n) made.push_back((n * 37 + 11) % 256);
    return made;
  }();
  return bytes;
}
constexpr std::string_view kNotes = "notes dropped on the agent's prompt\n";

// Every copy in the folder is one of the given contents, whole; a
// temporary that never became a copy names no attachment.
Problems attachment_problems(const FaultRepository& repo, const std::set<std::string>& contents) {
  Problems problems;
  if (!fs::exists(attachment_folder(repo))) return problems;
  for (const auto& entry : fs::directory_iterator(attachment_folder(repo))) {
    if (entry.path().extension() == ".tmp") continue;
    if (!contents.contains(read_file(entry.path()))) {
      problems.push_back(fmt::format("the attachment copy {} holds {} bytes of no attachment",
                                     entry.path().string(), fs::file_size(entry.path())));
    }
  }
  return problems;
}

// ---- the Codex command rules, the user's file that the program rewrites ----

constexpr std::string_view kOldRules =
    "prefix_rule(pattern=[\"git\", \"status\"], decision=\"allow\")\n"
    "prefix_rule(pattern=[\"npm\", \"test\"], decision=\"allow\")\n";
constexpr std::string_view kNewRules =
    "prefix_rule(pattern=[\"npm\", \"test\"], decision=\"allow\")\n";

fs::path codex_rules(const FaultRepository& repo) {
  return repo.root() / "home" / ".codex" / "rules" / "default.rules";
}

}  // namespace

std::vector<FaultScenario> app_file_scenarios() {
  return {
      // The setting is kept in onboarding.json beside the tool paths.
      {"configure_git_read_backend", "configure_git_read_backend",
       [](FaultRepository& repo) {
         states::dirty_history(repo);
         return Json{{"forceGitCli", true}};
       },
       [](FaultRepository&) {
         return std::vector<std::pair<std::string, Json>>{
             {"configure_git_read_backend", {{"forceGitCli", false}}}};
       },
       read_backend_problems},
      {"record_update_check_diagnostic",
       "record_update_check_diagnostic",
       [](FaultRepository& repo) {
         states::dirty_history(repo);
         write_file(repo.config() / "app-diagnostics-enabled", "true");
         write_file(diagnostics_log(repo), kOldLog);
         return Json{{"source", "manual"}, {"outcome", "started"}};
       },
       {},
       diagnostics_log_problems},
      // The first update check creates the install id.
      {"update_check",
       "shell:update_check",
       [](FaultRepository& repo) {
         states::dirty_history(repo);
         install_old_application(repo);
         return Json{{"source", "manual"}};
       },
       {},
       install_id_problems,
       [](const FaultRepository& repo, const Json&) -> commands::Answer {
         LocalUpdater local(repo);
         local.service.announce("1.1.3", updater::testing::make_package(
                                             updater::testing::installation_entries("new")));
         return check_answer(local.make(repo).check(updater::CheckSource::Manual), "current");
       }},
      {"set_usage_pings",
       "shell:set_usage_pings",
       [](FaultRepository& repo) {
         states::dirty_history(repo);
         write_file(repo.config() / updater::kUsagePingsFileName, "false");
         return Json{{"enabled", true}};
       },
       {},
       usage_pings_problems,
       [](const FaultRepository& repo, const Json& arguments) -> commands::Answer {
         updater::UpdaterSettings settings;
         settings.configuration_directory = repo.config();
         auto set = updater::Updater(settings).set_usage_pings(arguments["enabled"].get<bool>());
         if (!set) return std::unexpected(set.error());
         return Json(nullptr);
       }},
      // The check that announces the update, then its download, unpacking
      // and the exchange with the installation.
      {"update_install",
       "shell:update_install",
       [](FaultRepository& repo) {
         states::dirty_history(repo);
         install_old_application(repo);
         return Json::object();
       },
       {},
       [](const FaultRepository& repo) {
         auto problems = installation_problems(repo);
         for (auto& problem : install_id_problems(repo)) problems.push_back(std::move(problem));
         return problems;
       },
       [](const FaultRepository& repo, const Json&) -> commands::Answer {
         LocalUpdater local(repo);
         local.service.announce("1.2.0", updater::testing::make_package(
                                             updater::testing::installation_entries("new")));
         auto updater = local.make(repo);
         if (auto checked = check_answer(updater.check(updater::CheckSource::Manual), "available");
             !checked) {
           return checked;
         }
         auto installed = updater.install();
         if (!installed) return std::unexpected(installed.error());
         return *installed;
       }},
      {"remove_codex_exec_policy_rule",
       "remove_codex_exec_policy_rule",
       [](FaultRepository& repo) {
         states::dirty_history(repo);
         write_file(codex_rules(repo), kOldRules);
         return Json{{"commandPrefix", Json::array({"git", "status"})}};
       },
       {},
       [](const FaultRepository& repo) {
         return holds_one_of(codex_rules(repo), {std::string(kOldRules), std::string(kNewRules)});
       }},
      {"save_agent_clipboard_image",
       "save_agent_clipboard_image",
       [](FaultRepository& repo) {
         states::dirty_history(repo);
         return Json{{"bytes", image_bytes()}, {"mimeType", "image/png"}};
       },
       {},
       [](const FaultRepository& repo) {
         return attachment_problems(repo, {bytes_text(image_bytes())});
       }},
      // An image and a named file, each copied into the attachment folder.
      {"save_agent_dropped_attachments",
       "save_agent_dropped_attachments",
       [](FaultRepository& repo) {
         states::dirty_history(repo);
         const auto dropped = repo.root() / "dropped";
         write_file(dropped / "shot.png", bytes_text(image_bytes()));
         write_file(dropped / "notes.md", kNotes);
         return Json{{"paths", Json::array({(dropped / "shot.png").string(),
                                            (dropped / "notes.md").string()})}};
       },
       {},
       [](const FaultRepository& repo) {
         return attachment_problems(repo, {bytes_text(image_bytes()), std::string(kNotes)});
       }},
  };
}

}  // namespace quorvanta::testing::faults
