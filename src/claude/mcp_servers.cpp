/*
 * Builds the request bodies that query and change Claude Code's MCP servers, and checks the
 * answers before they are used. A control response record goes through read_control_response,
 * which unwraps it to a result object or a failure text. read_mcp_servers takes such a result
 * object and turns it into ClaudeMcpServer values, giving up on the whole list at the first bad
 * entry. Nothing here does I/O or keeps state between calls.
 */
#include "claude/mcp_servers.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "claude/permission_bridge.hpp"
#include "support/failure.hpp"
#include "support/utf8.hpp"

namespace quorvanta::claude {
namespace {

using support::failure;

// Both control ranges and DEL count: 0x1F and 0x9F are controls, 0x20 and 0xA0 are not.
bool control_character(char32_t code_point) {
  return code_point <= 0x1F || (code_point >= 0x7F && code_point <= 0x9F);
}

bool valid_server_name(const Json& name) {
  if (!name.is_string()) return false;
  const auto& text = name.get_ref<const std::string&>();
  // The limit is in bytes, so 1024 pass and 1025 fail whatever the characters. Trimming only tests
  // for a blank name; the name itself keeps its spaces.
  if (text.size() > kMcpServerNameLimit || support::utf8::trim(text).empty()) return false;
  for (std::size_t offset = 0; offset < text.size();) {
    const auto decoded = support::utf8::decode_at(text, offset);
    if (!decoded.valid || control_character(decoded.code_point)) return false;
    // Stepping by whole code points keeps a continuation byte from being taken for a control: 0x85
    // inside the two bytes C3 85 belongs to one letter.
    offset += decoded.length;
  }
  return true;
}

bool known_connection_state(const Json& status) {
  static constexpr std::array<std::string_view, 5> kStates = {"failed", "pending", "disabled",
                                                              "connected", "needs-auth"};
  return status.is_string() &&
         std::ranges::find(kStates, status.get_ref<const std::string&>()) != kStates.end();
}

// Null for a non-object as well as for a missing key, so lookups need no type check first. A key
// that holds JSON null gives a pointer to that null. The pointer refers into `value` and must not
// outlive it.
const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

}  // namespace

Json ClaudeMcpServer::to_json() const {
  Json json = Json::object();
  json["name"] = name;
  json["status"] = status;
  return json;
}

Json mcp_status_body() { return Json::object({{"subtype", "mcp_status"}}); }

std::optional<McpAction> mcp_server_action(std::string_view action, const std::string& server_name) {
  if (action == "enable" || action == "disable") {
    // One request covers both directions: "disable" gives enabled = false.
    return McpAction{Json::object({{"enabled", action == "enable"},
                                   {"serverName", server_name},
                                   {"subtype", "mcp_toggle"}}),
                     "claude_mcp_toggle"};
  }
  if (action == "reconnect") {
    return McpAction{Json::object({{"serverName", server_name}, {"subtype", "mcp_reconnect"}}),
                     "claude_mcp_reconnect"};
  }
  return std::nullopt;
}

std::expected<Json, std::string> read_control_response(const Json& record) {
  const Json* response = member(record, "response");
  if (response == nullptr) return failure("Claude returned an invalid MCP control response");
  const Json* subtype = member(*response, "subtype");
  // A subtype that is no string equals neither text and ends in the last failure.
  if (subtype != nullptr && *subtype == "success") {
    const Json* result = member(*response, "response");
    // A missing result counts as an empty object, but a result of JSON null is present and fails
    // the next check.
    if (result == nullptr) return Json::object();
    if (!result->is_object()) return failure("Claude returned an invalid MCP success response");
    return *result;
  }
  if (subtype != nullptr && *subtype == "error") {
    const Json* error = member(*response, "error");
    if (error != nullptr && error->is_string()) return failure(error->get_ref<const std::string&>());
    return failure("Claude rejected the MCP action");
  }
  return failure("Claude returned an unfamiliar MCP control response");
}

bool names_unsupported_control(std::string_view failure) {
  // The phrases are lower case and may stand anywhere, so "Error: Unknown control request"
  // matches.
  const std::string lowered = support::utf8::to_lower(failure);
  return std::ranges::any_of(
      std::array<std::string_view, 3>{"unknown control request", "unsupported control",
                                      "unknown request subtype"},
      [&](std::string_view phrase) { return lowered.find(phrase) != std::string::npos; });
}

std::expected<std::vector<ClaudeMcpServer>, std::string> read_mcp_servers(const Json& result) {
  const Json* listed = member(result, "mcpServers");
  if (listed == nullptr || !listed->is_array() || listed->size() > kMcpServerLimit) {
    return failure("Claude returned an invalid MCP server list");
  }
  std::vector<ClaudeMcpServer> servers;
  std::set<std::string, std::less<>> seen;
  for (const auto& element : *listed) {
    const Json* name = member(element, "name");
    if (name == nullptr || !valid_server_name(*name)) {
      return failure("Claude returned an invalid MCP server name");
    }
    const Json* status = member(element, "status");
    if (status == nullptr || !known_connection_state(*status)) {
      return failure("Claude returned an unfamiliar MCP connection state");
    }
    const auto& text = name->get_ref<const std::string&>();
    // Recorded before our own server is skipped, so a second entry with that name also fails the
    // list. Names compare byte for byte: "a" and "a " are two servers.
    if (!seen.insert(text).second) return failure("Claude returned duplicate MCP server names");
    if (text == kPermissionServerName) continue;
    servers.push_back({text, status->get<std::string>()});
  }
  return servers;
}

}  // namespace quorvanta::claude
