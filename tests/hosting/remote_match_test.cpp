// Which local remotes fetch from a given GitHub repository.

#include <gtest/gtest.h>

#include <string>

#include "hosting/pr_details/remote_match.hpp"

namespace quorvanta::hosting::pr_details {
namespace {

TEST(RemoteMatches, NamesTheRepositoryOnGitHubOnly) {
  struct Case {
    std::string url;
    bool matches;
  };
  const Case cases[] = {
      {"git@github.com:Owner/Repo.git", true},
      {"git@github.com:owner/repo", true},
      {"git@github.com:/owner/repo", false},  // the short form keeps its leading "/"
      {"git@GitHub.com:owner/repo", false},   // the short form is exact bytes
      {"https://github.com/owner/repo/", true},
      {"https://github.com/owner/repo.git", true},
      {"https://github.com/owner/repo.git.git/", true},
      {"https://github.com/owner/repo/.git", false},
      {"https://GITHUB.com/owner/repo", true},
      {"HTTPS://github.com:443/owner/repo", true},
      {"https://github.com:8443/owner/repo", false},
      {"https://user:token@github.com/owner/repo", true},
      {"https://github.com//owner/repo?tab=readme#top", true},
      {"https://github.com/owner/x/../repo", true},
      {"https:\\\\github.com\\owner\\repo", true},
      {"  https://github.com/own\ter/repo\n", true},
      {"http://github.com/owner/repo", false},
      {"git://github.com/owner/repo", false},
      {"ssh://git@github.com/owner/repo", true},
      {"SSH://git@github.com/owner/repo.git", true},
      {"ssh://git@github.com:22/owner/repo", false},
      {"ssh://git@GitHub.com/owner/repo", false},  // an ssh host is kept as written
      {"ssh:github.com/owner/repo", false},
      {"https://github.com.evil.test/owner/repo", false},
      {"https://github.com/owner/repo/pulls", false},
      {"https://github.com/owner", false},
      {"/srv/git/owner/repo.git", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(remote_matches(c.url, "owner/repo"), c.matches) << c.url;
  }
}

}  // namespace
}  // namespace quorvanta::hosting::pr_details
