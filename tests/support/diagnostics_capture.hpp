#pragma once
// The diagnostics log as one test sees it. The log's directory is set once
// per process, by the first set-up, so a test turns diagnostics on, reads
// the log wherever it is, and takes only the lines written since it began:
// its answer is the same alone, after other tests, or beside them.

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing {

class DiagnosticsCapture {
 public:
  // Diagnostics on (as with "-v"); `configuration` is the directory a first
  // set-up in this process puts the log under.
  explicit DiagnosticsCapture(const std::filesystem::path& configuration)
      : found_(app_diagnostics::switches()) {
    app_diagnostics::initialize(configuration, std::vector<std::string>{"quorvanta", "-v"});
    begin_at(configuration);
  }

  // The switches as they were before this capture turned diagnostics on.
  ~DiagnosticsCapture() {
    if (found_) app_diagnostics::put_back(*found_);
  }
  DiagnosticsCapture(DiagnosticsCapture&& other) noexcept
      : path_(std::move(other.path_)), start_(other.start_), found_(std::exchange(other.found_, std::nullopt)) {}
  DiagnosticsCapture& operator=(DiagnosticsCapture&& other) noexcept {
    if (this != &other) {
      if (found_) app_diagnostics::put_back(*found_);
      path_ = std::move(other.path_);
      start_ = other.start_;
      found_ = std::exchange(other.found_, std::nullopt);
    }
    return *this;
  }

  // For a test that made its own set-up (diagnostics on or off as it chose):
  // the lines written from now on.
  [[nodiscard]] static DiagnosticsCapture from_now(const std::filesystem::path& configuration) {
    DiagnosticsCapture capture;
    capture.begin_at(configuration);
    return capture;
  }

  // The log file, wherever the first set-up of this process put it.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  // Every line written since the capture began.
  [[nodiscard]] std::vector<std::string> lines() const {
    std::error_code missing;
    if (!std::filesystem::exists(path_, missing)) return {};
    std::istringstream in(read_file(path_).substr(start_));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // Every byte written since the capture began.
  [[nodiscard]] std::string text() const {
    std::error_code missing;
    if (!std::filesystem::exists(path_, missing)) return {};
    const auto whole = read_file(path_);
    return start_ < whole.size() ? whole.substr(start_) : std::string();
  }

  // Those lines of one event key.
  [[nodiscard]] std::vector<std::string> lines(std::string_view key) const {
    std::vector<std::string> found;
    const std::string marked = " " + std::string(key) + " ";
    for (auto& line : lines()) {
      if (line.find(marked) != std::string::npos) found.push_back(std::move(line));
    }
    return found;
  }

 private:
  DiagnosticsCapture() = default;

  void begin_at(const std::filesystem::path& configuration) {
    path_ = app_diagnostics::log_file_path().value_or(configuration / "logs" / "app-diagnostics.log");
    std::error_code missing;
    start_ = std::filesystem::file_size(path_, missing);
    if (missing) start_ = 0;
  }

  std::filesystem::path path_;
  std::uintmax_t start_ = 0;
  std::optional<app_diagnostics::Switches> found_;  // put back when the capture goes
};

}  // namespace quorvanta::testing
