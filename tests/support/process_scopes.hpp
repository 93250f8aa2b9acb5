#pragma once
// Process-wide choices a test makes for a while and puts back when it ends:
// the tool configuration, the portable Git, the diagnostics switches, the Git
// operation log and the current directory (environment variables: support/scoped_environment.hpp).
// Each scope takes what the process holds when it begins and puts it back
// when it goes; tests/main.cpp fails a test that leaves one changed
// (support/process_state.hpp).

#include <filesystem>
#include <optional>

#include "app_diagnostics/app_diagnostics.hpp"
#include "bundled_git/bundled_git.hpp"
#include "git_command/slow_git_logging.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "process_environment/discovery_cache.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::testing {

// The tool configuration as before any initialize (the next one loads its
// directory), and what the process held put back at the end.
class ScopedToolConfiguration {
 public:
  ScopedToolConfiguration() : found_(tool_configuration::held()) {
    tool_configuration::put_back({});
    discovery_cache::advance();
  }
  ~ScopedToolConfiguration() {
    tool_configuration::put_back(found_);
    discovery_cache::advance();
  }
  ScopedToolConfiguration(const ScopedToolConfiguration&) = delete;
  ScopedToolConfiguration& operator=(const ScopedToolConfiguration&) = delete;

 private:
  tool_configuration::HeldState found_;
};

// No portable Git chosen (the next bundled_git::initialize chooses), and the
// process's choice put back at the end.
class ScopedPortableGit {
 public:
  ScopedPortableGit() : found_(bundled_git::selected()) { bundled_git::put_back(std::nullopt); }
  ~ScopedPortableGit() { bundled_git::put_back(found_); }
  ScopedPortableGit(const ScopedPortableGit&) = delete;
  ScopedPortableGit& operator=(const ScopedPortableGit&) = delete;

 private:
  std::optional<bundled_git::Selection> found_;
};

// The diagnostics switches (the log, "-v", slow Git runs) put back as they
// were; the log's directory is chosen once per process and stays.
class ScopedDiagnosticsSwitches {
 public:
  ScopedDiagnosticsSwitches()
      : found_(app_diagnostics::switches()), slow_runs_(git_command::slow_git_logging_enabled()) {}
  ~ScopedDiagnosticsSwitches() {
    app_diagnostics::put_back(found_);
    git_command::set_slow_git_logging_enabled(slow_runs_);
  }
  ScopedDiagnosticsSwitches(const ScopedDiagnosticsSwitches&) = delete;
  ScopedDiagnosticsSwitches& operator=(const ScopedDiagnosticsSwitches&) = delete;

 private:
  app_diagnostics::Switches found_;
  bool slow_runs_;
};

// The Git operation log as the process held it, put back at the end: a test
// points it at a file of its own with git_operation_log::configure.
class ScopedOperationLog {
 public:
  ScopedOperationLog() : found_(git_operation_log::held_log()) {}
  ~ScopedOperationLog() { git_operation_log::put_back(found_); }
  ScopedOperationLog(const ScopedOperationLog&) = delete;
  ScopedOperationLog& operator=(const ScopedOperationLog&) = delete;

 private:
  git_operation_log::HeldLog found_;
};

// Everything the application's set-up chooses for the process.
struct ScopedApplicationSetUp {
  ScopedToolConfiguration tool_configuration;
  ScopedPortableGit portable_git;
  ScopedDiagnosticsSwitches diagnostics;
  ScopedOperationLog operation_log;
};

// The current directory changed for a while.
class ScopedCurrentDirectory {
 public:
  explicit ScopedCurrentDirectory(const std::filesystem::path& directory)
      : found_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
  }
  ~ScopedCurrentDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(found_, ignored);
  }
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::filesystem::path found_;
};

}  // namespace quorvanta::testing
