#pragma once
// Replacing the application's directory with an unpacked update as one step.
//
// Everything happens in a private staging directory beside the installation
// (".<name>.update-XXXXXX", mode 0700, on the same file system): the package
// is downloaded there, its signature checked, and only then unpacked into
// "tree" inside it. One rename then exchanges "tree" and the installation, so
// the installation is at every moment either the old one or the new one. The
// old tree stays in the staging directory, where the running program still
// uses it, until the next start removes leftover staging directories; so does
// a staging directory left by an install that was killed half way.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "updater/package_archive.hpp"

namespace quorvanta::updater {

inline constexpr char kExecutableName[] = "quorvanta";

class Staging {
 public:
  // Makes a fresh staging directory beside `installation`.
  static std::expected<Staging, std::string> create(const std::filesystem::path& installation);

  Staging(Staging&& other) noexcept;
  Staging& operator=(Staging&&) = delete;
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  // Removes the directory with everything in it unless `keep` was called.
  ~Staging();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path package() const { return path_ / "package"; }
  [[nodiscard]] std::filesystem::path tree() const { return path_ / "tree"; }
  void keep() { kept_ = true; }

 private:
  explicit Staging(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  bool kept_ = false;
};

// Checks the signature of the staged package, unpacks it and exchanges the
// unpacked tree with `installation`. The package must hold the executable
// "quorvanta" at its top. On success the staging directory holds the old
// tree and is kept; on failure the installation is untouched. Answers the
// new executable's path.
std::expected<std::filesystem::path, std::string> install_staged_package(
    Staging& staging, const std::filesystem::path& installation, std::string_view signature,
    std::string_view public_key, const UnpackLimits& limits = {}, const UnpackProgress& progress = {});

// Removes the staging directories left beside `installation` by earlier runs.
void remove_leftover_stagings(const std::filesystem::path& installation);

}  // namespace quorvanta::updater
