/*
 * Runs a table of texts through redact_credentials and compares each whole result, so both what is
 * hidden and what must survive are checked. Rows hold bare addresses as well as log lines and
 * messages with addresses inside them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/redact.hpp"

namespace quorvanta::support {
namespace {

// Values are hidden by where they stand in an address, whatever their
// parameter is called; what locates the resource stays readable.
TEST(RedactCredentials, HidesEveryQueryValueFragmentAndPathParameterOfAnAddress) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"https://h/r?apikey=k1", "https://h/r?apikey=***"},
      {"https://h/r?passwd=p1", "https://h/r?passwd=***"},
      {"https://h/r?accesstoken=t1", "https://h/r?accesstoken=***"},
      {"https://h/cb#access_token=t2&state=s", "https://h/cb#***"},
      {"https://h/r;token=t3/more", "https://h/r;token=***/more"},
      {"https://h/r?session=s1", "https://h/r?session=***"},
      {"https://h/login?code=c1&state=x", "https://h/login?code=***&state=***"},
      {"https://h/r?a=1;b=2", "https://h/r?a=***;b=***"},
      {"https://h/r?ghp_abc", "https://h/r?***"},
      {"fatal: unable to access 'https://me:pw@h:8443/o/r.git/?code=c/': 403",
       "fatal: unable to access 'https://***@h:8443/o/r.git/?code=***': 403"},
      {"fetch ssh://h/r?x=1 and http://h2/p#frag then", "fetch ssh://h/r?x=*** and http://h2/p#*** then"},
      {"(see https://h/r?session=s1)", "(see https://h/r?session=***)"},
      {"=> Send header: GET /info/refs?service=git-upload-pack HTTP/1.1",
       "=> Send header: GET /info/refs?service=*** HTTP/1.1"},
      // Ordinary addresses and texts stay as they are.
      {"https://github.com/owner/repo.git", "https://github.com/owner/repo.git"},
      {"https://gitlab.example:8443/group/sub/project", "https://gitlab.example:8443/group/sub/project"},
      {"ssh://git@host:2222/srv/repo.git", "ssh://***@host:2222/srv/repo.git"},
      {"git@github.com:owner/repo.git", "git@github.com:owner/repo.git"},
      {"file:///home/me/repo", "file:///home/me/repo"},
      {"https://h/r?", "https://h/r?"},
      {"https://h/r?x=", "https://h/r?x="},
      {"https://h/r#", "https://h/r#"},
      {"https://h/r;type", "https://h/r;type"},
      {"error: pathspec 'src/C#/a.cs' did not match", "error: pathspec 'src/C#/a.cs' did not match"},
      {"Is it done? yes", "Is it done? yes"},
      {"a;b=c & d", "a;b=c & d"},
  };
  // The input is printed on failure to tell which row broke.
  for (const auto& [text, redacted] : cases) {
    EXPECT_EQ(redact_credentials(text), redacted) << text;
  }
}

}  // namespace
}  // namespace quorvanta::support
