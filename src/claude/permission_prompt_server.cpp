#include "claude/permission_prompt_server.hpp"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "claude/permission_bridge.hpp"

namespace quorvanta::claude {
namespace {

constexpr std::string_view kDefaultProtocolVersion = "2025-11-25";

Json member_or_null(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? Json(nullptr) : *found;
}

Json initialize_result(const Json& params) {
  const Json version = params.is_object() ? member_or_null(params, "protocolVersion") : Json();
  return Json::object({
      {"capabilities", Json::object({{"tools", Json::object()}})},
      {"protocolVersion", version.is_string() ? version : Json(kDefaultProtocolVersion)},
      {"serverInfo", Json::object({{"name", "Quorvanta permission bridge"},
                                   {"version", QUORVANTA_VERSION}})},
  });
}

Json tools_list_result() {
  Json schema = Json::object({
      {"properties", Json::object({{"input", Json::object({{"type", "object"}})},
                                   {"tool_name", Json::object({{"type", "string"}})}})},
      {"required", Json::array({"tool_name", "input"})},
      {"type", "object"},
  });
  Json tool = Json::object({
      {"description", "Ask the Quorvanta user to approve a Claude tool call."},
      {"inputSchema", std::move(schema)},
      {"name", "approval_prompt"},
  });
  return Json::object({{"tools", Json::array({std::move(tool)})}});
}

// Values compared as JSON, whatever order their members were read in.
bool same_json(const Json& left, const Json& right) {
  return support::json::to_sorted_compact_text(left) == support::json::to_sorted_compact_text(right);
}

class PromptServer {
 public:
  PromptServer(int bridge_fd, int output_fd, const std::string& connection_id)
      : bridge_fd_(bridge_fd), output_fd_(output_fd), connection_id_(connection_id) {}

  // False when a write failed and the loop must end.
  bool handle(const PermissionMessage& message) {
    if (message.kind == PermissionMessage::Kind::Application) return answer(message.value);
    return serve(message.value);
  }

 private:
  struct PendingCall {
    Json id;         // Claude Code's JSON-RPC id
    Json arguments;  // what the application was asked about
  };

  bool answer(const Json& response) {
    const Json request_id = member_or_null(response, "request_id");
    if (!request_id.is_string()) return true;
    const auto found = pending_.find(request_id.get<std::string>());
    if (found == pending_.end()) return true;
    const PendingCall call = std::move(found->second);
    pending_.erase(found);
    Json decision = response.contains("result")
                        ? response["result"]
                        : Json::object({{"behavior", "deny"},
                                        {"message", "Invalid permission bridge response."}});
    if (decision.is_object() && decision.value("sessionPermission", Json()) == true &&
        decision.value("behavior", Json()) == "allow") {
      allowances_.push_back(
          support::json::to_sorted_compact_text(session_permission_key(call.arguments)));
    }
    return write_permission_result(output_fd_, call.id,
                                   permission_tool_result(std::move(decision), member_or_null(call.arguments, "input")))
        .has_value();
  }

  bool serve(const Json& message) {
    const Json id = member_or_null(message, "id");
    const Json method_value = member_or_null(message, "method");
    const std::string method = method_value.is_string() ? method_value.get<std::string>() : "";
    if (method == "notifications/cancelled") return relay_cancel(message);
    if (!id.is_number() && !id.is_string()) return true;
    if (method == "initialize") {
      return write_permission_result(output_fd_, id, initialize_result(member_or_null(message, "params")))
          .has_value();
    }
    if (method == "ping") return write_permission_result(output_fd_, id, Json::object()).has_value();
    if (method == "tools/list") return write_permission_result(output_fd_, id, tools_list_result()).has_value();
    if (method == "tools/call") return call(id, member_or_null(message, "params"));
    const Json error = Json::object({
        {"error", Json::object({{"code", -32601}, {"message", fmt::format("Method not found: {}", method)}})},
        {"id", id},
        {"jsonrpc", "2.0"},
    });
    return write_json_line(output_fd_, error).has_value();
  }

