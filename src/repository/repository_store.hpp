#pragma once
// The recent and open repositories kept in repositories.json.

#include <filesystem>
#include <optional>

namespace quorvanta::repository {

class RepositoryStore {
 public:
  RepositoryStore(std::filesystem::path settings_file,
                  std::optional<std::filesystem::path> startup_repository)
      : settings_file_(std::move(settings_file)),
        startup_repository_(std::move(startup_repository)) {}

  [[nodiscard]] const std::filesystem::path& settings_file() const { return settings_file_; }
  [[nodiscard]] const std::optional<std::filesystem::path>& startup_repository() const {
    return startup_repository_;
  }

 private:
  std::filesystem::path settings_file_;
  std::optional<std::filesystem::path> startup_repository_;
};

}  // namespace quorvanta::repository
