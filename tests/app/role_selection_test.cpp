/*
 * Checks two readings of the command line: whether run_helper_role takes it, and which argument
 * startup_repository picks. The first test holds only lines that must select no role. The second
 * builds files, directories and links in a temporary directory and works from inside it, so that
 * short relative arguments can name them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/roles.hpp"
#include "app/setup.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::app {
namespace {

namespace fs = std::filesystem;
using Arguments = std::vector<std::string>;

// Only the whole first argument after the program name, byte for byte, names
// a role; anything else starts the application. The rows name the SSH role,
// the one role built so far.
TEST(RoleSelection, ArgumentsThatAreNoMarkerStartTheApplication) {
  // The marker appears in the wrong position, in another case, with something added before or
  // after it, and with a zero byte. The last string is 20 bytes long, the marker's 19 and the
  // zero, which a comparison of C strings would overlook.
  const std::vector<Arguments> application = {
      {"quorvanta"},
      {"quorvanta", "/some/repository", "--quorvanta-git-ssh"},
      {"quorvanta", "--Quorvanta-Git-Ssh"},
      {"quorvanta", "--quorvanta-git-sshx"},
      {"quorvanta", "--quorvanta-git-ssh ", "host"},
      {"quorvanta", "--quorvanta-git-ssh=host"},
      {"quorvanta", "\xff\xfe--quorvanta-git-ssh"},
      {"quorvanta", std::string("--quorvanta-git-ssh\0", 20)},
  };
  for (const auto& arguments : application) {
    // The index is 1 when there is an argument and 0 for the program name alone, since 1 % 1 is 0,
    // so the message never reads past the end.
    EXPECT_FALSE(run_helper_role(arguments)) << arguments[1 % arguments.size()];
  }
}

// Restores the working directory when it goes.
class InDirectory {
 public:
  // The old directory is saved in the initialiser, before the body changes it.
  explicit InDirectory(const fs::path& directory) : previous_(fs::current_path()) {
    fs::current_path(directory);
  }
  ~InDirectory() { fs::current_path(previous_); }
  // A copy would restore the directory a second time, at its own end.
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  fs::path previous_;
};

TEST(StartupRepository, IsTheFirstArgumentNamingSomethingThatExistsAsWritten) {
  testing::TempDirectory root;
  fs::create_directories(root / "second");
  fs::create_directories(root / "third");
  // A plain file that looks like an option shows that existence alone decides, not the leading
  // dash or being a directory.
  testing::write_file(root / "-v", "");
  fs::create_directories(root / "\xff\xfe");
  fs::create_directory_symlink(root / "second", root / "link");
  // The target is never made: the link itself is there, but following it finds nothing, so it is
  // passed over like a missing name.
  fs::create_directory_symlink(root / "gone", root / "dangling");
  // Declared after root, so the old working directory is back before the temporary one is removed.
  InDirectory inside(root.path());

  struct Case {
    Arguments arguments;
    std::optional<std::string> chosen;
  };
  const std::vector<Case> cases = {
      {{"quorvanta"}, std::nullopt},
      {{"second"}, std::nullopt},  // the program name is never a candidate
      {{"quorvanta", "missing", "second", "third"}, "second"},
      {{"quorvanta", "missing", "./second/", "third"}, "./second/"},
      {{"quorvanta", "dangling", "link", "third"}, "link"},
      {{"quorvanta", "--quorvanta-git-ssh", "-v", "second"}, "-v"},
      {{"quorvanta", "\xff\xfe"}, "\xff\xfe"},
      {{"quorvanta", "missing", "dangling"}, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto chosen = startup_repository(c.arguments);
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value()) << c.arguments.back();
    if (chosen) {
      // Compares the stored text, so the leading ./ and the trailing slash of ./second/ must
      // survive unchanged.
      EXPECT_EQ(chosen->native(), *c.chosen);
    }
  }
}

}  // namespace
}  // namespace quorvanta::app
