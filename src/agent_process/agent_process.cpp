#include "agent_process/agent_process.hpp"

#include <fmt/format.h>

#include <algorithm>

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
