/*
 * Lays out commit messages, reads what is needed to edit an existing one, and rewrites the message
 * of HEAD or of one of its ancestors. Planning resolves the commit and HEAD and reads the old
 * text; editing takes the HEAD the caller expects and refuses when HEAD is now another commit. No
 * state is kept between the two calls, so the edit resolves and checks everything again. HEAD
 * itself is amended, while an ancestor is rebuilt as a new commit object and the commits after it
 * are rebased onto that.
 */
#include "working_tree/message.hpp"

#include <utility>

#include "git_command/git_command.hpp"
#include "history_actions/readers.hpp"
#include "repository/inspection.hpp"
#include "support/utf8.hpp"
#include "working_tree/writable_repository.hpp"

namespace quorvanta::working_tree::message {
namespace {

using repository::RepositoryError;

constexpr std::string_view kHeadChanged = "HEAD changed before the commit message could be edited";
constexpr std::string_view kNotReachable = "selected commit is not reachable from HEAD";
constexpr std::string_view kNoReplacement = "Git did not return a replacement commit";

// Standard output is decoded as UTF-8 with loss, so bytes that are not valid UTF-8 do not come
// back unchanged. NUL bytes stay in the text, and the callers that split their records at NUL
// depend on that.
Result<std::string> plain_output(const std::filesystem::path& repository,
                                 const std::vector<std::string>& arguments) {
  auto output = git_command::checked_output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  return support::utf8::decode_lossy(output->stdout_bytes);
}

// Splits at NUL bytes.
std::vector<std::string> fields(std::string_view text) {
  // The result has one field more than the text has NUL bytes, and empty fields are kept: "a",
  // NUL, NUL, "b" gives "a", "" and "b", and an empty text gives one empty field. A record of
  // known format can therefore be checked by its field count.
  std::vector<std::string> result;
  while (true) {
    const auto end = text.find('\0');
    result.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return result;
    text.remove_prefix(end + 1);
  }
}

struct SubjectAndBody {
  std::string subject;
  std::string body;
};

Result<SubjectAndBody> commit_message(const std::filesystem::path& repository,
                                      const std::string& commit) {
  // The %x00 puts a NUL between subject and body, which neither can contain. --no-show-signature
  // keeps a log.showSignature setting from printing signature text before the format, and the
  // closing "--" makes Git read the commit as a revision and not as a file name.
  auto output = plain_output(repository, {"show", "-s", "--no-show-signature", "--format=%s%x00%b", commit, "--"});
  if (!output) return std::unexpected(std::move(output.error()));
  const std::string_view text = *output;
  const auto separator = text.find('\0');
  if (separator == std::string_view::npos) {
    return SubjectAndBody{std::string(support::utf8::trim_end(text)), {}};
  }
  // Only line ends are removed from the body, so spaces at the end of its last line stay: "fix", a
  // space, CR and LF become "fix" and the space.
  auto body = text.substr(separator + 1);
  while (body.ends_with('\n') || body.ends_with('\r')) body.remove_suffix(1);
  return SubjectAndBody{std::string(support::utf8::trim_end(text.substr(0, separator))),
                        std::string(body)};
}

// Short names of the remote-tracking branches that contain the commit; a
// remote's symbolic default branch is never one of them.
Result<std::vector<std::string>> remote_refs_containing(const std::filesystem::path& repository,
                                                        const std::string& commit) {
  auto output = plain_output(repository, {"for-each-ref", "--contains", commit,
                                          "--format=%(refname:short)", "refs/remotes"});
  if (!output) return std::unexpected(std::move(output.error()));
  std::vector<std::string> names;
  for (const auto line : history_actions::listing_lines(*output)) {
    const auto name = support::utf8::trim(line);
    if (name.empty() || name.ends_with("/HEAD")) continue;
    names.emplace_back(name);
  }
  return names;
}

// A replacement of `commit` with the new message, the same tree, parents and
// author; the later commits are replayed onto it and the checked-out branch
// (or detached HEAD) ends on the rewritten tip.
Result<std::string> rewrite_ancestor_commit_message(const std::filesystem::path& repository,
                                                    const std::string& commit,
                                                    const std::string& message) {
  // Tree, parents, author name, email and date come in one NUL-separated record, so spaces in a
  // name need no quoting. The raw date is seconds and zone offset, as in "1700000000 +0100", a
  // form that GIT_AUTHOR_DATE accepts, so the author's time and zone are kept.
  auto described = plain_output(
      repository,
      {"show", "-s", "--no-show-signature", "--date=raw", "--format=%T%x00%P%x00%an%x00%ae%x00%ad", commit, "--"});
  if (!described) return std::unexpected(std::move(described.error()));
  const auto parts = fields(support::utf8::trim_end(*described));
  // A root commit still yields five fields, because its empty parent list is kept as an empty
  // field.
  if (parts.size() != 5) return std::unexpected(RepositoryError::refused(std::string(kNoReplacement)));

  std::vector<std::string> arguments{"commit-tree", parts[0]};
  // Each parent becomes one -p argument in its old order, which matters because Git treats the
  // first parent of a merge differently. With "p1 p2", start 0 gives p1, start 3 gives p2, and
  // start 6 ends the loop. A root commit has an empty list and gets no -p.
  for (std::size_t start = 0; start < parts[1].size();) {
    auto end = parts[1].find(' ', start);
    if (end == std::string::npos) end = parts[1].size();
    if (end > start) {
      arguments.emplace_back("-p");
      arguments.push_back(parts[1].substr(start, end - start));
    }
    start = end + 1;
  }
  // "-F -" reads the message from standard input, so its length and its first characters have no
  // effect on the command line.
  arguments.emplace_back("-F");
  arguments.emplace_back("-");
  // Only the committer changes, as with an amend of HEAD.
  const git_command::EnvironmentPairs author{
      {"GIT_AUTHOR_NAME", parts[2]}, {"GIT_AUTHOR_EMAIL", parts[3]}, {"GIT_AUTHOR_DATE", parts[4]}};
  // commit-tree writes a commit object and moves no ref. Up to the rebase below, a failure leaves
  // the branch and the working tree as they were.
  auto created = git_command::run_stdin_operation(repository, arguments, message, author);
  if (!created) return std::unexpected(std::move(created.error()));
  // The new commit id is the first output line without its line end. An empty one is refused,
  // since the rebase would have no commit to build on.
  std::string_view first_line = *created;
  first_line = first_line.substr(0, first_line.find('\n'));
  if (first_line.ends_with('\r')) first_line.remove_suffix(1);
  const std::string replacement(support::utf8::trim(first_line));
  if (replacement.empty()) return std::unexpected(RepositoryError::refused(std::string(kNoReplacement)));

  // Without a branch argument the rebase moves whatever HEAD is on, and no
  // branch name ever reaches Git's command line.
  auto rebased = git_command::run_operation(
      repository, {"rebase", "--rebase-merges", "--onto", replacement, commit});
  if (!rebased) return std::unexpected(std::move(rebased.error()));
  // Both commands' output is returned, commit-tree's first, with a line feed between them only
  // when both have text.
  std::string output(support::utf8::trim(*created));
  const auto rebase_output = support::utf8::trim(*rebased);
  if (!rebase_output.empty()) {
    if (!output.empty()) output += '\n';
    output += rebase_output;
  }
  return output;
}

// Whether HEAD is `commit` or reaches it.
Result<bool> head_reaches(const std::filesystem::path& repository, const std::string& commit,
                          const std::string& head) {
  // The ids are compared as text, so both must already be resolved. Equal ids are answered without
  // asking Git.
  if (commit == head) return true;
  return history_actions::is_ancestor(repository, commit, head);
}

}  // namespace

// The title is trimmed at both ends but the description only at its end, so the indentation of its
// first line stays. The title " Fix " with the description "  a" and two line feeds gives "Fix", a
// blank line, "  a" and one line feed. A description of white space alone counts as none.
Result<std::string> format_commit_message(std::string_view title, std::string_view description) {
  const auto trimmed_title = support::utf8::trim(title);
  if (trimmed_title.empty()) return std::unexpected(RepositoryError::refused("commit title cannot be empty"));
  // NUL is refused here because commit_message takes the first one as the end of the subject.
  if (trimmed_title.find('\0') != std::string_view::npos ||
      description.find('\0') != std::string_view::npos) {
    return std::unexpected(RepositoryError::refused("commit message contains an unsupported NUL character"));
  }
  std::string message(trimmed_title);
  if (!support::utf8::trim(description).empty()) {
    message.append("\n\n").append(support::utf8::trim_end(description));
  }
  message.push_back('\n');
  return message;
}

Json to_json(const CommitMessageEditPlan& plan) {
  Json json = Json::object();
  json["contractVersion"] = history_actions::kContractVersion;
  json["commit"] = plan.commit;
  json["head"] = plan.head;
  json["subject"] = plan.subject;
  json["body"] = plan.body;
  json["remoteRefs"] = plan.remote_refs;
  return json;
}

// Reachability from HEAD is not checked here: a commit on another branch still gets a plan, and
// edit_commit_message is where it is refused. When remote_refs is not empty, the commit is already
// on those remote-tracking branches, and rewording it makes the local history diverge from them.
Result<CommitMessageEditPlan> plan_commit_message_edit(const std::string& path,
                                                       std::string_view commit) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  CommitMessageEditPlan plan;
  auto resolved = history_actions::resolve_commit(repository, commit);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  plan.commit = std::move(*resolved);
  auto head = history_actions::resolve_commit(repository, "HEAD");
  if (!head) return std::unexpected(std::move(head.error()));
  plan.head = std::move(*head);
  auto message = commit_message(repository, plan.commit);
  if (!message) return std::unexpected(std::move(message.error()));
  plan.subject = std::move(message->subject);
  plan.body = std::move(message->body);
  auto remote_refs = remote_refs_containing(repository, plan.commit);
  if (!remote_refs) return std::unexpected(std::move(remote_refs.error()));
  plan.remote_refs = std::move(*remote_refs);
  return plan;
}

