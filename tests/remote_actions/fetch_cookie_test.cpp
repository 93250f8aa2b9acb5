// A server that sets a cookie, and a repository whose own configuration asks
// Git to keep cookies in a file: the automatic fetch talks to the server and
// writes no cookie file; the user's own Fetch keeps the cookie as Git does.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "commands/app_state.hpp"
#include "support/git_fixture.hpp"
#include "support/git_output.hpp"
#include "support/https_test_server.hpp"
#include "support/scoped_environment.hpp"
#include "support/test_app.hpp"

namespace quorvanta {
namespace {

namespace fs = std::filesystem;

TEST(FetchCookies, TheAutomaticFetchKeepsNoneAndTheUsersFetchKeepsThemAsGitDoes) {
  testing::GitFixture repo;
  // The server's own authority is the one trusted, whatever the environment names.
  testing::ScopedEnvironment environment;
  environment.unset("GIT_SSL_CAINFO");
  repo.commit("first", {{"a.txt", "a\n"}});
  const auto& root = repo.root().path();
  const auto served = root / "served.git";
  repo.git({"clone", "-q", "--bare", repo.path().string(), served.string()});
  repo.git({"-C", served.string(), "update-server-info"});
  fs::create_directories(root / "certificates");
  // Git's plain-HTTP protocol: the bare repository's files, each with a cookie.
  testing::HttpsTestServer server(root / "certificates", [&served](const testing::ReceivedRequest& request) {
    const auto path = request.target.substr(0, request.target.find('?'));
    testing::CannedResponse response;
    response.headers = {{"Set-Cookie", "session=kept-by-git; Path=/"}};
    const std::string prefix = "/served.git/";
    std::error_code missing;
    const auto file = served / path.substr(std::min(path.size(), prefix.size()));
    if (!path.starts_with(prefix) || !fs::is_regular_file(file, missing)) {
      response.status = 404;
      return response;
    }
    response.content_type = "application/octet-stream";
    response.body = testing::read_file(file);
    return response;
  });
  repo.git({"config", "--global", "http.sslCAInfo", server.authority_file().string()});
  repo.git({"remote", "add", "web", server.base_url() + "/served.git"});
  const auto cookies = root / "cookies.txt";
  repo.git({"config", "http.cookieFile", cookies.string()});
  repo.git({"config", "http.saveCookies", "true"});

  testing::TestApp app;
  app.handle.register_state(
      std::make_unique<commands::AppState>(root / "repositories.json", std::nullopt));
  const auto fetch = [&](bool automatic) {
    return app.call("fetch_all_remotes", {{"path", repo.path().string()}, {"automatic", automatic}});
  };
  const auto automatic = fetch(true);
  ASSERT_TRUE(automatic.has_value()) << automatic.error();
  EXPECT_FALSE(server.requests().empty());
  EXPECT_EQ(testing::trimmed(repo.git({"rev-parse", "web/main"})), testing::trimmed(repo.git({"rev-parse", "main"})));
  EXPECT_FALSE(fs::exists(cookies));

  const auto own = fetch(false);
  ASSERT_TRUE(own.has_value()) << own.error();
  ASSERT_TRUE(fs::exists(cookies));
  EXPECT_NE(testing::read_file(cookies).find("kept-by-git"), std::string::npos);
}

}  // namespace
}  // namespace quorvanta