  bool relay_cancel(const Json& message) {
    const Json params = member_or_null(message, "params");
    if (!params.is_object() || !params.contains("requestId")) return true;
    const Json& cancelled = params["requestId"];
    for (auto entry = pending_.begin(); entry != pending_.end(); ++entry) {
      if (!same_json(entry->second.id, cancelled)) continue;
      const Json cancel = Json::object({{"request_id", entry->first}, {"type", "cancel"}});
      pending_.erase(entry);
      return write_json_line(bridge_fd_, cancel).has_value();
    }
    return true;
  }

  bool call(const Json& id, const Json& params) {
    const std::string request_id = fmt::format("mcp-{}-{}", connection_id_, counter_++);
    const Json call_arguments = member_or_null(params, "arguments");
    const Json tool_name = member_or_null(call_arguments, "tool_name");
    const Json input = member_or_null(call_arguments, "input");
    Json arguments = Json::object({{"input", input},
                                   {"tool_name", tool_name.is_string() ? tool_name : Json("")}});
    const auto key = support::json::to_sorted_compact_text(session_permission_key(arguments));
    for (const auto& allowed : allowances_) {
      if (allowed != key) continue;
      Json allow = Json::object({{"behavior", "allow"}, {"updatedInput", input}});
      return write_permission_result(output_fd_, id, permission_tool_result(std::move(allow), input))
          .has_value();
    }
    const Json request =
        Json::object({{"data", arguments}, {"request_id", request_id}, {"type", "request"}});
    if (!write_json_line(bridge_fd_, request)) return false;
    pending_.insert_or_assign(request_id, PendingCall{id, std::move(arguments)});
    return true;
  }

  int bridge_fd_;
  int output_fd_;
  const std::string& connection_id_;
  std::map<std::string, PendingCall> pending_;
  std::vector<std::string> allowances_;  // keys in their sorted compact form
  std::uint32_t counter_ = 0;
};

}  // namespace

void forward_permission_messages(support::BufferedReader& reader, std::size_t limit,
                                 PermissionChannel& channel, bool responses_only) {
  while (const auto line = read_bounded_line(reader, limit)) {
    Json value = Json::parse(*line, nullptr, false);
    if (value.is_discarded()) continue;
    if (responses_only) {
      if (member_or_null(value, "type") != "response") continue;
      if (!channel.send({PermissionMessage::Kind::Application, std::move(value)})) return;
    } else if (!channel.send({PermissionMessage::Kind::Claude, std::move(value)})) {
      return;
    }
  }
  channel.send({PermissionMessage::Kind::Closed, nullptr});
}

void serve_permission_messages(PermissionChannel& channel, int bridge_fd, int output_fd,
                               const std::string& connection_id) {
  PromptServer server(bridge_fd, output_fd, connection_id);
  for (;;) {
    const PermissionMessage message = channel.receive();
    if (message.kind == PermissionMessage::Kind::Closed || !server.handle(message)) break;
  }
  channel.close_receiver();
}

std::expected<void, std::string> write_permission_result(int output_fd, const Json& id,
                                                         Json result) {
  return write_json_line(output_fd,
                         Json::object({{"id", id}, {"jsonrpc", "2.0"}, {"result", std::move(result)}}));
}

Json permission_tool_result(Json decision, const Json& input) {
  if (decision.is_object()) {
    decision.erase("sessionPermission");
    if (decision.value("behavior", Json()) == "allow") {
      const Json base = decision.contains("updatedInput") ? decision["updatedInput"] : input;
      Json updated = input;
      if (input.is_object() && base.is_object()) {
        for (const auto& [key, value] : base.items()) updated[key] = value;
      }
      decision["updatedInput"] = std::move(updated);
    }
  }
  const Json block = Json::object({{"text", support::json::to_sorted_compact_text(decision)},
                                   {"type", "text"}});
  return Json::object({{"content", Json::array({block})}});
}

Json session_permission_key(const Json& arguments) {
  const Json tool_name = member_or_null(arguments, "tool_name");
  const Json input = member_or_null(arguments, "input");
  if (input.is_object() && !input.empty()) {
    for (const char* name : {"file_path", "path", "filePath"}) {
      const auto found = input.find(name);
      if (found != input.end() && found->is_string()) {
        return Json::object({{"file_path", *found}, {"tool_name", tool_name}});
      }
    }
    const auto command = input.find("command");
    if (command != input.end() && command->is_string()) {
      return Json::object({{"command", *command}, {"tool_name", tool_name}});
    }
  }
  return arguments;
}

}  // namespace quorvanta::claude
