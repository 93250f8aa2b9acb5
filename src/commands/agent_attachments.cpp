/*
 * Keeps copies of attached images and files in a private cache folder and reads image copies back.
 * A dropped path is resolved, inspected and read, then handed to the image or the general store by
 * its extension. Both stores check their input, secure the folder, remove copies a day old and
 * only then write the new one under a name made of a timestamp and the process ID. Reading back
 * accepts only files lying directly in that folder or in an older temporary one. The folder on
 * disk is the only state the calls share, so a path returned earlier may be gone after a day.
 */
#include "commands/agent_attachments.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>

#include "support/ascii.hpp"
#include "support/files.hpp"
#include "support/path_components.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "support/user_directories.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commands {
namespace {

namespace fs = std::filesystem;
using support::system_error_text;
using support::UniqueFd;

constexpr std::chrono::seconds kCopyLifetime{86'400};
constexpr std::size_t kMaxDroppedFiles = 20;
// Counted in code points, not bytes, so a name in a non-Latin script may take up several times
// this many bytes.
constexpr std::size_t kSafeNameCharacters = 96;

constexpr std::string_view kNotPrivateDirectory =
    "Agent attachment location is not a private directory";
constexpr std::string_view kNotPrivateFile = "Image attachment is not a private regular file";
constexpr std::string_view kFileSizeRefused = "Attached files must be between 1 byte and 10 MB.";
constexpr std::string_view kTypeRefused = "This file type cannot be attached";

struct ImageType {
  std::string_view mime_type;
  std::string_view extension;  // of the copies written
};
// Maps a MIME type to the extension of its copy, the reverse of image_type_of_extension. The two
// must agree: an extension unknown there would make a copy that cannot be read back, and a type
// missing here would make a dropped image fail to store.
constexpr std::array<ImageType, 4> kImageTypes{{{"image/png", "png"},
                                                {"image/jpeg", "jpg"},
                                                {"image/gif", "gif"},
                                                {"image/webp", "webp"}}};

// Entries must be lower case, because the name's extension is lowered before the comparison. Keep
// the array size equal to the number of entries: a spare slot would be an empty string and would
// match a name ending in ".".
constexpr std::array<std::string_view, 27> kAcceptedExtensions{
    "png",  "jpg",    "jpeg", "gif", "webp", "csv", "go",  "html", "java",
    "json", "jsonl",  "log",  "md",  "ndf",  "ndjson", "pdf", "py", "rs",
    "sh",   "sql",    "toml", "ts",  "tsx",  "txt", "xml", "yaml", "yml"};

std::string error_with(std::string_view prefix, int error_number) {
  return std::string(prefix) + system_error_text(error_number);
}

// The image type of an extension as written (lower case only).
std::optional<std::string_view> image_type_of_extension(std::string_view extension) {
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  return std::nullopt;
}

// The text after the last "." of a file name; none for a name without one or
// whose only "." leads it (".env"); empty for a name ending in ".".
std::optional<std::string_view> extension_of(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

// "Report.PDF" passes as "pdf" and "a.tar.gz" is judged by "gz" alone; a name without an extension
// is refused.
bool is_accepted_file_type(std::string_view name) {
  const auto extension = extension_of(name);
  if (!extension) return false;
  const auto lowered = support::ascii::to_lower(*extension);
  return std::find(kAcceptedExtensions.begin(), kAcceptedExtensions.end(), lowered) !=
         kAcceptedExtensions.end();
}

bool in_size_limit(std::size_t size) { return size >= 1 && size <= kMaxAttachmentBytes; }

// A letter or digit in the Unicode sense.
bool is_alphanumeric(char32_t code_point) {
  const auto character = static_cast<UChar32>(code_point);
  // The alphabetic property leaves out ordinary digits, so the number categories are tested as
  // well. They also admit characters such as "½".
  if (u_hasBinaryProperty(character, UCHAR_ALPHABETIC)) return true;
  const auto category = u_charType(character);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

// The first 96 characters of the name, each one that is neither a letter or
// digit nor "-", "." or "_" replaced by "_".
std::string safe_file_name(std::string_view name) {
  std::string safe;
  std::size_t characters = 0;
  // Each pass consumes one decoded character and adds either that character or one "_", so "my
  // file(1).md" becomes "my_file_1_.md". An undecodable sequence is also replaced, and the offset
  // moves on by the length the decoder reports.
  for (std::size_t offset = 0; offset < name.size() && characters < kSafeNameCharacters;
       ++characters) {
    const auto character = support::utf8::decode_at(name, offset);
    const char32_t c = character.code_point;
    if (character.valid && (c == '-' || c == '.' || c == '_' || is_alphanumeric(c))) {
      safe.append(name.substr(offset, character.length));
    } else {
      safe += '_';
    }
    offset += character.length;
  }
  return safe;
}

// Opens `path` itself as a directory (a link is refused) and checks it is
// one of the home directory's owner's; sets its mode to 0700.
std::expected<void, std::string> secure_private_directory(const fs::path& path) {
  // The checks and the mode change below work on this descriptor and not on the path, so they
  // concern the same directory even if the path is replaced meanwhile.
  UniqueFd directory(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory) {
    if (errno == ELOOP || errno == ENOTDIR) return std::unexpected(std::string(kNotPrivateDirectory));
    return std::unexpected(error_with("Could not inspect agent attachment directory: ", errno));
  }
  struct stat info {};
  if (::fstat(directory.get(), &info) != 0) {
    return std::unexpected(error_with("Could not inspect agent attachment directory: ", errno));
  }
  if (!S_ISDIR(info.st_mode)) return std::unexpected(std::string(kNotPrivateDirectory));
  // Ownership is settled before the mode is touched, so another user's directory is refused
  // unchanged.
  if (auto owned = verify_attachment_owner(info.st_uid, "directory"); !owned) return owned;
  if (::fchmod(directory.get(), 0700) != 0) {
    return std::unexpected(error_with("Could not secure image attachment directory: ", errno));
  }
  return {};
}

// Reads at most `cap` bytes from an open file.
std::expected<AttachmentBytes, int> read_capped(int fd, std::size_t cap) {
  // Reaching the cap is not an error, so the result alone does not tell a file of exactly that
  // size from a longer one. Callers therefore pass the limit plus one and test the size
  // afterwards. With a cap of 100000, full reads would ask for 65536 and then 34464 bytes.
  AttachmentBytes bytes;
  std::array<std::uint8_t, 65536> buffer{};
  while (bytes.size() < cap) {
    const auto wanted = std::min(buffer.size(), cap - bytes.size());
    const ssize_t count = ::read(fd, buffer.data(), wanted);
    if (count < 0) {
      // A signal interrupted the read before any data came; the bytes gathered so far stay valid
      // and the read is repeated.
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (count == 0) break;
    bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + count);
  }
  return bytes;
}

std::expected<std::uint64_t, std::string> nanoseconds_since_epoch(std::string_view kind) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // A negative count would turn into a huge number in the unsigned result, so a clock set before
  // 1970 is reported instead.
  if (since_epoch.count() < 0) {
    return std::unexpected("Could not timestamp " + std::string(kind) +
                           " attachment: the system clock is before the Unix epoch");
  }
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
}

// Error prefixes for the two stages of a copy. The first serves when the temporary cannot be
// opened or the final name is already taken, the second when writing, flushing, closing or moving
// fails.
struct CopyTexts {
  std::string_view create;
  std::string_view save;
};

// Fills the new file `temporary` (open in `file`) and moves it to `path`,
// which it never replaces.
std::expected<void, std::string> fill_and_move(UniqueFd file, const fs::path& temporary,
                                               const fs::path& path, std::string_view bytes,
                                               const CopyTexts& texts) {
  if (auto written = support::files::write_descriptor(file.get(), bytes); !written) {
    return std::unexpected(error_with(texts.save, written.error()));
  }
  // The mode given to open is reduced by the process's umask; this call sets exactly 0600 whatever
  // the umask is.
  if (::fchmod(file.get(), 0600) != 0) {
    return std::unexpected(error_with("Could not secure image attachment: ", errno));
  }
  // The data is flushed before the rename, so the final name does not appear ahead of its
  // contents. Releasing the descriptor lets the result of close be checked without the owner
  // closing it a second time; if the flush fails, it is not released and the owner still closes
  // it.
  if (::fsync(file.get()) != 0 || ::close(file.release()) != 0) {
    return std::unexpected(error_with(texts.save, errno));
  }
  if (support::files::rename_without_replacing(temporary, path) != 0) {
    return std::unexpected(error_with(errno == EEXIST ? texts.create : texts.save, errno));
  }
  return {};
}

// Writes a new file (never an existing one) of mode 0600 in the folder. The
// bytes go to a temporary sibling first, so the copy is whole or absent
// whenever the process ends; a temporary whose writing failed is removed.
std::expected<std::string, std::string> write_copy(const fs::path& path,
                                                   std::span<const std::uint8_t> bytes,
                                                   const CopyTexts& texts) {
  // For "x.png" the temporary is "x.png.tmp" in the same folder, which keeps the rename within one
  // file system. If the process dies midway, the leftover falls to the age-based cleanup, which
  // does not look at names.
  auto temporary = path;
  temporary += ".tmp";
  UniqueFd file(
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return std::unexpected(error_with(texts.create, errno));
  const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // This covers a refused rename too: the temporary is removed and the file already at the final
  // path stays as it was.
  if (auto moved = fill_and_move(std::move(file), temporary, path, content, texts); !moved) {
    ::unlink(temporary.c_str());
    return std::unexpected(std::move(moved.error()));
  }
  return support::utf8::path_text(path);
}

// The attachment folder after the day-old copies have gone.
std::expected<fs::path, std::string> cleaned_attachment_directory() {
  // The folder is secured before anything in it is deleted. A folder that cannot be listed fails
  // the whole store, whereas a single old copy that cannot be removed does not.
  auto directory = agent_attachment_directory();
  if (!directory) return directory;
  if (auto cleaned = cleanup_agent_clipboard_images_in(*directory); !cleaned) {
    return std::unexpected(cleaned.error());
  }
  return directory;
}

// The name must already have passed is_accepted_file_type, because its extension is used here
// without a test for absence. "Photo.JPG" is lowered to "jpg", stored as image/jpeg and returned
// with its bytes; "notes.md" takes the general store and returns only its path.
std::expected<AgentDroppedAttachment, std::string> store_dropped(std::string name,
                                                                 AttachmentBytes bytes) {
  const auto extension = support::ascii::to_lower(*extension_of(name));
  if (const auto mime_type = image_type_of_extension(extension)) {
    auto stored = save_agent_clipboard_image(bytes, *mime_type);
    if (!stored) return std::unexpected(std::move(stored.error()));
    // The bytes are moved into the result only after the store has read them; moving them earlier
    // would leave it nothing to write.
    return AgentDroppedAttachment{"image", std::move(name), std::move(*stored), std::move(bytes),
                                  std::string(*mime_type)};
  }
  auto stored = save_agent_file_attachment(name, bytes, "");
  if (!stored) return std::unexpected(std::move(stored.error()));
  return AgentDroppedAttachment{"file", std::move(name), std::move(*stored), std::nullopt,
                                std::nullopt};
}

}  // namespace

void to_json(Json& json, const AgentClipboardAttachment& attachment) {
  json = Json::object();
  json["path"] = attachment.path;
  json["bytes"] = attachment.bytes;
  json["mimeType"] = attachment.mime_type;
}

void to_json(Json& json, const AgentDroppedAttachment& attachment) {
  json = Json::object();
  json["kind"] = attachment.kind;
  json["name"] = attachment.name;
  json["path"] = attachment.path;
  // Both optional keys are written even when they have no value, so a reader finds null rather
  // than a missing key.
  json["bytes"] = attachment.bytes ? Json(*attachment.bytes) : Json(nullptr);
  json["mimeType"] = attachment.mime_type ? Json(*attachment.mime_type) : Json(nullptr);
}

// The yardstick is the owner of the home directory, not the user ID of the process. A home path
// that is a link is followed to its target, while the owner being judged comes from the caller's
// own inspection. The label goes only into the error text.
std::expected<void, std::string> verify_attachment_owner(uid_t owner, std::string_view label) {
  const auto home = support::home_directory();
  if (!home) return std::unexpected(std::string("Could not identify the agent attachment directory owner"));
  struct stat info {};
  if (::stat(home->c_str(), &info) != 0) {
    return std::unexpected(error_with("Could not inspect the home directory owner: ", errno));
  }
  if (info.st_uid != owner) {
    return std::unexpected("Agent attachment " + std::string(label) + " belongs to another user");
  }
  return {};
}

std::expected<fs::path, std::string> agent_attachment_directory() {
  const auto cache = support::cache_directory();
  if (!cache) return std::unexpected(std::string("Could not locate the private application cache directory"));
  auto directory = *cache / "agent-attachments";
  struct stat info {};
  // The entry itself is examined, so a link standing here is refused even if it leads to a
  // directory. When it cannot be examined, creation is attempted and reports any lasting problem.
  if (::lstat(directory.c_str(), &info) != 0) {
    if (auto created = support::files::create_directories(directory); !created) {
      return std::unexpected("Could not create agent attachment directory: " + created.error());
    }
  } else if (!S_ISDIR(info.st_mode)) {
    return std::unexpected(std::string(kNotPrivateDirectory));
  }
  // This runs on every call, for a new folder and an existing one alike, so a mode loosened in
  // between is set back to 0700 before the folder is used.
  if (auto secured = secure_private_directory(directory); !secured) {
    return std::unexpected(std::move(secured.error()));
  }
  return directory;
}

// Deletes by age and file type alone, whatever the name, and returns how many files went. Failure
// to open the folder is an error, but a failure partway through the listing just ends the work
// with the count so far.
std::expected<std::uint64_t, std::string> cleanup_agent_clipboard_images_in(const fs::path& directory) {
  const auto now = std::chrono::system_clock::now();
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  if (error) {
    return std::unexpected(error_with("Could not read image attachment directory: ", error.value()));
  }
  std::uint64_t removed = 0;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (error) break;
    std::error_code type_error;
    // Links and subfolders are passed over. The status is taken without following links, so an old
    // link is not judged by its target.
    if (!fs::is_regular_file(entries->symlink_status(type_error)) || type_error) continue;
    struct stat info {};
    if (::lstat(entries->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const auto modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    // A modification time in the future, as after the clock was set back, keeps the file.
    if (modified > now) continue;
    // The age is cut to whole seconds: at 86399.9 seconds it counts as 86399 and the file stays,
    // at 86400 it goes.
    if (std::chrono::duration_cast<std::chrono::seconds>(now - modified) < kCopyLifetime) continue;
    // A file that cannot be removed is merely left out of the count and comes up again at the next
    // cleanup.
    if (::unlink(entries->path().c_str()) == 0) ++removed;
  }
  return removed;
}

// Size and type are refused before the folder is created or cleaned. The type is taken from the
// caller's word and decides the extension; the bytes are not compared with it.
std::expected<std::string, std::string> save_agent_clipboard_image(std::span<const std::uint8_t> bytes,
                                                                   std::string_view mime_type) {
  if (!in_size_limit(bytes.size())) {
    return std::unexpected(std::string("Clipboard image must be between 1 byte and 10 MB"));
  }
  const auto type = std::find_if(kImageTypes.begin(), kImageTypes.end(),
                                 [&](const ImageType& image) { return image.mime_type == mime_type; });
  if (type == kImageTypes.end()) return std::unexpected(std::string("Unsupported clipboard image type"));
  const auto directory = cleaned_attachment_directory();
  if (!directory) return std::unexpected(directory.error());
  const auto stamp = nanoseconds_since_epoch("image");
  if (!stamp) return std::unexpected(stamp.error());
  // With stamp 5 and process 42 a PNG becomes "agent-image-5-42.png". Should two calls arrive at
  // the same name, the later one fails in write_copy and overwrites nothing.
  const auto name = "agent-image-" + std::to_string(*stamp) + "-" + std::to_string(::getpid()) +
                    "." + std::string(type->extension);
  return write_copy(*directory / name, bytes,
                    {"Could not create image attachment: ", "Could not save image attachment: "});
}

std::expected<std::string, std::string> save_agent_file_attachment(std::string_view file_name,
                                                                   std::span<const std::uint8_t> bytes,
                                                                   std::string_view /*mime_type*/) {
  if (!in_size_limit(bytes.size())) return std::unexpected(std::string(kFileSizeRefused));
  // Only a bare file name is accepted. A slash is refused outright here, although safe_file_name
  // would replace it later.
  if (file_name.empty() || file_name == "." || file_name == ".." ||
      file_name.find('/') != std::string_view::npos) {
    return std::unexpected(std::string("Attached file name is invalid"));
  }
  if (!is_accepted_file_type(file_name)) return std::unexpected(std::string(kTypeRefused));
  const auto directory = cleaned_attachment_directory();
  if (!directory) return std::unexpected(directory.error());
  const auto stamp = nanoseconds_since_epoch("file");
  if (!stamp) return std::unexpected(stamp.error());
  // The stamp and process ID come before the cleaned name, so equal names attached at different
  // moments stay apart: "my notes.md" may become "agent-file-5-42-my_notes.md".
  const auto name = "agent-file-" + std::to_string(*stamp) + "-" + std::to_string(::getpid()) + "-" +
                    safe_file_name(file_name);
  return write_copy(*directory / name, bytes,
                    {"Could not create file attachment: ", "Could not save file attachment: "});
}

std::expected<AgentDroppedAttachment, std::string> save_agent_dropped_attachment(std::string_view path) {
  // A NUL would cut the path short where it becomes a C string.
  if (!path.starts_with('/') || path.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string("Dropped file path is invalid"));
  }
  const std::string requested(path);
  // Links are resolved first, so the type check and the reported name belong to the target: a link
  // "a.txt" to "b.bin" is refused for "bin". The buffer comes from malloc, hence the free deleter.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(requested.c_str(), nullptr),
                                                            &std::free);
  if (!resolved) return std::unexpected(error_with("Could not access dropped file: ", errno));
  const fs::path file(resolved.get());

  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) {
    return std::unexpected(error_with("Could not inspect dropped file: ", errno));
  }
  // This precedes the opening, so directories, pipes and devices are turned away without being
  // read.
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("Only regular files can be attached"));
  if (!in_size_limit(static_cast<std::size_t>(info.st_size))) {
    return std::unexpected(std::string(kFileSizeRefused));
  }
  std::string name = file.filename().native();
  if (name.empty() || !support::utf8::is_valid(name)) {
    return std::unexpected(std::string("Dropped file name is invalid"));
  }
  if (!is_accepted_file_type(name)) return std::unexpected(std::string(kTypeRefused));

