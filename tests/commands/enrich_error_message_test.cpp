#include <gtest/gtest.h>

#include "commands/frame.hpp"

namespace quorvanta::commands {
namespace {

std::string hint_for(std::string_view shown, std::string_view command_argument) {
  return std::string("\n\nHTTPS credential check: `") + std::string(shown) +
         "` needs a credential that Git can retrieve without a prompt. Quorvanta supports HTTPS "
         "remotes but does not store their credentials; Git's credential helper (such as macOS "
         "Keychain or Git Credential Manager) supplies them.\n\nTo sign in again or refresh the "
         "saved credential, run this in a system terminal:\ngit ls-remote " +
         std::string(command_argument) +
         "\n\nWhen that succeeds, retry the operation in Quorvanta. You can also change this "
         "remote to SSH if that is your preferred Git setup.";
}

struct EnrichmentCase {
  const char* name;
  std::string message;
  std::string expected;
};
void PrintTo(const EnrichmentCase& c, std::ostream* out) { *out << c.name; }


class EnrichErrorMessage : public ::testing::TestWithParam<EnrichmentCase> {};

TEST_P(EnrichErrorMessage, AnswersTheExpectedText) {
  EXPECT_EQ(enrich_error_message(GetParam().message), GetParam().expected);
}

const std::string kAuthFailure =
    "Git failed: remote: Invalid username or password.\nfatal: Authentication failed for "
    "'https://example.com/team/repo.git/'";

INSTANTIATE_TEST_SUITE_P(
    Table, EnrichErrorMessage,
    ::testing::Values(
        // The address stops at the quotation mark that closes it.
        EnrichmentCase{"TriggerAndAddress", kAuthFailure,
                       kAuthFailure + hint_for("https://example.com/team/repo.git/",
                                               "https://example.com/team/repo.git/")},
        // ... or at the first blank.
        EnrichmentCase{"AddressCutAtBlank",
                       "fatal: could not read Username for https://host.test/a b: terminal "
                       "prompts disabled",
                       "fatal: could not read Username for https://host.test/a b: terminal "
                       "prompts disabled" +
                           hint_for("https://host.test/a", "https://host.test/a")},
        EnrichmentCase{"AddressButNoTrigger", "fatal: unable to access 'https://host.test/': timeout",
                       "fatal: unable to access 'https://host.test/': timeout"},
        EnrichmentCase{"SshRemoteWithTrigger", "git@host.test: Authentication failed",
                       "git@host.test: Authentication failed"},
        EnrichmentCase{"CapitalScheme", "fatal: Authentication failed for HTTPS://HOST.TEST/x",
                       "fatal: Authentication failed for HTTPS://HOST.TEST/x" +
                           hint_for("the HTTPS remote", "the HTTPS remote")},
        // User-info never reaches the hint; an odd address is quoted for the shell.
        EnrichmentCase{"UserInfoAndHostileAddress",
                       "credential missing for https://me:tok@host.test/x`rm${IFS}-rf`",
                       "credential missing for https://me:tok@host.test/x`rm${IFS}-rf`" +
                           hint_for("https://***@host.test/x`rm${IFS}-rf`",
                                    "'https://host.test/x`rm${IFS}-rf`'")},
        EnrichmentCase{"QuoteInsideAddressIsAnEnd", "credential for https://host.test/it's",
                       "credential for https://host.test/it's" +
                           hint_for("https://host.test/it", "https://host.test/it")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EnrichErrorMessageOnce, ASecondPassChangesNothing) {
  const std::string once = enrich_error_message(kAuthFailure);
  ASSERT_NE(once, kAuthFailure);
  EXPECT_EQ(enrich_error_message(once), once);
}

TEST(CommandResult, RepositoryErrorsBecomeTheirEnrichedMessage) {
  const std::expected<int, repository::RepositoryError> failed =
      std::unexpected(repository::RepositoryError::git_failed(""));
  EXPECT_EQ(command_result(failed).error(), "Git failed: ");
  const std::expected<void, std::string> nothing{};
  EXPECT_EQ(command_result(nothing).value(), Json(nullptr));
}

}  // namespace

namespace answer_records {
struct Pair {
  int left;
  int right;
};
Json to_json(const Pair& pair) { return Json::array({pair.right, pair.left}); }
}  // namespace answer_records

namespace {

// A record is written by its own to_json, nothing answers null, and a failure
// keeps its text: only command_result enriches it.
TEST(JsonAnswer, WritesTheRecordAndKeepsTheFailureText) {
  using answer_records::Pair;
  EXPECT_EQ(json_answer(std::expected<Pair, std::string>(Pair{1, 2})).value(), Json::array({2, 1}));
  EXPECT_EQ(json_answer(std::expected<void, std::string>()).value(), Json(nullptr));
  const std::expected<void, std::string> refused = std::unexpected(kAuthFailure);
  EXPECT_EQ(json_answer(refused).error(), kAuthFailure);
  const std::expected<Pair, repository::RepositoryError> failed =
      std::unexpected(repository::RepositoryError::git_failed("no"));
  EXPECT_EQ(json_answer(failed).error(), "Git failed: no");
}

}  // namespace
}  // namespace quorvanta::commands