// All checks, and the layout of the message, come before the first command that writes.
// expected_head is resolved as well, so an abbreviated id compares correctly; it should be an id
// the caller got earlier, because the name "HEAD" would be resolved now and match whatever is
// checked out.
Result<CommitMessageEditResult> edit_commit_message(const std::string& path,
                                                    std::string_view commit,
                                                    std::string_view expected_head,
                                                    std::string_view title,
                                                    std::string_view description) {
  auto summary = writable_repository(path);
  if (!summary) return std::unexpected(std::move(summary.error()));
  const auto& repository = summary->path;
  auto resolved = history_actions::resolve_commit(repository, commit);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  auto expected = history_actions::resolve_commit(repository, expected_head);
  if (!expected) return std::unexpected(std::move(expected.error()));
  auto head = history_actions::resolve_commit(repository, "HEAD");
  if (!head) return std::unexpected(std::move(head.error()));
  if (*head != *expected) return std::unexpected(RepositoryError::refused(std::string(kHeadChanged)));
  // The rebase takes the commit as its upstream. With a commit that HEAD does not reach, it would
  // transplant the current branch onto a different line of history.
  auto reachable = head_reaches(repository, *resolved, *head);
  if (!reachable) return std::unexpected(std::move(reachable.error()));
  if (!*reachable) return std::unexpected(RepositoryError::refused(std::string(kNotReachable)));
  auto message = format_commit_message(title, description);
  if (!message) return std::unexpected(std::move(message.error()));

  // --only without paths keeps staged changes out of the amended commit, so the edit changes the
  // message and leaves the index content for a later commit.
  auto output = *resolved == *head
                    ? git_command::run_stdin_operation(
                          repository, {"commit", "--amend", "--only", "--file=-"}, *message)
                    : rewrite_ancestor_commit_message(repository, *resolved, *message);
  if (!output) return std::unexpected(std::move(output.error()));
  // Both ways move HEAD, so its id is read again. An error from here on is returned after the
  // rewrite has taken effect and does not take it back.
  auto new_head = plain_output(repository, {"rev-parse", "HEAD"});
  if (!new_head) return std::unexpected(std::move(new_head.error()));
  auto reopened = repository::open_repository(repository);
  if (!reopened) return std::unexpected(std::move(reopened.error()));
  return CommitMessageEditResult{std::move(*reopened), std::string(support::utf8::trim(*new_head)),
                                 std::move(*output)};
}

}  // namespace quorvanta::working_tree::message
