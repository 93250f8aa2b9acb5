#include "agent_process/agent_process.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "support/argument_text.hpp"
#include "support/path_kinds.hpp"
#include "support/working_directory.hpp"

namespace quorvanta::agent_process {

bool valid_session_id(std::string_view id) {
  return !id.empty() && id.size() <= 128 && std::ranges::all_of(id, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

SharedChild share_child(support::ChildProcess child) {
  return std::make_shared<support::PoisonableMutex<support::ChildProcess>>(std::in_place,
                                                                           std::move(child));
}

std::expected<void, std::string> check_working_directory(const std::string& cwd,
                                                         std::string_view label) {
  if (auto refusal = support::unusable_working_directory(cwd, label)) {
    return std::unexpected(std::move(*refusal));
  }
  if (!support::names_directory(cwd)) {
    return std::unexpected(fmt::format("{} does not exist: {}", label, cwd));
  }
  return {};
}

std::expected<std::string, std::string> checked_executable(
    const std::optional<std::string>& path, std::string_view label, std::string_view unavailable) {
  if (path) {
    if (auto refusal = support::argument_text::line_breaking(*path, label)) {
      return std::unexpected(std::move(*refusal));
    }
  }
  if (!path || !support::names_regular_file(*path)) return std::unexpected(std::string(unavailable));
  return *path;
}

std::optional<std::uint32_t> child_pid(const SharedChild& child) {
  auto locked = child->lock();
  if (locked.was_poisoned()) return std::nullopt;
  return static_cast<std::uint32_t>(locked->pid());
}

Json ActiveAgentSession::to_json() const {
  Json json = Json::object();
  json["provider"] = provider;
  json["runtimeSessionId"] = runtime_session_id;
  json["agentSessionId"] = agent_session_id ? Json(*agent_session_id) : Json(nullptr);
  json["cwd"] = cwd;
  json["pid"] = pid;
  return json;
}

namespace {

std::expected<void, std::string> end(support::ChildProcess& child, std::string_view label) {
  if (auto killed = child.kill(); !killed) {
    return std::unexpected(fmt::format("failed to stop {}: {}", label, killed.error()));
  }
  if (auto reaped = child.wait(); !reaped) {
    return std::unexpected(fmt::format("failed to reap {}: {}", label, reaped.error()));
  }
  return {};
}

}  // namespace

std::expected<void, std::string> kill_child(const SharedChild& child, std::string_view label) {
  auto locked = child->lock();
  if (locked.was_poisoned()) return std::unexpected(fmt::format("{} child lock poisoned", label));
  // Helpers left in the group may outlive the agent; until the agent is
  // reaped its process ID still names the group, so the group is ended even
  // when the agent itself has exited.
  if (locked->leads_process_group() && !locked->reaped()) return end(*locked, label);
  const auto exited = locked->try_wait();
  if (!exited)
    return std::unexpected(fmt::format("failed to inspect {}: {}", label, exited.error()));
  if (exited->has_value()) return {};
  return end(*locked, label);
}

}  // namespace quorvanta::agent_process
