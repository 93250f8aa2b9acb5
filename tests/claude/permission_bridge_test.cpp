#include <sys/socket.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "claude/permission_bridge.hpp"
#include "support/json.hpp"
#include "support/scoped_environment.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::claude {
namespace {

namespace fs = std::filesystem;

std::size_t open_sockets() {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    if (fs::read_symlink(entry.path(), ignored).native().starts_with("socket:")) ++count;
  }
  return count;
}

TEST(PermissionBridge, WritesAPrivateConfigurationForAListenerOnAPrivateSocket) {
  testing::TempDirectory temp;
  testing::ScopedEnvironment environment;
  environment.set("TMPDIR", temp.path());

  auto first = permission_bridge("session-1");
  auto second = permission_bridge("session-1_b");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();

  const std::string socket = first->socket.path.string();
  EXPECT_TRUE(fs::is_socket(socket)) << socket;
  EXPECT_NE(second->socket.path, first->socket.path);

  EXPECT_EQ(first->token.size(), 64u);
  EXPECT_EQ(first->token.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(first->token, second->token);

  const auto executable = fs::read_symlink("/proc/self/exe").native();
  EXPECT_EQ(testing::read_file(first->config_path),
            R"({"mcpServers":{"quorvanta_permission":{"args":["--claude-permission-prompt",")" +
                socket + R"(","session-1"],"command":")" + executable +
                R"(","env":{"QUORVANTA_PERMISSION_TOKEN":")" + first->token +
                R"("},"type":"stdio"}}})");

  struct stat info {};
  ASSERT_EQ(::stat(first->config_path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);

  const std::string name = first->config_path.filename();
  EXPECT_EQ(first->config_path.parent_path(), temp.path());
  ASSERT_EQ(name.size(), std::string("quorvanta-claude-permission-session-1-").size() + 16 + 5);
  EXPECT_TRUE(name.starts_with("quorvanta-claude-permission-session-1-")) << name;
  EXPECT_TRUE(name.ends_with(".json")) << name;
  EXPECT_EQ(name.find(first->token.substr(0, 16)), std::string::npos);
  EXPECT_NE(second->config_path, first->config_path);
}

TEST(PermissionBridge, AFileThatCannotBeCreatedFailsAndReleasesTheListener) {
  testing::TempDirectory temp;
  testing::ScopedEnvironment environment;
  environment.set("TMPDIR", (temp / "missing").native());

  const auto sockets_before = open_sockets();
  const auto bridge = permission_bridge("s1");
  ASSERT_FALSE(bridge);
  EXPECT_EQ(bridge.error(),
            "failed to create Claude permission bridge config: No such file or directory (os error 2)");
  EXPECT_EQ(open_sockets(), sockets_before);
}

}  // namespace
}  // namespace quorvanta::claude
