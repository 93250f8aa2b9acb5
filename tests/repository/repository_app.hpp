#pragma once
// The application as the interface sees it, for repository tests: a
// Dispatcher with every command, the application state over a temporary
// configuration directory, and the Git operation log set up there.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands/app_state.hpp"
#include "git_operation_log/git_operation_log.hpp"
#include "support/temp_directory.hpp"
#include "support/test_app.hpp"
#include "support/process_scopes.hpp"

namespace quorvanta::testing {

class RepositoryApp {
 public:
  explicit RepositoryApp(std::optional<std::filesystem::path> startup_repository = std::nullopt) {
    if (auto configured = git_operation_log::configure(config_ / "git-operation-log.json");
        !configured) {
      ADD_FAILURE() << configured.error();
    }
    app_.handle.register_state(
        std::make_unique<commands::AppState>(settings_file(), std::move(startup_repository)));
  }

  commands::Answer call(std::string_view name, Json arguments = Json::object()) {
    return app_.call(name, std::move(arguments));
  }

  [[nodiscard]] std::filesystem::path settings_file() const {
    return config_ / "repositories.json";
  }
  [[nodiscard]] std::string settings_text() const { return read_file(settings_file()); }
  void write_settings(std::string_view text) const { write_file(settings_file(), text); }

 private:
  TempDirectory config_;
  ScopedOperationLog operation_log_scope_;  // put back when the repository goes
  TestApp app_;
};

// The path as the store and the answers write it.
inline std::string canonical_text(const std::filesystem::path& path) {
  return std::filesystem::canonical(path).string();
}

}  // namespace quorvanta::testing
