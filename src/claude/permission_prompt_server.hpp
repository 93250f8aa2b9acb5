#pragma once
// The MCP server of the prompt-server role: the loop that answers Claude
// Code on standard output and relays tool calls over the permission bridge,
// and the pieces it decides with.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>

#include "claude/permission_channel.hpp"
#include "support/buffered_reader.hpp"
#include "support/json.hpp"

namespace quorvanta::claude {

// Reads lines until the input ends, fails or holds a line that is not UTF-8
// or longer than `limit`; sends each JSON line (only "response" messages when
// `responses_only`), then Closed. Stops at once when the receiver has gone.
void forward_permission_messages(support::BufferedReader& reader, std::size_t limit,
                                 PermissionChannel& channel, bool responses_only);

// Runs until an input closes or a write fails. `bridge_fd` is used for writing only.
void serve_permission_messages(PermissionChannel& channel, int bridge_fd, int output_fd,
                               const std::string& connection_id);

// {id, jsonrpc "2.0", result} as one line.
std::expected<void, std::string> write_permission_result(int output_fd, const Json& id,
                                                         Json result);

// The tool result Claude Code receives for a decision about a call's input.
Json permission_tool_result(Json decision, const Json& input);

// What a remembered allowance is matched by: the tool and the path, else the
// tool and the command, else the whole arguments object.
Json session_permission_key(const Json& arguments);

}  // namespace quorvanta::claude