  // Read no more than one byte past the limit: a file that grew since it was
  // inspected is then refused by the store's own size check.
  UniqueFd input(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!input) return std::unexpected(error_with("Could not read dropped file: ", errno));
  auto bytes = read_capped(input.get(), kMaxAttachmentBytes + 1);
  if (!bytes) return std::unexpected(error_with("Could not read dropped file: ", bytes.error()));
  return store_dropped(std::move(name), std::move(*bytes));
}

std::expected<std::vector<AgentDroppedAttachment>, std::string> save_agent_dropped_attachments(
    const std::vector<std::string>& paths) {
  // The number is checked before any file is touched: 20 paths are accepted, 21 are refused as a
  // whole.
  if (paths.empty() || paths.size() > kMaxDroppedFiles) {
    return std::unexpected(std::string("Drop between 1 and 20 files at a time"));
  }
  std::vector<AgentDroppedAttachment> stored;
  stored.reserve(paths.size());
  for (const auto& path : paths) {
    auto attachment = save_agent_dropped_attachment(path);
    // The first failure ends the batch and its error is the only result. If the third of five
    // paths fails, the last two are not tried and the two copies already made stay in the folder
    // until they are a day old.
    if (!attachment) return std::unexpected(std::move(attachment.error()));
    stored.push_back(std::move(*attachment));
  }
  return stored;
}

