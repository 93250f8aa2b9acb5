/*
 * Holds the parts that command handlers share: the credential hint for failed HTTPS operations,
 * access to the repository store, and the texts and log lines of background work. For the hint, a
 * message is first tested for an https address and a credential phrase. The address is then cut
 * out and prepared twice, once for display and once as a shell argument, and the hint is put after
 * the original message. The store is handed out only as a held lock, or as an error when that lock
 * is poisoned.
 */
#include "commands/frame.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <optional>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/clock.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commands {
namespace {

// These must be in lower case, since they are searched for in the lower-cased message. One of them
// anywhere in the text is enough.
constexpr std::array<std::string_view, 4> kCredentialTriggers = {
    "could not read username", "authentication failed", "terminal prompts disabled", "credential"};

// Must match the wording in the hint that enrich_error_message writes, because finding it is how a
// message that already has the hint is recognised.
constexpr std::string_view kHintMarker = "HTTPS credential check:";

// Characters that may stand unquoted in the suggested command: those of an
// ordinary URL.
bool is_plain_url_character(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("._~:/?#@!$&()*+,;=%-").find(c) != std::string_view::npos;
}

// The end of an https:// address's authority and the '@' that closes its
// user-info, if it has one.
std::optional<std::size_t> user_info_end(std::string_view address) {
  constexpr std::string_view scheme = "https://";
  if (!address.starts_with(scheme)) return std::nullopt;
  auto authority_end = address.find_first_of("/?#", scheme.size());
  if (authority_end == std::string_view::npos) authority_end = address.size();
  const auto at = address.substr(0, authority_end).rfind('@');
  if (at == std::string_view::npos || at < scheme.size()) return std::nullopt;
  return at;
}

// The address as the suggested `git ls-remote` argument: user-info dropped,
// and quoted for the shell when it holds anything but ordinary URL characters.
std::string shell_argument_for(std::string_view address) {
  std::string cleaned(address);
  if (const auto at = user_info_end(address)) cleaned.erase(8, *at + 1 - 8);
  const bool plain = !cleaned.empty() && std::ranges::all_of(cleaned, is_plain_url_character);
  if (plain) return cleaned;
  std::string quoted = "'";
  for (char c : cleaned) {
    if (c == '\'') {
      // A single quote can't stand inside single quotes. This closes the quoted part, adds the
      // quote within double quotes and opens a new part, so it's becomes 'it'"'"'s'.
      quoted += "'\"'\"'";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

// The address as shown inside the hint: user-info replaced by ***.
std::string displayed_address(std::string_view address) {
  std::string shown(address);
  if (const auto at = user_info_end(address)) shown.replace(8, *at - 8, "***");
  return shown;
}

// From "https://" up to the first white space or quotation mark.
std::string_view remote_address_in(std::string_view message) {
  const auto start = message.find("https://");
  std::size_t offset = start;
  while (offset < message.size()) {
    // Goes by code points and not by bytes, so white space outside ASCII ends the address too. An
    // invalid sequence ends nothing; it is stepped over and stays part of the address.
    const auto decoded = support::utf8::decode_at(message, offset);
    if (decoded.valid && (support::utf8::is_whitespace(decoded.code_point) ||
                          decoded.code_point == '"' || decoded.code_point == '\'')) {
      break;
    }
    offset += decoded.length;
  }
  return message.substr(start, offset - start);
}

}  // namespace

std::string enrich_error_message(std::string_view message) {
  const std::string lower = support::utf8::to_lower(message);
  if (lower.find("https://") == std::string::npos) return std::string(message);
  const bool triggered = std::ranges::any_of(
      kCredentialTriggers, [&](std::string_view trigger) { return lower.contains(trigger); });
  if (!triggered) return std::string(message);
  // A message that passes through here twice gets the hint only once.
  if (message.find(kHintMarker) != std::string_view::npos) return std::string(message);

  std::string shown = "the HTTPS remote";
  std::string command_argument = shown;
  if (message.find("https://") != std::string_view::npos) {
    const auto address = remote_address_in(message);
    shown = displayed_address(address);
    command_argument = shell_argument_for(address);
  }
  return fmt::format(
      "{}\n\nHTTPS credential check: `{}` needs a credential that Git can retrieve without a prompt. "
      "Quorvanta supports HTTPS remotes but does not store their credentials; Git's credential "
      "helper (such as macOS Keychain or Git Credential Manager) supplies them.\n\n"
      "To sign in again or refresh the saved credential, run this in a system terminal:\n"
      "git ls-remote {}\n\n"
      "When that succeeds, retry the operation in Quorvanta. You can also change this remote to "
      "SSH if that is your preferred Git setup.",
      message, shown, command_argument);
}

// The guard in the result holds the store's lock until the caller lets it go, so it should not be
// kept longer than the work needs. On a poisoned lock the guard is released on return and the
// caller gets only the error text.
std::expected<LockedRepositoryStore, std::string> repository_store(AppState& state) {
  auto guard = state.repository_store().lock();
  if (guard.was_poisoned()) return std::unexpected(std::string("repository settings are unavailable"));
  return guard;
}

namespace detail {

// An exception pointer can be read only by throwing it again. What is not a std::exception leaves
// the default text in place. The pointer must not be null, so callers take it from
// std::current_exception inside a catch block.
std::string abnormal_end_text(const std::exception_ptr& failure) {
  std::string how = "the task ended with an unknown fault";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    how = error.what();
  } catch (...) {
  }
  return "background repository task failed: " + how;
}

void log_store_operation(std::string_view label, std::string_view phase) {
  app_diagnostics::log("repository_operation", fmt::format("operation={} phase={}", label, phase));
}

// Writes the same event and label as log_store_operation, so the lines of one operation can be
// matched. A failure changes only the outcome to error; the duration in whole milliseconds is
// logged either way.
void log_store_operation_finished(std::string_view label,
                                  std::chrono::steady_clock::duration elapsed, bool success) {
  app_diagnostics::log("repository_operation",
                       fmt::format("operation={} phase=finished duration_ms={} outcome={}", label,
                                   support::clock::whole_millis(elapsed),
                                   success ? "success" : "error"));
}

}  // namespace detail

}  // namespace quorvanta::commands
