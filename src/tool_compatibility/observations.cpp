/*
 * Keeps one process-wide map of what was observed about tool executables, guarded by a mutex, and
 * answers whether a feature is known to be refused. Recording reads the executable's version
 * before the lock is taken, then adds or replaces the entry for its key. The queries that can
 * refuse return early while nothing has been recorded; after that they read the version again and
 * compare it with the stored one. They differ when the registry is poisoned:
 * agent_capability_available answers true, while require_agent_protocol_if_known returns an error.
 */
#include "tool_compatibility/observations.hpp"

#include <map>
#include <tuple>
#include <variant>

#include "support/poisonable_mutex.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/detail/observation_registry.hpp"
#include "tool_compatibility/version.hpp"

namespace quorvanta::tool_compatibility {
namespace {

// Spent on recording and on looking up a refusal alike, since both ask for the current version.
constexpr std::uint64_t kObservedVersionSeconds = 2;

using Key = std::tuple<std::string, std::string, std::string>;  // tool, executable, check id
using Registry = std::map<Key, ProtocolObservation, std::less<>>;

// AGENT_OBSERVATIONS: created by the first recording.
support::PoisonableMutex<std::optional<Registry>> AGENT_OBSERVATIONS;

// Lets the queries skip the version read while nothing has been recorded. The lock is released on
// return, so a first recording may slip in right after; the caller then answers as if nothing were
// known.
bool registry_created() {
  auto registry = AGENT_OBSERVATIONS.lock();
  return registry->has_value();
}

// Drops the error text: a version that cannot be read is stored and compared as an empty optional.
std::optional<std::string> current_version(const std::filesystem::path& executable) {
  auto version = read_version_with_timeout(executable, kObservedVersionSeconds);
  if (!version) return std::nullopt;
  return std::move(*version);
}

// The match is exact, so a different spelling such as "Supported" counts as Unverified.
CapabilityStatus status_from_text(std::string_view status) {
  if (status == "supported") return CapabilityStatus::Supported;
  if (status == "unsupported") return CapabilityStatus::Unsupported;
  return CapabilityStatus::Unverified;
}

// Used for both recording and requiring a session protocol, so the two agree on the key.
std::string_view session_check(std::string_view tool) {
  return tool == "codex" ? "codex_session" : "claude_session";
}

// The "unsupported" observation for the key that was made with this version.
// Nothing when there is none; an error when the registry is poisoned.
std::expected<std::optional<ProtocolObservation>, std::monostate> counting_refusal(
    std::string_view tool, const std::filesystem::path& executable, std::string_view check_id) {
  // Read before the lock is taken, so other threads are not held up for as long as the version
  // check may last.
  const auto version = current_version(executable);
  auto registry = AGENT_OBSERVATIONS.lock();
  if (registry.was_poisoned()) return std::unexpected(std::monostate{});
  if (!registry->has_value()) return std::nullopt;
  // The path must go through path_text as it did when recorded, or the key would not match.
  const auto found = (*registry)->find(
      Key{std::string(tool), support::utf8::path_text(executable), std::string(check_id)});
  // Both versions are optional and two empty ones compare equal, so a refusal recorded without a
  // version counts while the version still cannot be read.
  if (found == (*registry)->end() || found->second.version != version ||
      found->second.status != CapabilityStatus::Unsupported) {
    return std::nullopt;
  }
  return found->second;
}

}  // namespace

namespace detail {

// Keeps one observation per key, with the newest replacing the older one. A poisoned registry
// drops the observation without telling the caller.
void insert_observation(std::string tool, std::string executable, std::string check_id,
                        ProtocolObservation observation) {
  auto registry = AGENT_OBSERVATIONS.lock();
  if (registry.was_poisoned()) return;
  if (!registry->has_value()) registry->emplace();
  (**registry)[Key{std::move(tool), std::move(executable), std::move(check_id)}] =
      std::move(observation);
}

}  // namespace detail

void record_agent_capability(std::string_view tool, const std::filesystem::path& executable,
                             std::string_view check_id, std::string_view status,
                             std::string_view detail) {
  // The version is read while this object is built, before insert_observation takes the lock.
  ProtocolObservation observation{status_from_text(status), std::string(detail),
                                  current_version(executable)};
  detail::insert_observation(std::string(tool), support::utf8::path_text(executable),
                             std::string(check_id), std::move(observation));
}

void record_agent_protocol(std::string_view tool, const std::filesystem::path& executable,
                           std::string_view status, std::string_view detail) {
  record_agent_capability(tool, executable, session_check(tool), status, detail);
}

void record_codex_protocol_error(const std::filesystem::path& executable, std::string_view method,
                                 std::string_view message) {
  // The numbers are the JSON-RPC codes for an unknown method and for invalid parameters. They are
  // looked for anywhere in the text, so "error -32601: not found" is unsupported while -32603
  // stays unverified.
  const bool unsupported = message.find("-32601") != std::string_view::npos ||
                           message.find("-32602") != std::string_view::npos ||
                           message.find("invalid Codex JSON response") != std::string_view::npos;
  const std::string detail = std::string(method) + ": " + std::string(message);
  record_agent_capability("codex", executable, "codex_session",
                          unsupported ? "unsupported" : "unverified", detail);
}

bool agent_capability_available(std::string_view tool, const std::filesystem::path& executable,
                                std::string_view check_id) {
  if (!registry_created()) return true;
  const auto refusal = counting_refusal(tool, executable, check_id);
  // Leans towards available: a poisoned registry, no entry, another version or another status all
  // give true.
  return !refusal || !refusal->has_value();
}

std::expected<void, std::string> require_agent_protocol_if_known(
    std::string_view tool, const std::filesystem::path& executable) {
  if (!registry_created()) return {};
  const auto refusal = counting_refusal(tool, executable, session_check(tool));
  // Unlike agent_capability_available, this does not let the session go ahead when the registry is
  // poisoned.
  if (!refusal) return std::unexpected(std::string("Tool compatibility state is unavailable"));
  if (!refusal->has_value()) return {};
  return std::unexpected("This installed " + std::string(tool) +
                         " version is incompatible with Quorvanta: " + (*refusal)->detail);
}

// Starts no process and returns a copy made under the lock. The executable has to be the same text
// that path_text gave when the entry was recorded.
std::optional<ProtocolObservation> observation(std::string_view tool, std::string_view executable,
                                               std::string_view check_id) {
  auto registry = AGENT_OBSERVATIONS.lock();
  if (registry.was_poisoned() || !registry->has_value()) return std::nullopt;
  const auto found =
      (*registry)->find(Key{std::string(tool), std::string(executable), std::string(check_id)});
  if (found == (*registry)->end()) return std::nullopt;
  return found->second;
}

// Leaves the registry in place even when this empties it, so registry_created() stays true.
void invalidate_git_ssh_observation() {
  auto registry = AGENT_OBSERVATIONS.lock();
  if (!registry->has_value()) return;
  // The check id is the third part of the key; the tool and executable are not looked at.
  std::erase_if(**registry, [](const auto& entry) {
    const auto& check_id = std::get<2>(entry.first);
    return check_id == "git_github_ssh" || check_id == "git_github_ssh_system_identity";
  });
}

}  // namespace quorvanta::tool_compatibility
