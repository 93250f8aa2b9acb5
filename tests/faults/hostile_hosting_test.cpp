// The hosting commands: GitHub repositories, pull requests and workflow runs
// through `gh`, and a pull request's worktree fetched from the clone's GitHub
// remote over SSH. A stand-in `gh` answers every call of the shape the valid
// call makes, whatever name or number is inside it, so a hostile value that
// reaches `gh` instead of being refused shows as an answer.
//
// What the disk cannot show is checked on the arguments `gh` received: a
// value never becomes an option, nor changes which endpoint, query member,
// GraphQL field or repository `gh` is asked about.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "faults/hostile_table.hpp"
#include "hosting/gh_stand_in.hpp"
#include "hosting/github_answers.hpp"
#include "hosting/hosting_harness.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"

namespace quorvanta::testing::faults {
namespace {

namespace fs = std::filesystem;

const std::string kHead = "0123456789abcdef0123456789abcdef01234567";

// What the stand-in `gh` prints for the calls whose arguments, joined by
// blanks, match the shell pattern. The first matching answer wins.
struct GhAnswer {
  std::string pattern;
  std::string output;
};

void serve(GhStandIn& gh, const std::vector<GhAnswer>& answers) {
  for (std::size_t n = 0; n < answers.size(); ++n) {
    const auto file = "served." + std::to_string(n);
    write_file(gh.directory() / file, answers[n].output);
    gh.script_matching(answers[n].pattern, "cat > \"$D/call.$n.stdin\"; cat \"$D/" + file + "\"");
  }
}

// A hosting command with its valid call and what `gh` answers to it.
struct HostingRow {
  std::string command;
  std::vector<PoisonedArgument> arguments;
  Json base;
  std::vector<GhAnswer> answers;
};

Json graphql_data(Json data) { return Json{{"data", std::move(data)}}; }

std::string included(const std::string& status_line, const std::string& body) {
  return status_line + "\r\nContent-Type: application/json\r\n\r\n" + body;
}

Json created_pull_request() {
  return {{"number", 5},
          {"html_url", "https://github.com/o/r/pull/5"},
          {"state", "open"},
          {"head", {{"ref", "feature"}, {"repo", {{"full_name", "o/r"}}}}},
          {"base", {{"ref", "main"}, {"repo", {{"full_name", "o/r"}}}}}};
}

const std::string kRepository = R"({"default_branch":"main"})";

std::vector<GhAnswer> run_details_answers() {
  return {{"'api repos/o/r/actions/runs/'*'/jobs?filter=latest&per_page=100&page='*",
           Json{{"total_count", 1}, {"jobs", Json::array({github::job(7, 42)})}}.dump()},
          {"'api repos/o/r/actions/runs/'*", github::run(42, 1).dump()}};
}

std::vector<HostingRow> hosting_rows() {
  const Json github_o_r = {{"provider", "github"}, {"repository", "o/r"}};
  const auto with = [&](Json more) {
    Json arguments = github_o_r;
    arguments.update(more);
    return arguments;
  };
  // The provider is one fixed name, so it is poisoned as a name.
  const PoisonedArgument provider{"provider", N};
  const PoisonedArgument repository{"repository", N};
  return {
      {"query_hosting_repository",
       {provider, repository},
       github_o_r,
       {{"'api repos/o/r/actions/workflows?per_page=100'",
         Json{{"total_count", 1}, {"workflows", Json::array({github::workflow(1, "ci")})}}.dump()},
        {"'api repos/o/r/actions/runs?per_page=100'",
         Json{{"total_count", 1}, {"workflow_runs", Json::array({github::run(42, 1)})}}.dump()},
        {"'api repos/o/r/pulls?state=open&per_page=100'",
         Json::array({github::pull_request(7)}).dump()}}},
      {"query_hosting_run_details",
       {provider, repository, {"runId", U}},
       with({{"runId", 42}, {"includeWorkflowSource", false}}),
       run_details_answers()},
      {"query_hosting_job_log",
       {provider, repository, {"runId", U}, {"jobId", U}},
       with({{"runId", 42}, {"jobId", 7}}),
       {{"'run view '*' --job '*' --log --repo o/r'", "step 1 done\n"}}},
      {"rerun_hosting_workflow_run",
       {repository, {"runId", U}, {"mode", N}},
       {{"repository", "o/r"}, {"runId", 42}, {"mode", "all"}},
       {{"'api --include -X POST repos/o/r/actions/runs/'*'/rerun'",
         "HTTP/2.0 201 Created\r\n\r\n"}}},
      {"cancel_hosting_workflow_run",
       {repository, {"runId", U}},
       {{"repository", "o/r"}, {"runId", 42}},
       {{"'api --include -X POST repos/o/r/actions/runs/'*'/cancel'",
         "HTTP/2.0 202 Accepted\r\n\r\n{}"}}},
      {"query_workflow_manual_dispatch",
       {repository, {"workflowId", U}},
       {{"repository", "o/r"}, {"workflowId", 9}},
       {{"'workflow view '*' --yaml --repo o/r'", "on: workflow_dispatch\n"}}},
      {"query_workflow_dispatch_definition",
       {repository, {"workflowId", U}, {"reference", N}},
       {{"repository", "o/r"}, {"workflowId", 9}, {"reference", "refs/heads/main"}},
       {{"'api repos/o/r'", kRepository},
        {"'workflow view '*' --yaml --repo o/r --ref '*", "on: workflow_dispatch\n"}}},
      {"query_workflow_dispatch_tags",
       {repository},
       {{"repository", "o/r"}},
       {{"'api repos/o/r/tags?per_page=100&page='*", R"([{"name":"v1"}])"}}},
      {"query_workflow_environments",
       {repository},
       {{"repository", "o/r"}},
       {{"'api repos/o/r/environments?per_page=100&page='*",
         R"({"total_count":1,"environments":[{"name":"production"}]})"}}},
      {"dispatch_hosting_workflow",
       {repository, {"workflowId", U}, {"reference", N}},
       {{"repository", "o/r"},
        {"workflowId", 9},
        {"reference", "main"},
        {"inputs", Json::object()}},
       {{"'api -X POST repos/o/r/actions/workflows/'*'/dispatches --input -'", ""}}},
      {"query_pull_request_creation_options",
       {provider, repository},
       github_o_r,
       {{"'api repos/o/r'", kRepository},
        {"'api repos/o/r/branches?per_page=100&page='*", R"([{"name":"main"},{"name":"feature"}])"},
        {"'api repos/o/r/pulls?state=open&per_page=100&page='*", "[]"}}},
      {"create_hosting_pull_request",
       {provider, repository, {"/input/head", N}, {"/input/base", N}},
       with({{"input",
              {{"head", "feature"},
               {"base", "main"},
               {"title", "Add it"},
               {"body", ""},
               {"draft", false}}}}),
       {{"'api repos/o/r/pulls?state=open&head='*", "[]"},
        {"'api --include -X POST repos/o/r/pulls --input -'",
         included("HTTP/2.0 201 Created", created_pull_request().dump())}}},
      {"query_hosting_pr_comparisons",
       {{"/requests/0/repository", N},
        {"/requests/0/number", U},
        {"/requests/0/baseRefName", N},
        {"/requests/0/headSha", N}},
       {{"requests", Json::array({{{"repository", "o/r"},
                                   {"number", 7},
                                   {"baseRefName", "main"},
                                   {"headSha", kHead}}})}},
       {{std::string(kAnyGraphqlQuery), graphql_data({{"pr0", nullptr}}).dump()}}},
      {"query_hosting_linked_tickets",
       {repository, {"number", U}},
       {{"repository", "o/r"}, {"number", 7}},
       {{std::string(kAnyGraphqlQuery),
         graphql_data(
             {{"repository",
               {{"pullRequest",
                 {{"closingIssuesReferences",
                   {{"nodes", Json::array()}, {"pageInfo", {{"hasNextPage", false}}}}}}}}}})
             .dump()}}},
      {"query_hosting_pr_details",
       {repository, {"number", U}, {"headSha", N}},
       {{"repository", "o/r"}, {"number", 7}, {"headSha", kHead}},
       {{std::string(kAnyGraphqlQuery),
         graphql_data({{"repository", {{"pullRequest", github::pull_request_details(kHead)}}}})
             .dump()}}},
      {"query_hosting_pr_files",
       {repository, {"number", U}, {"headSha", N}},
       {{"repository", "o/r"}, {"number", 7}, {"headSha", kHead}},
       {{"'api repos/o/r/pulls/'*'/files?per_page=100&page='*",
         Json::array({github::changed_file("a.txt", "@@ -1 +1 @@\n-a\n+b")}).dump()},
        {"'api repos/o/r/pulls/'*",
         github::files_pull_request(1, std::string(40, 'b'), kHead).dump()}}},
      {"query_hosting_pull_requests",
       // The cursor is GitHub's own, handed back as it came; the search is
       // the user's text, searched for as given. A repository's name may
       // begin with "-" and only travels inside the search, after "repo:<organization>/".
       {{"after", L}, {"organization", N}, {"search", L}, {"authors", N}, {"repository", L}},
       {{"after", nullptr},
        {"organization", "octo-org"},
        {"closed", false},
        {"search", "parser"},
        {"authors", {"author:alice"}},
        {"repository", "app"}},
       {{std::string(kAnyGraphqlQuery),
         graphql_data({{"viewer",
                        {{"login", "octocat"},
                         {"organizations",
                          {{"nodes", Json::array({{{"login", "octo-org"}}})},
                           {"pageInfo", {{"hasNextPage", false}}}}}}},
                       {"all",
                        {{"nodes", Json::array()},
                         {"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}}}})
             .dump()}}},
      {"query_merged_pull_requests",
       // The times are checked by their exact shape, so anything else is
       // refused as a name would be; the cursor is GitHub's own.
       {repository, {"since", N}, {"until", N}, {"cursor", L}},
       {{"repository", "o/r"},
        {"since", "2024-03-01T00:00:00Z"},
        {"until", "2024-03-31T23:59:59Z"},
        {"cursor", "u1"}},
       {{std::string(kAnyGraphqlQuery),
         graphql_data({{"search",
                        {{"nodes", Json::array()},
                         {"pageInfo", {{"hasNextPage", false}, {"endCursor", nullptr}}}}}})
             .dump()}}},
  };
}

// Each maximal run of digits as "0".
std::string digits_as_zero(std::string_view text) {
  std::string shaped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!digit) {
      shaped += text[i];
    } else if (i == 0 || std::isdigit(static_cast<unsigned char>(text[i - 1])) == 0) {
      shaped += '0';
    }
  }
  return shaped;
}

// A GraphQL document with each string literal as "S", but for the text of a
// `search(query: ...)`, where a blank would start a qualifier of its own: its
// words become "w" and its blanks stay. With `repositories`, the names of a
// `repository(owner: ..., name: ...)` and the "repo:" qualifiers of a search
// stay as they are.
std::string graphql_shape(std::string_view document, bool repositories) {
  std::string shaped;
  for (std::size_t i = 0; i < document.size(); ++i) {
    if (document[i] != '"') {
      shaped += document[i];
      continue;
    }
    const std::string_view before = shaped;
    const bool search = before.ends_with("search(query: ");
    const bool name = repositories && (before.ends_with("owner: ") || before.ends_with("name: "));
    std::string literal;
    for (++i; i < document.size() && document[i] != '"'; ++i) {
      if (document[i] == '\\' && i + 1 < document.size()) literal += document[i++];
      literal += document[i];
    }
    if (name) {
      shaped += '"' + literal + '"';
    } else if (!search) {
      shaped += 'S';
    } else {
      for (std::size_t at = 0; at < literal.size();) {
        const auto end = std::min(literal.find(' ', at), literal.size());
        const auto word = std::string_view(literal).substr(at, end - at);
        const bool kept = repositories && word.starts_with("repo:");
        shaped += kept ? std::string(word) : std::string(word.empty() ? "" : "w");
        if (end < literal.size()) shaped += ' ';
        at = end + 1;
      }
    }
  }
  return digits_as_zero(shaped);
}

// The text with its first `parts` parts between "/" as "*" and its other
// parts as they are: "repos/o/r/pulls" with 3 becomes "*/*/*/pulls".
std::string repository_shape(std::string_view text, std::size_t parts) {
  std::string shaped;
  for (std::size_t part = 0;; ++part) {
    const auto slash = text.find('/');
    shaped += part < parts ? std::string("*") : std::string(text.substr(0, slash));
    if (slash == std::string_view::npos) return shaped;
    shaped += '/';
    text.remove_prefix(slash + 1);
  }
}

// A REST endpoint with the value of each query member as "*"; without
// `repositories`, the repository it names as "*/*".
std::string endpoint_shape(std::string_view endpoint, bool repositories) {
  const auto question = endpoint.find('?');
  std::string shaped = digits_as_zero(endpoint.substr(0, question));
  if (!repositories) shaped = repository_shape(shaped, 3);
  if (question == std::string_view::npos) return shaped;
  std::string_view query = endpoint.substr(question + 1);
  char separator = '?';
  while (true) {
    const auto member = query.substr(0, query.find('&'));
    shaped += separator;
    shaped += member.substr(0, member.find('='));
    if (member.find('=') != std::string_view::npos) shaped += "=*";
    separator = '&';
    if (member.size() == query.size()) return shaped;
    query.remove_prefix(member.size() + 1);
  }
}

// What a `gh` call asks, with what may differ between two calls that ask the
// same of the same repository made uniform: ids, numbers and pages, the
// values of an endpoint's query members, and the text of GraphQL literals.
// A value that becomes an option or an argument of its own, a path segment,
// a query member, a GraphQL token, a search qualifier or another repository
// changes it. Without `repositories`, the call may name another repository
// of the same form: owner and name, each without "/".
std::vector<std::string> call_shape(const std::vector<std::string>& call,
                                    bool repositories = true) {
  std::vector<std::string> shaped;
  for (const auto& argument : call) {
    if (!repositories && !shaped.empty() && shaped.back() == "--repo") {
      shaped.push_back(repository_shape(argument, 2));
    } else if (argument.starts_with("query=")) {
      shaped.push_back(graphql_shape(argument, repositories));
    } else if (argument.starts_with("repos/")) {
      shaped.push_back(endpoint_shape(argument, repositories));
    } else {
      shaped.push_back(digits_as_zero(argument));
    }
  }
  return shaped;
}

std::string call_summary(const std::vector<std::string>& call) {
  std::string text;
  for (const auto& argument : call) text += (text.empty() ? "" : " | ") + argument.substr(0, 300);
  return text;
}

// `gh` for one repository's calls, on a PATH of its own. After the valid
// call, each call may ask `gh` only what that one asked, in the shape of
// call_shape, though of another repository: a hostile value may be a
// repository's name.
class GhCalls final : public CallWatch {
 public:
  explicit GhCalls(const std::vector<GhAnswer>& answers) : expects_gh_(!answers.empty()) {
    serve(gh_, answers);
  }

  std::vector<std::string> problems(bool) override {
    const auto calls = gh_.calls();
    std::vector<std::string> found;
    if (!valid_call_seen_) {
      valid_call_seen_ = true;
      for (const auto& call : calls) asked_.insert(call_shape(call, false));
      if (expects_gh_ && asked_.empty()) found.push_back("the valid call never ran gh");
    }
    for (; seen_ < calls.size(); ++seen_) {
      if (!asked_.contains(call_shape(calls[seen_], false))) {
        found.push_back("gh was asked what the valid call never asks: " + call_summary(calls[seen_]));
      }
    }
    return found;
  }

  // Where other stand-ins go: the folder on PATH is `directory() / "bin"`.
  [[nodiscard]] const fs::path& directory() const { return gh_.directory(); }

 private:
  GhStandIn gh_;
  bool expects_gh_;
  bool valid_call_seen_ = false;
  std::set<std::vector<std::string>> asked_;
  std::size_t seen_ = 0;
};

// A pull request's worktree: `ssh` runs a fetch's remote command for
// git@github.com:o/r.git against the origin beside the clone, and `gh` is
// never run. The worktree and branch the valid call made are removed again,
// so each hostile call could make them once more.
class FetchedWorktree final : public CallWatch {
 public:
  FetchedWorktree(const FaultRepository& repo, const Json& arguments)
      : repo_(repo),
        worktree_(repo.root() / arguments["directoryName"].get<std::string>()),
        branch_(arguments["newBranch"].get<std::string>()) {
    const auto remotes = gh_.directory() / "remotes";
    fs::create_directories(remotes / "o");
    fs::create_directory_symlink(repo.root() / "origin.git", remotes / "o/r.git");
    write_script(gh_.directory() / "bin/ssh", "for last; do :; done\ncd '" + remotes.string() +
                                                  "' && exec /bin/sh -c \"$last\"\n");
    environment_.unset("GIT_SSH_COMMAND")
        .unset("GIT_SSH")
        .unset("GIT_SSH_VARIANT")
        .unset("QUORVANTA_GIT");
  }

  std::vector<std::string> problems(bool answered) override {
    auto found = gh_.problems(answered);
    if (valid_call_seen_) return found;
    valid_call_seen_ = true;
    if (!fs::exists(worktree_ / "p.txt")) {
      found.push_back("the valid call made no worktree at the pull request's head");
      return found;
    }
    repo_.git({"worktree", "remove", "--force", worktree_.string()});
    repo_.git({"branch", "-q", "-D", branch_});
    return found;
  }

 private:
  GhCalls gh_{{}};
  ScopedEnvironment environment_;
  const FaultRepository& repo_;
  fs::path worktree_;
  std::string branch_;
  bool valid_call_seen_ = false;
};

HostileCommand gh_command(const HostingRow& row) {
  return {row.command,
          row.command,
          row.arguments,
          // The repository is only watched: these commands name no local path.
          on_history([base = row.base](FaultRepository&) { return base; }),
          {},
          [answers = row.answers](const FaultRepository&, Json&) -> std::unique_ptr<CallWatch> {
            return std::make_unique<GhCalls>(answers);
          }};
}

// A clone whose origin, git@github.com:o/r.git, holds pull request 7's head
// under refs/pull/7/head; the clone has never seen that commit's branch.
Json pull_request_worktree_base(FaultRepository& repo) {
  states::history(repo);
  repo.add_origin();
  repo.git({"checkout", "-q", "-b", "contribution"});
  const auto head = repo.commit("pull request", {{"p.txt", "p\n"}});
  repo.git({"push", "-q", "origin", "HEAD:refs/pull/7/head"});
  repo.git({"checkout", "-q", "main"});
  repo.git({"branch", "-q", "-D", "contribution"});
  repo.git({"remote", "set-url", "origin", "git@github.com:o/r.git"});
  return {{"path", repo.path_text()},
          {"repository", "o/r"},
          {"number", 7},
          {"headSha", head},
          {"parent", repo.root().path().string()},
          {"directoryName", "pr-7"},
          {"newBranch", "review-7"}};
}

std::vector<HostileCommand> hosting_commands() {
  std::vector<HostileCommand> commands;
  for (const auto& row : hosting_rows()) commands.push_back(gh_command(row));
  commands.push_back(
      {"create_hosting_pr_worktree",
       "create_hosting_pr_worktree",
       {{"path", P},
        {"repository", N},
        {"number", U},
        {"headSha", N},
        {"parent", NP},
        {"directoryName", NP},
        {"newBranch", NN}},
       pull_request_worktree_base,
       {},
       [](const FaultRepository& repo, Json& arguments) -> std::unique_ptr<CallWatch> {
         return std::make_unique<FetchedWorktree>(repo, arguments);
       }});
  return commands;
}

INSTANTIATE_TEST_SUITE_P(Hosting, HostileInput, ::testing::ValuesIn(hosting_commands()),
                         hostile_test_name);

TEST(HostileHostingArguments, NeverBecomeAnOptionNorChangeWhatGhIsAskedAbout) {
  // Texts that, reaching `gh` as they are, would lead an argument with "-",
  // add a path segment, query member or fragment to an endpoint, or name
  // another repository.
  const std::vector<Json> texts = {"o/r/x", "-o/r",  "a/../b", "..", "a?b=c",     "a&state=closed",
                                   "a#b",   "a%2Fb", "a b",    "-x", "--repo=x/y"};
  // The same inside a number.
  const std::vector<Json> numbers = {"7/x", "7?x=1", "7#x", "7%2F8", "7 8", "-7", "7/../8"};
  for (const auto& row : hosting_rows()) {
    HostingHarness harness;
    serve(harness.gh, row.answers);
    const auto base = harness.call(row.command, row.base);
    ASSERT_TRUE(base) << row.command << ": " << base.error();
    std::set<std::vector<std::string>> asked;
    std::set<std::vector<std::string>> asked_literally;
    for (const auto& call : harness.gh.calls()) {
      asked.insert(call_shape(call));
      asked_literally.insert(call_shape(call, false));
    }
    ASSERT_FALSE(asked.empty()) << row.command << " never ran gh";
    std::size_t seen = harness.gh.calls().size();
    for (const auto& argument : row.arguments) {
      const Json::json_pointer pointer(argument.key.starts_with('/') ? argument.key
                                                                     : "/" + argument.key);
      for (const Json& text : argument.takes == U ? numbers : texts) {
        Json hostile = row.base;
        hostile[pointer] = hostile[pointer].is_array() ? Json::array({text}) : text;
        static_cast<void>(harness.call(row.command, hostile));
        const auto calls = harness.gh.calls();
        const bool literal = argument.takes == L;
        for (; seen < calls.size(); ++seen) {
          EXPECT_TRUE(literal ? asked_literally.contains(call_shape(calls[seen], false))
                              : asked.contains(call_shape(calls[seen])))
              << row.command << " " << argument.key << " = " << text.dump()
              << " asked gh: " << call_summary(calls[seen]);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quorvanta::testing::faults
