#include <gtest/gtest.h>

#include "git_operation_log/git_operation_log.hpp"
#include "repository/repository_error.hpp"
#include "support/redact.hpp"

namespace quorvanta::git_operation_log {
namespace {

TEST(GitOperationLogDisplay, QuotesOnlyWhatAShellWouldSplit) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"fetch", "fetch"},
      {"refs/heads/main:refs/remotes/origin/main", "refs/heads/main:refs/remotes/origin/main"},
      {"--format=%H,%s", "--format=%H,%s"},
      {"user@host.example:+_", "user@host.example:+_"},
      {"", "''"},
      {"two words", "'two words'"},
      {"it's", R"('it'"'"'s')"},
      {"'", R"(''"'"'')"},
      {"$HOME", "'$HOME'"},
      {"tab\there", "'tab\there'"},
      {"caf\xc3\xa9", "'caf\xc3\xa9'"},
  };
  for (const auto& [argument, shown] : cases) {
    EXPECT_EQ(quote(argument), shown) << argument;
  }
}

TEST(GitOperationLogDisplay, JoinsGitAndQuotedArguments) {
  EXPECT_EQ(display_command({}), "git");
  EXPECT_EQ(display_command({"commit", "-m", "fix: it's done", ""}),
            R"(git commit -m 'fix: it'"'"'s done' '')");
}

TEST(GitOperationLogDisplay, HidesUserInfoOfUrls) {
  EXPECT_EQ(display_command({"clone", "https://me:ghp_secret@github.com/o/r.git", "r"}),
            "git clone https://***@github.com/o/r.git r");
  EXPECT_EQ(display_command({"remote", "set-url", "origin", "http://token@10.0.0.1:8080/r dir"}),
            "git remote set-url origin 'http://***@10.0.0.1:8080/r dir'");
}

TEST(RedactUrlUserInfo, ReplacesUserInfoAndLeavesTheRest) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"https://user:token@host/repo.git", "https://***@host/repo.git"},
      {"HTTPS://user@host", "HTTPS://***@host"},
      {"http://a:p@ss@host:8080?x", "http://***@host:8080?x"},
      {"push https://a:b@one/x to http://c@two/y", "push https://***@one/x to http://***@two/y"},
      {"fatal: 'https://t@h/r' not found", "fatal: 'https://***@h/r' not found"},
      {"https://host/path/user@example", "https://host/path/user@example"},
      {"https://host", "https://host"},
      {"git@github.com:o/r.git", "git@github.com:o/r.git"},
      {"ssh://user@host/r", "ssh://***@host/r"},
      {"fetch ftp://me:pw@h/r, ftps://me@h/r", "fetch ftp://***@h/r, ftps://***@h/r"},
      {"'git+ssh://me:pw@h:22/r'", "'git+ssh://***@h:22/r'"},
      {"xhttps://me@h", "xhttps://***@h"},
      {"https://", "https://"},
      {"", ""},
  };
  for (const auto& [text, redacted] : cases) {
    EXPECT_EQ(support::redact_url_user_info(text), redacted) << text;
  }
}

TEST(RedactCredentials, HidesSecretsInGitsOwnTextsAddressesAndQueries) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"fatal: unable to look up u:SECRET@host (port 9418)",
       "fatal: unable to look up ***@host (port 9418)"},
      {"git clone me:pw@host:o/r.git", "git clone ***@host:o/r.git"},
      {"'me:pw@host:r'", "'***@host:r'"},
      {"git@github.com:o/r.git", "git@github.com:o/r.git"},
      {"Author: A <a@example.com>", "Author: A <a@example.com>"},
      {"at 12:30 mail me@host", "at 12:30 mail me@host"},
      {"https://me:pw@h/r", "https://***@h/r"},
      {"https://h/r?access_token=abc&x=1", "https://h/r?access_token=***&x=***"},
      {"https://h/r?x=1&TOKEN=abc#top", "https://h/r?x=***&TOKEN=***#***"},
      {"GET /api?private_token=p&key=k&password=s done", "GET /api?private_token=***&key=***&password=*** done"},
      {"https://h/r?monkey=1&tokens=2", "https://h/r?monkey=***&tokens=***"},
      {"https://b.s3/o?X-Amz-Signature=abc&X-Amz-Date=1", "https://b.s3/o?X-Amz-Signature=***&X-Amz-Date=***"},
      {"https://h/f?sig=s&api_key=k&auth=a&accessToken=t&client_secret=c",
       "https://h/f?sig=***&api_key=***&auth=***&accessToken=***&client_secret=***"},
      {"https://h/f?PWD=p&passcode=2", "https://h/f?PWD=***&passcode=***"},
      {"fatal: unable to look up TOKEN@host (port 9418) (Name or service not known)",
       "fatal: unable to look up ***@host (port 9418) (Name or service not known)"},
      {"Could not resolve host: tok@example.com", "Could not resolve host: ***@example.com"},
      {"fatal: unable to connect to TOKEN@host:\nhost[0: 192.0.2.1]: errno=Connection refused",
       "fatal: unable to connect to ***@host:\nhost[0: 192.0.2.1]: errno=Connection refused"},
      {"ssh: connect to host example.com port 22: Connection refused",
       "ssh: connect to host example.com port 22: Connection refused"},
      {"=> Send header: Authorization: Basic dXNlcjpwYXNz\n=> Send header: Accept: */*",
       "=> Send header: Authorization: ***\n=> Send header: Accept: */*"},
      {"proxy-authorization: Bearer abc", "proxy-authorization: ***"},
  };
  for (const auto& [text, redacted] : cases) {
    EXPECT_EQ(support::redact_credentials(text), redacted) << text;
  }
  EXPECT_EQ(repository::RepositoryError::git_failed("unable to look up u:SECRET@host").message(),
            "Git failed: unable to look up ***@host");
  EXPECT_EQ(display_command({"clone", "me:pw@host:r", "https://h/r?token=t"}),
            "git clone ***@host:r 'https://h/r?token=***'");
}

}  // namespace
}  // namespace quorvanta::git_operation_log
