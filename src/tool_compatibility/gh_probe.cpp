/*
 * Asks the GitHub CLI whether an account is signed in for one host and turns the answer into a
 * "supported", "unverified" or "unsupported" verdict. The JSON form of the question goes first;
 * when gh's standard error shows that it rejected an argument, the plain form is run and its exit
 * status and text are judged instead. Both paths share the test for a missing account and the
 * sorting of failed sign-ins. A run that cannot start, be read or finish in time gives an error
 * message rather than a verdict.
 */
#include "tool_compatibility/gh_probe.hpp"

#include <array>
#include <filesystem>

#include "git_authentication/git_authentication.hpp"
#include "process_environment/process_environment.hpp"
#include "support/ascii.hpp"
#include "support/json.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"

namespace quorvanta::tool_compatibility {
namespace {

using namespace std::chrono_literals;

// Applies to each gh run on its own, so a probe that falls back to the plain question may wait for
// up to two of these.
constexpr auto kGhProbeDeadline = 10s;
constexpr std::string_view kHost = git_authentication::kHostingServiceHost;

// Matches case-sensitively anywhere in the text. The phrases used here are lower case, so the text
// has to be lowered first.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> phrases) {
  for (const auto phrase : phrases) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

constexpr std::string_view kNoAccount = kGhNoAccount;

ProbeVerdict unsupported(std::string detail) { return {"unsupported", std::move(detail)}; }
ProbeVerdict unverified(std::string detail) { return {"unverified", std::move(detail)}; }

// Sorts a failed sign-in by the words in the entry's "error" member. The verdict is "unverified"
// in each case and only the advice differs. A missing or non-string "error" becomes empty text,
// matches no phrase and gets the general advice at the end.
ProbeVerdict judge_failed_state(const Json& entry) {
  const auto error = entry.find("error");
  const std::string text =
      support::ascii::to_lower(error != entry.end() && error->is_string() ? error->get<std::string>() : std::string());
  // Network phrases are tested before credential ones, so a text holding both "dial tcp" and "http
  // 401" gets the network advice.
  if (contains_any(text, {"no such host", "dial tcp", "error connecting", "connection refused", "could not resolve"})) {
    return unverified("GitHub CLI found the account but cannot reach api.github.com. Check network access.");
  }
  if (contains_any(text, {"bad credentials", "http 401", "token is invalid", "authentication failed"})) {
    return unverified("GitHub rejected the active account. Sign in again with `gh auth login -h " + std::string(kHost) +
                      "`.");
  }
  return unverified("GitHub CLI found the account but could not verify it. Check network access or sign-in in GitHub CLI.");
}

// gh's words for no signed-in account (lower case), not for a rejected one.
bool says_no_account(std::string_view text) {
  // Text about a rejected account can also suggest `gh auth login`, so the second test rules it
  // out: "http 401: run gh auth login" gives false here and is left to judge_failed_state.
  return contains_any(text, {"not logged in", "gh auth login"}) &&
         !contains_any(text, {"authentication failed", "bad credentials", "http 401"});
}

}  // namespace

// Checks the answer from the outside in: valid JSON, the hosts object, the array for this host,
// then the members of its first entry. Each level is tested before the next is read, and the first
// mismatch decides the verdict.
ProbeVerdict judge_gh_auth_status(std::string_view output) {
  const std::string host(kHost);
  auto document = support::json::parse_strict(support::utf8::trim(output));
  if (!document) return unsupported("The GitHub CLI returned invalid JSON for authentication status.");
  // A document that is not an object gets end() here, and the next condition tests is_object()
  // first, so the iterator is not used in that case.
  const auto hosts = document->is_object() ? document->find("hosts") : document->end();
  if (!document->is_object() || hosts == document->end() || !hosts->is_object()) {
    return unsupported("The GitHub CLI response did not contain the required hosts object.");
  }
  const auto accounts = hosts->find(host);
  // A host that is absent and a host with an empty array both mean that no account is set up. That
  // is a normal answer, hence "unverified" and not "unsupported".
  if (accounts == hosts->end() || (accounts->is_array() && accounts->empty())) {
    return unverified(std::string(kNoAccount));
  }
  if (!accounts->is_array()) return unsupported("The GitHub CLI hosts." + host + " field was not an array.");
  // front() needs a non-empty array; the empty one has already returned above.
  const Json& entry = accounts->front();
  if (!entry.is_object()) return unsupported("The GitHub CLI account entry was not an object.");
  // Gives a pointer into the parsed document, or null when the key is absent, so that each caller
  // can test presence and type in one condition.
  auto member = [&entry](const char* key) -> const Json* {
    const auto found = entry.find(key);
    return found != entry.end() ? &*found : nullptr;
  };
  const Json* entry_host = member("host");
  if (entry_host == nullptr || !entry_host->is_string()) return unsupported("The GitHub CLI account entry had no host.");
  const Json* state = member("state");
  if (state == nullptr || !state->is_string()) return unsupported("The GitHub CLI account entry had no state.");
  const Json* active = member("active");
  if (active == nullptr || !active->is_boolean()) return unsupported("The GitHub CLI account entry had no active flag.");
  const Json* login = member("login");
  if (login == nullptr || !login->is_string()) return unsupported("The GitHub CLI account entry had no login.");
  const std::string login_text = login->get<std::string>();
  // The login is trimmed only for this test: a login of blanks is refused, while the message below
  // shows the text as gh gave it.
  if (*entry_host != host || !active->get<bool>() || support::utf8::trim(login_text).empty()) {
    return unsupported("The GitHub CLI did not return an active " + host + " account.");
  }
  if (*state == "success") {
    return {"supported", "Authenticated to " + host + " as " + login_text + ". No token was read or stored."};
  }
  // Both states go through the same sorting, so a "timeout" whose error text has no known phrase
  // gets the general advice.
  if (*state == "error" || *state == "timeout") return judge_failed_state(entry);
  return unsupported("The GitHub CLI returned an unknown authentication state.");
}

// The exit status decides whether the account counts as signed in; the text then only supplies the
// login, or the reason for a failure.
ProbeVerdict judge_plain_gh_auth_status(bool signed_in, std::string_view output) {
  const std::string host(kHost);
  const std::string text = support::ascii::to_lower(output);
  if (signed_in) {
    // "Logged in to github.com as octo (…)" where gh names the account.
    const std::string marker = "Logged in to " + host + " as ";
    // Searches the original output, because the marker has a capital letter and the login should
    // keep its case.
    const auto at = output.find(marker);
    if (at != std::string_view::npos) {
      const auto rest = output.substr(at + marker.size());
      // The login ends at the first blank or line break: "octo (keyring)" gives "octo". With none
      // after it, find_first_of returns npos and substr takes the whole rest.
      const auto login = rest.substr(0, rest.find_first_of(" \t\r\n"));
      if (!login.empty()) {
        return {"supported", "Authenticated to " + host + " as " + std::string(login) +
                                 ". No token was read or stored."};
      }
    }
    return {"supported", "Authenticated to " + host + ". No token was read or stored."};
  }
  if (says_no_account(text)) return unverified(std::string(kNoAccount));
  // Wraps the whole output as the "error" member that judge_failed_state reads, so both forms of
  // the question share one set of phrases.
  Json entry = {{"error", text}};
  return judge_failed_state(entry);
}

namespace {

// A run that came to its end, whatever its exit status. Failures to start or read and timeouts are
// reported as errors by run_gh instead.
struct GhRun {
  bool succeeded = false;
  std::string output;  // standard output
  std::string errors;  // standard error
};

std::expected<GhRun, std::string> run_gh(std::string_view executable,
                                         std::initializer_list<std::string_view> arguments) {
  auto command = process_environment::background_command(std::filesystem::path(std::string(executable)));
  for (const auto argument : arguments) command.arg(std::string(argument));
  command.set_env("PATH", process_environment::augmented_path());
  // With no input to read, gh cannot sit waiting for an answer to a prompt.
  command.stdin_mode = support::StdinMode::Null;
  command.output_mode = support::OutputMode::Captured;
  auto child = support::ChildProcess::spawn(command);
  if (!child) return std::unexpected(std::string("Could not start the GitHub CLI authentication check."));
  auto run = support::run_to_end(*child, {.deadline = kGhProbeDeadline});
  if (!run) return std::unexpected(std::string("Could not read GitHub CLI authentication status."));
  // Tested before the exit status is used, so output cut short by the deadline is not judged.
  if (run->timed_out) return std::unexpected(std::string("The GitHub CLI authentication check timed out."));
  const auto out = support::utf8::decode_lossy(run->stdout_bytes);
  const auto errors = support::utf8::decode_lossy(run->stderr_bytes);
  return GhRun{run->status.success(), out, errors};
}

// Tells a gh that lacks a flag or command from one that ran the check and failed, for example by
// "unknown flag: --json".
bool rejects_an_argument(std::string_view errors) {
  return contains_any(support::ascii::to_lower(errors),
                      {"unknown flag", "unknown shorthand", "unknown command", "unknown option",
                       "unrecognized option"});
}

}  // namespace

std::expected<ProbeVerdict, std::string> probe_gh_auth_status(std::string_view executable) {
  auto run = run_gh(executable, {"auth", "status", "--active", "--hostname", kHost, "--json", "hosts"});
  if (!run) return std::unexpected(std::move(run.error()));
  if (run->succeeded) {
    return judge_gh_auth_status(run->output);
  }
  // Only a rejected argument leads to the plain question. Other failures are settled here without
  // a second run.
  if (!rejects_an_argument(run->errors)) {
    // A gh with no account may fail the question instead of answering no hosts.
    if (says_no_account(support::ascii::to_lower(run->output + run->errors))) {
      return unverified(std::string(kNoAccount));
    }
    return unverified("The GitHub CLI could not verify authentication. Check network access and sign-in with `gh auth status`.");
  }
  // An older gh (Debian 12 ships 2.23) has neither flag: its plain status
  // check tells by its exit status whether an account is signed in.
  auto plain = run_gh(executable, {"auth", "status", "--hostname", kHost});
  if (!plain) return std::unexpected(std::move(plain.error()));
  // Even the plain form was rejected, so there is no question left to ask this gh.
  if (!plain->succeeded && rejects_an_argument(plain->errors)) {
    return unsupported("The installed GitHub CLI does not support the authentication check command.");
  }
  // Its verdict is printed on either stream, depending on the version.
  return judge_plain_gh_auth_status(plain->succeeded, plain->output + plain->errors);
}

}  // namespace quorvanta::tool_compatibility
