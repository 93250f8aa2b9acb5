#pragma once
// Private copies of what the user attaches to an agent's prompt: a pasted
// image, a picked file or dropped files are copied into the attachment folder
// (`agent-attachments` in the application's cache directory, mode 0700, owned
// by the home directory's owner), each copy a new file of mode 0600. Copies a
// day old are removed before every save and on request.

#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"

namespace quorvanta::commands {

using AttachmentBytes = std::vector<std::uint8_t>;

// Every attachment holds 1 byte to 10 MiB.
inline constexpr std::size_t kMaxAttachmentBytes = 10 * 1024 * 1024;

struct AgentClipboardAttachment {
  std::string path;
  AttachmentBytes bytes;
  std::string mime_type;
};
void to_json(Json& json, const AgentClipboardAttachment& attachment);

struct AgentDroppedAttachment {
  std::string kind;  // "image" or "file"
  std::string name;
  std::string path;
  std::optional<AttachmentBytes> bytes;  // images only
  std::optional<std::string> mime_type;  // images only
};
void to_json(Json& json, const AgentDroppedAttachment& attachment);

// The attachment folder, created when missing; refused unless it is a real
// directory owned by the home directory's owner. Its mode is set to 0700.
std::expected<std::filesystem::path, std::string> agent_attachment_directory();

// Passes when `owner` owns the home directory; `label` ("directory" or
// "file") names what is refused.
std::expected<void, std::string> verify_attachment_owner(uid_t owner, std::string_view label);

// Removes the regular files of `directory` last modified a day or more ago
// and answers how many went. Links, folders and entries that cannot be
// inspected or removed are passed over.
std::expected<std::uint64_t, std::string> cleanup_agent_clipboard_images_in(
    const std::filesystem::path& directory);

// Stores an image of type image/png, image/jpeg, image/gif or image/webp and
// answers the copy's path.
std::expected<std::string, std::string> save_agent_clipboard_image(std::span<const std::uint8_t> bytes,
                                                                   std::string_view mime_type);

// Stores a file whose name has an accepted extension; the copy's name carries
// a cleaned form of `file_name`. The MIME type is not consulted.
std::expected<std::string, std::string> save_agent_file_attachment(std::string_view file_name,
                                                                   std::span<const std::uint8_t> bytes,
                                                                   std::string_view mime_type);

// Copies one dropped file (an absolute path without NUL, links resolved):
// images through the image store, answered with their bytes; other files
// through the file store.
std::expected<AgentDroppedAttachment, std::string> save_agent_dropped_attachment(
    std::string_view path);

// 1 to 20 dropped files, in order; the first failure ends the call, and the
// copies made before it stay.
std::expected<std::vector<AgentDroppedAttachment>, std::string> save_agent_dropped_attachments(
    const std::vector<std::string>& paths);

// An image copy read back: the file must lie directly in the attachment
// folder (or in the older image folder of the temporary directory), be a
// regular file of the home directory's owner, and have an image extension.
std::expected<AgentClipboardAttachment, std::string> read_agent_clipboard_image(
    std::string_view path);

}  // namespace quorvanta::commands