std::expected<AgentClipboardAttachment, std::string> read_agent_clipboard_image(std::string_view path) {
  const auto directory = agent_attachment_directory();
  if (!directory) return std::unexpected(directory.error());
  const fs::path requested{std::string(path)};
  const auto parent = requested.parent_path();
  // The parent must be the folder itself, so a file in a subfolder is refused as well.
  if (!support::same_components(parent, *directory)) {
    // Image copies of earlier versions lie in the temporary directory.
    std::error_code error;
    const auto legacy = fs::temp_directory_path(error) / "quorvanta-agent-images";
    // The order matters: the lookup error is tested before the path built from it is used, and
    // securing, which changes a directory's mode, happens only once the parent is known to match.
    if (error || !support::same_components(parent, legacy) || !secure_private_directory(legacy)) {
      return std::unexpected(std::string("Image attachment path is outside the private attachment directory"));
    }
  }

  struct stat inspected {};
  if (::lstat(requested.c_str(), &inspected) != 0) {
    return std::unexpected(error_with("Could not inspect image attachment: ", errno));
  }
  // The inspection does not follow links, so a link fails here even when its target is a regular
  // file.
  if (!S_ISREG(inspected.st_mode)) return std::unexpected(std::string(kNotPrivateFile));
  if (auto owned = verify_attachment_owner(inspected.st_uid, "file"); !owned) {
    return std::unexpected(std::move(owned.error()));
  }
  const std::string file_name = requested.filename().native();
  const auto extension = extension_of(file_name);
  // The comparison is case-sensitive: "x.PNG" is refused, which suits the lower-case extensions
  // the image store writes. Copies of other file types end here too.
  const auto mime_type = extension ? image_type_of_extension(*extension) : std::nullopt;
  if (!mime_type) return std::unexpected(std::string("Unsupported image attachment type"));

  // The file read is the one inspected: a link or another file put in its
  // place meanwhile is refused.
  UniqueFd input(::open(requested.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!input) {
    if (errno == ELOOP) return std::unexpected(std::string(kNotPrivateFile));
    return std::unexpected(error_with("Could not read image attachment: ", errno));
  }
  struct stat opened {};
  if (::fstat(input.get(), &opened) != 0) {
    return std::unexpected(error_with("Could not read image attachment: ", errno));
  }
  // Device and inode number together identify a file, so a differing pair means the path led
  // elsewhere between the two inspections.
  if (!S_ISREG(opened.st_mode) || opened.st_dev != inspected.st_dev ||
      opened.st_ino != inspected.st_ino) {
    return std::unexpected(std::string(kNotPrivateFile));
  }
  // The owner can change while the inode stays the same, so it is checked again on the open file.
  if (auto owned = verify_attachment_owner(opened.st_uid, "file"); !owned) {
    return std::unexpected(std::move(owned.error()));
  }
  auto bytes = read_capped(input.get(), kMaxAttachmentBytes + 1);
  if (!bytes) return std::unexpected(error_with("Could not read image attachment: ", bytes.error()));
  // The size is judged by what was actually read, so an empty file and one that reached the extra
  // byte are both refused.
  if (!in_size_limit(bytes->size())) {
    return std::unexpected(std::string("Image attachment is missing or exceeds the 10 MB limit"));
  }
  return AgentClipboardAttachment{std::string(path), std::move(*bytes), std::string(*mime_type)};
}

}  // namespace quorvanta::commands
