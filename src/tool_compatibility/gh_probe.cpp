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

constexpr auto kDeadline = 10s;
constexpr std::string_view kHost = git_authentication::kHostingServiceHost;

bool contains_any(std::string_view text, std::initializer_list<std::string_view> phrases) {
  for (const auto phrase : phrases) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

ProbeVerdict unsupported(std::string detail) { return {"unsupported", std::move(detail)}; }
ProbeVerdict unverified(std::string detail) { return {"unverified", std::move(detail)}; }

ProbeVerdict judge_failed_state(const Json& entry) {
  const auto error = entry.find("error");
  const std::string text =
      support::ascii::to_lower(error != entry.end() && error->is_string() ? error->get<std::string>() : std::string());
  if (contains_any(text, {"no such host", "dial tcp", "error connecting", "connection refused", "could not resolve"})) {
    return unverified("GitHub CLI found the account but cannot reach api.github.com. Check network access.");
  }
  if (contains_any(text, {"bad credentials", "http 401", "token is invalid"})) {
    return unverified("GitHub rejected the active account. Sign in again with `gh auth login -h " + std::string(kHost) +
                      "`.");
  }
  return unverified("GitHub CLI found the account but could not verify it. Check network access or sign-in in GitHub CLI.");
}

}  // namespace

ProbeVerdict judge_gh_auth_status(std::string_view output) {
  const std::string host(kHost);
  auto document = support::json::parse_strict(support::utf8::trim(output));
  if (!document) return unsupported("The GitHub CLI returned invalid JSON for authentication status.");
  const auto hosts = document->is_object() ? document->find("hosts") : document->end();
  if (!document->is_object() || hosts == document->end() || !hosts->is_object()) {
    return unsupported("The GitHub CLI response did not contain the required hosts object.");
  }
  const auto accounts = hosts->find(host);
  if (accounts == hosts->end() || (accounts->is_array() && accounts->empty())) {
    return unverified("No " + host +
                      " account is configured in GitHub CLI. If using gh for GitHub integration, sign in with `gh auth "
                      "login`.");
  }
  if (!accounts->is_array()) return unsupported("The GitHub CLI hosts." + host + " field was not an array.");
  const Json& entry = accounts->front();
  if (!entry.is_object()) return unsupported("The GitHub CLI account entry was not an object.");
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
  if (*entry_host != host || !active->get<bool>() || support::utf8::trim(login_text).empty()) {
    return unsupported("The GitHub CLI did not return an active " + host + " account.");
  }
  if (*state == "success") {
    return {"supported", "Authenticated to " + host + " as " + login_text + ". No token was read or stored."};
  }
  if (*state == "error" || *state == "timeout") return judge_failed_state(entry);
  return unsupported("The GitHub CLI returned an unknown authentication state.");
}

std::expected<ProbeVerdict, std::string> probe_gh_auth_status(std::string_view executable) {
  auto command = process_environment::background_command(std::filesystem::path(std::string(executable)));
  for (const auto argument : std::array<std::string_view, 7>{"auth", "status", "--active", "--hostname", kHost, "--json",
                                                              "hosts"}) {
    command.arg(std::string(argument));
  }
  command.set_env("PATH", process_environment::augmented_path());
  command.stdin_mode = support::StdinMode::Null;
  command.output_mode = support::OutputMode::Captured;
  auto child = support::ChildProcess::spawn(command);
  if (!child) return std::unexpected(std::string("Could not start the GitHub CLI authentication check."));
  auto run = support::run_to_end(*child, {.deadline = kDeadline});
  if (!run) return std::unexpected(std::string("Could not read GitHub CLI authentication status."));
  if (run->timed_out) return std::unexpected(std::string("The GitHub CLI authentication check timed out."));

  if (!run->status.success()) {
    const std::string errors = support::ascii::to_lower(support::utf8::decode_lossy(run->stderr_bytes));
    if (contains_any(errors, {"unknown flag", "unknown shorthand", "unknown command", "unknown option",
                              "unrecognized option"})) {
      return unsupported("The installed GitHub CLI does not support the authentication check command.");
    }
    return unverified("The GitHub CLI could not verify authentication. Check network access and sign-in with `gh auth status`.");
  }
  return judge_gh_auth_status(support::utf8::decode_lossy(run->stdout_bytes));
}

}  // namespace quorvanta::tool_compatibility
