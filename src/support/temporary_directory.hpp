#pragma once
// A private directory (mode 0700) under the system's temporary directory that
// is removed with everything in it when its owner goes out of scope.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quorvanta::support {

class TemporaryDirectory {
 public:
  // `prefix` starts the directory's name; six random characters follow it.
  // The error is the reason the directory could not be made.
  static std::expected<TemporaryDirectory, std::string> create(std::string_view prefix);

  TemporaryDirectory(TemporaryDirectory&& other) noexcept;
  TemporaryDirectory& operator=(TemporaryDirectory&& other) noexcept;
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  explicit TemporaryDirectory(std::filesystem::path path) : path_(std::move(path)) {}
  void remove();

  std::filesystem::path path_;
};

}  // namespace quorvanta::support
