#pragma once
// A private, empty directory that one recovery command takes as its hooks
// directory (`-c core.hooksPath=<dir>`), so Git runs no hook for that command
// only. Created new with mode 0700 under the system's temporary directory and
// removed with its contents when the owner goes, on every path.

#include <expected>
#include <filesystem>
#include <string>

namespace quorvanta::operation_recovery {

class TemporaryHooksDirectory {
 public:
  // The error is the reason the directory could not be made.
  static std::expected<TemporaryHooksDirectory, std::string> create();

  TemporaryHooksDirectory(TemporaryHooksDirectory&& other) noexcept;
  TemporaryHooksDirectory& operator=(TemporaryHooksDirectory&&) = delete;
  TemporaryHooksDirectory(const TemporaryHooksDirectory&) = delete;
  TemporaryHooksDirectory& operator=(const TemporaryHooksDirectory&) = delete;
  ~TemporaryHooksDirectory();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  explicit TemporaryHooksDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

}  // namespace quorvanta::operation_recovery
