#pragma once
// One automatic fetch per repository at a time: a fetch the program starts
// on its own while its last one of that repository still runs (a slow
// remote, a file Git waits on) does not start a second beside it.

#include <filesystem>
#include <optional>
#include <string>

namespace quorvanta::remote_actions {

class AutomaticFetchHold {
 public:
  // The hold of `common_directory`'s automatic fetch; none while another
  // holds it.
  static std::optional<AutomaticFetchHold> take(const std::filesystem::path& common_directory);

  AutomaticFetchHold(AutomaticFetchHold&& other) noexcept;
  AutomaticFetchHold& operator=(AutomaticFetchHold&&) = delete;
  AutomaticFetchHold(const AutomaticFetchHold&) = delete;
  AutomaticFetchHold& operator=(const AutomaticFetchHold&) = delete;
  ~AutomaticFetchHold();

 private:
  explicit AutomaticFetchHold(std::string key) : key_(std::move(key)) {}
  std::string key_;  // empty once moved from
};

}  // namespace quorvanta::remote_actions
