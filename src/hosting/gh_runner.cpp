/*
 * Runs `gh` for repository data, GraphQL queries and workflow commands and returns its output or a
 * message for the user. Each runner launches the child, takes both pipes, reads them on separate
 * threads while it polls, joins the readers and only then judges the result. The order of those
 * checks decides which message wins when several things went wrong. A failed run that looks like a
 * network error is first checked against gh's sign-in status.
 */
#include "hosting/gh_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "hosting/detail/gh_process.hpp"
#include "hosting/failure_messages.hpp"
#include "hosting/output_readers.hpp"
#include "support/failure.hpp"
#include "tool_compatibility/gh_probe.hpp"

namespace quorvanta::hosting {
namespace {

using Clock = std::chrono::steady_clock;
using detail::GhEnd;

constexpr std::string_view kUnexpectedJson = "GitHub CLI returned an unexpected JSON response.";
constexpr std::string_view kResponseUnreadable = "Could not read GitHub CLI response.";
constexpr std::string_view kErrorUnreadable = "Could not read GitHub CLI error.";
constexpr std::string_view kRepositoryDataUnavailable =
    "GitHub could not return this repository data. Check gh sign-in, repository access, network, or "
    "rate limits.";

using support::failure;

// The message of a gh run that failed. A signed-out gh may report a network
// error: then the set-up check's status question decides, and a gh with no
// signed-in account is named as such, with the way to sign in.
std::unexpected<std::string> failed_run(const std::filesystem::path& gh, std::string message) {
  // Compares with the exact text the classifiers return. Only this case costs a status probe, and
  // if the probe gives no verdict the network message stands.
  if (message == kGhUnreachable) {
    const auto verdict = tool_compatibility::probe_gh_auth_status(gh.string());
    if (verdict && verdict->detail == tool_compatibility::kGhNoAccount) message = kGhNotSignedIn;
  }
  return std::unexpected(std::move(message));
}

// The message of a failed `gh api` run. Its standard error only tells
// whether gh may have no signed-in account (it says so, or speaks of the
// network, as a signed-out gh may); the status question then decides. Every
// other failure has the one repository message.
std::unexpected<std::string> failed_api_run(const std::filesystem::path& gh, std::string_view error_bytes) {
  const auto said = classify_gh_graphql_failure(error_bytes);
  if (said == kGhNotSignedIn) return std::unexpected(std::string(kGhNotSignedIn));
  if (said == kGhUnreachable) {
    // failed_run hands the network message back unchanged unless it finds no account; that result
    // is dropped here and the repository message used instead.
    auto checked = failed_run(gh, said);
    if (checked.error() == kGhNotSignedIn) return checked;
  }
  return failure(kRepositoryDataUnavailable);
}

ReaderThread<BoundedRead> start_bounded_reader(support::UniqueFd pipe, std::size_t cap) {
  return ReaderThread<BoundedRead>(
      [pipe = std::move(pipe), cap]() mutable { return read_bounded_pipe(std::move(pipe), cap); });
}

// One JSON document, white space around it allowed.
std::optional<Json> parse_document(const std::string& bytes) {
  // With exceptions off, bad JSON or further text after the document gives a discarded value.
  Json document = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return std::nullopt;
  return document;
}

// Writes the whole body and closes the pipe; false when the pipe broke or the
// deadline passed first.
bool write_body(support::UniqueFd input, std::string_view body, Clock::time_point deadline) {
  // This function owns `input`, so the pipe closes on every return, and that end of input tells gh
  // that no more of the body will come.
  if (!input) return false;
  ::fcntl(input.get(), F_SETFL, O_NONBLOCK);
  // The pipe does not block, so a gh that stops reading cannot hold this loop past the deadline.
  // An empty body skips the loop and succeeds.
  while (!body.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{input.get(), POLLOUT, 0};
    // Waits at most a second at a time: with 2500 ms left it polls for 1000, then works out the
    // rest anew. A poll that times out or is interrupted goes round again.
    const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (polled < 0 && errno != EINTR) return false;
    if (polled <= 0) continue;
    const ssize_t written = ::write(input.get(), body.data(), body.size());
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    body.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::optional<std::string> graphql_error_text(const Json& document) {
  if (!document.is_object()) return std::nullopt;
  const auto errors = document.find("errors");
  if (errors == document.end() || !errors->is_array() || errors->empty()) return std::nullopt;
  std::string joined;
  bool first = true;
  for (const auto& element : *errors) {
    if (!element.is_object()) continue;
    const auto message = element.find("message");
    if (message == element.end() || !message->is_string()) continue;
    if (!first) joined += ' ';
    joined += message->get<std::string>();
    first = false;
  }
  // Elements without a text message are passed over. Messages "A" and "B" give "GraphQL: A B", and
  // errors with no message at all still give the bare prefix, so the answer counts as failed.
  return "GraphQL: " + joined;
}

std::expected<Json, std::string> run_gh_api(const std::filesystem::path& gh,
                                            const std::string& endpoint,
                                            const GhRunLimits& limits) {
  auto child = detail::launch_gh(gh, {"api", endpoint}, {.stdin_piped = false, .capture_stderr = true});
  if (!child) return std::unexpected(child.error());
  auto stdout_pipe = child->take_stdout();
  if (!stdout_pipe) return failure(kResponseUnreadable);
  auto stderr_pipe = child->take_stderr();
  if (!stderr_pipe) return failure(kErrorUnreadable);
  // Both pipes are drained at once: if one were left until later, gh could fill it and stall while
  // the other is being read.
  auto reader = start_bounded_reader(std::move(stdout_pipe), kGhStdoutCap);
  auto err_reader = start_bounded_reader(std::move(stderr_pipe), kGhStderrCap);
  const auto waited =
      detail::wait_for_gh(*child, Clock::now() + limits.api_deadline, limits.poll_interval,
                          [&] { return reader.finished() && err_reader.finished(); });
  auto read = reader.join();
  auto err = err_reader.join();
  if (waited.end == GhEnd::WaitFailed) return failure(detail::kWaitFailure);
  if (waited.end == GhEnd::TimedOut) return failure("GitHub repository request timed out.");
  // This exit status already names the cause, so neither the error text nor a probe is needed.
  if (waited.status.code == kGhAuthenticationRequired) return failure(kGhNotSignedIn);
  // Standard error only helps to choose the message here: if its reader failed, an empty text is
  // classified and the general repository message results.
  if (!waited.status.success()) return failed_api_run(gh, err ? std::string_view(err->bytes) : std::string_view());
  if (!read) return failure(kResponseUnreadable);
  if (!read->outcome) return std::unexpected(gh_output_error(read->outcome.error()));
  auto document = parse_document(read->bytes);
  if (!document) return failure(kUnexpectedJson);
  return std::move(*document);
}

std::expected<Json, std::string> run_gh_graphql(const std::filesystem::path& gh,
                                                const std::string& query,
                                                std::chrono::milliseconds deadline,
                                                const GhRunLimits& limits) {
  // "-f" sends the query as a plain string field. The empty launch options mean no piped standard
  // input and a captured standard error.
  auto child = detail::launch_gh(gh, {"api", "graphql", "-f", "query=" + query}, {});
  if (!child) return std::unexpected(child.error());
  auto stdout_pipe = child->take_stdout();
  if (!stdout_pipe) return failure(kResponseUnreadable);
  auto stderr_pipe = child->take_stderr();
  if (!stderr_pipe) return failure(kErrorUnreadable);
  auto out_reader = start_bounded_reader(std::move(stdout_pipe), kGhStdoutCap);
  auto err_reader = start_bounded_reader(std::move(stderr_pipe), kGhStderrCap);
  // The deadline is the caller's; of `limits` only the poll interval is used.
  const auto waited =
      detail::wait_for_gh(*child, Clock::now() + deadline, limits.poll_interval,
                          [&] { return out_reader.finished() && err_reader.finished(); });

  auto out = out_reader.join();
  if (!out) return failure(kResponseUnreadable);
  auto err = err_reader.join();
  if (!err) return failure(kErrorUnreadable);
  // Unlike in run_gh_api, trouble reading standard error ends the call, and does so before a
  // timeout or the exit status is looked at.
  if (!err->outcome) return std::unexpected(gh_output_error(err->outcome.error()));
  if (waited.end == GhEnd::TimedOut) return failure("GitHub pull request request timed out.");
  if (waited.end == GhEnd::WaitFailed) return failure(detail::kWaitFailure);
  if (waited.status.code == kGhAuthenticationRequired) return failure(kGhNotSignedIn);
  if (!waited.status.success()) return failed_run(gh, classify_gh_graphql_failure(err->bytes));
  if (!out->outcome) return std::unexpected(gh_output_error(out->outcome.error()));
  auto document = parse_document(out->bytes);
  if (!document) return failure(kUnexpectedJson);
  // GraphQL can report errors inside a normal answer, so a successful exit is not enough. A
  // non-empty error list rejects the whole answer, even one that also carries data.
  if (auto errors = graphql_error_text(*document)) {
    return std::unexpected(classify_gh_graphql_failure(*errors));
  }
  return std::move(*document);
}

std::expected<std::string, std::string> run_gh_workflow_command(
    const std::filesystem::path& gh, const std::vector<std::string>& arguments,
    const std::optional<std::string>& body, bool mutating, const GhRunLimits& limits) {
  auto child = detail::launch_gh(gh, arguments, {.stdin_piped = body.has_value(), .capture_stderr = true});
  if (!child) return std::unexpected(child.error());
  auto stdout_pipe = child->take_stdout();
  if (!stdout_pipe) return failure("Could not read GitHub CLI output.");
  auto stderr_pipe = child->take_stderr();
  if (!stderr_pipe) return failure(kErrorUnreadable);
  // The readers run before the body is written, so a `gh` that answers before
  // it has read all of its input cannot stall the write.
  auto out_reader = start_bounded_reader(std::move(stdout_pipe), kGhStdoutCap);
  auto err_reader = start_bounded_reader(std::move(stderr_pipe), kGhStderrCap);
  // One deadline covers both sending the body and waiting, so a slow write leaves less time for
  // the answer.
  const auto deadline = Clock::now() + limits.workflow_deadline;
  // Standard input is taken only when there is a body, matching how the child was launched. After
  // a failed write the group is killed, which also lets the readers reach the end of their pipes.
  if (body && !write_body(child->take_stdin(), *body, deadline)) {
    detail::kill_gh_group(*child);
    return failure("Could not send workflow inputs to GitHub CLI.");
  }
  const auto waited = detail::wait_for_gh(*child, deadline, limits.poll_interval, [&] {
    return out_reader.finished() && err_reader.finished();
  });
  auto out = out_reader.join();
  auto err = err_reader.join();
  if (waited.end == GhEnd::WaitFailed) return failure(detail::kWaitFailure);
  if (waited.end == GhEnd::TimedOut) {
    // `mutating` changes only this text: a request that alters something may have reached GitHub
    // before the time ran out, so a blind retry could start it twice.
    return failure(mutating ? "GitHub workflow request timed out. Check Actions before retrying; "
                              "the action may have been accepted."
                            : "GitHub workflow definition request timed out.");
  }
  if (!out) return failure("Could not read GitHub CLI output.");
  if (!out->outcome) return std::unexpected(gh_output_error(out->outcome.error()));
  if (!err) return failure(kErrorUnreadable);
  if (!err->outcome) return std::unexpected(gh_output_error(err->outcome.error()));
  if (!waited.status.success()) return failed_run(gh, classify_gh_workflow_failure(err->bytes));
  return std::move(out->bytes);
}

}  // namespace quorvanta::hosting
