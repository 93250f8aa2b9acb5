#include <gtest/gtest.h>

#include <cstdlib>

#include "git_command/git_command.hpp"
#include "support/git_fixture.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::GitFixture;
using quorvanta::testing::write_script;

// A partial clone is missing the blobs of older commits: a patch read of one
// makes Git start a fetch from the promisor remote, which names no
// --upload-pack and reads the remote's settings from the clone's own
// configuration.
TEST(LazyFetchPrograms, AnAutomaticReadOfAMissingObjectStartsNoProgramOfTheClones) {
  GitFixture source;
  source.commit("first", {{"big.txt", "one\n"}});
  source.commit("second", {{"big.txt", "one\ntwo\n"}});
  source.git({"config", "uploadpack.allowFilter", "true"});
  const auto& root = source.root().path();
  const auto marker = root / "marker";
  const auto ran = root / "ran";
  write_script(marker, "echo \"$0 $*\" >> \"" + ran.string() + "\"\nexit 1\n");
  const auto helpers = root / "helpers";
  write_script(helpers / "git-remote-quorvanta-lazy", "exec \"" + marker.string() + "\" helper\n");
  quorvanta::testing::ScopedEnvironment environment;
  environment.set("PATH", helpers.string() + ":" + std::getenv("PATH"));

  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::string>> settings;
  };
  const std::vector<Case> cases{
      {"upload-pack", {{"remote.origin.uploadpack", marker.string() + " uploadpack"}}},
      {"ext", {{"protocol.ext.allow", "always"}, {"remote.origin.url", "ext::" + marker.string() + " ext %S"}}},
      {"helper", {{"remote.origin.vcs", "quorvanta-lazy"}}},
  };
  const std::vector<std::string> patch{"diff", "HEAD~1", "HEAD", "--", "big.txt"};
  for (const auto& [name, settings] : cases) {
    const auto clone = root / ("clone-" + name);
    source.git({"clone", "-q", "--filter=blob:none", "file://" + source.path().string(), clone.string()});
    for (const auto& [key, value] : settings) source.git({"-C", clone.string(), "config", key, value});

    (void)output_with_env(clone, patch, {});
    EXPECT_FALSE(fs::exists(ran)) << name;
    // Git, as the user runs it, starts the clone's program.
    EXPECT_ANY_THROW(source.git({"-C", clone.string(), "diff", "HEAD~1", "HEAD", "--", "big.txt"}));
    EXPECT_TRUE(fs::exists(ran)) << name;
    fs::remove(ran);
  }

  // A clone that names no program of its own fetches the missing object.
  const auto plain = root / "clone-plain";
  source.git({"clone", "-q", "--filter=blob:none", "file://" + source.path().string(), plain.string()});
  const auto output = output_with_env(plain, patch, {});
  ASSERT_TRUE(output.has_value()) << output.error().message();
  EXPECT_NE(output->stdout_bytes.find("+two"), std::string::npos) << output->stderr_bytes;
}

}  // namespace
}  // namespace quorvanta::git_command
