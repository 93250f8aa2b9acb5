#pragma once
// Git for the code under test, through a script that counts its runs, and
// file stamps moved back so that what is read afterwards counts as settled.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing {

class CountedGit {
 public:
  explicit CountedGit(const std::filesystem::path& directory) : log_(directory / "git-runs") {
    write_script(directory / "git", "echo \"$*\" >> \"" + log_.string() + "\"\nexec git \"$@\"\n");
    environment_.set("QUORVANTA_GIT", (directory / "git").string());
  }
  [[nodiscard]] std::size_t runs() const {
    if (!std::filesystem::exists(log_)) return 0;
    const auto text = read_file(log_);
    return static_cast<std::size_t>(std::ranges::count(text, '\n'));
  }

 private:
  std::filesystem::path log_;
  ScopedEnvironment environment_;
};

// Every time stamp under the directory an hour back, so that an answer read
// afterwards counts as settled and is kept.
inline void settle(const std::filesystem::path& directory) {
  const timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ::utimensat(AT_FDCWD, directory.c_str(), times, AT_SYMLINK_NOFOLLOW);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    ::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

}  // namespace quorvanta::testing
