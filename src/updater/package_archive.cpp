#include "updater/package_archive.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <vector>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::updater {
namespace {

constexpr std::size_t kBlock = 512;
using Block = std::array<unsigned char, kBlock>;

std::string refused(const std::string& why) { return "the update package is refused: " + why; }

struct GzCloser {
  void operator()(gzFile file) const { gzclose(file); }
};

class GzipReader {
 public:
  static std::expected<GzipReader, std::string> open(const std::filesystem::path& path) {
    support::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return std::unexpected(support::system_error_text(errno));
    gzFile file = gzdopen(fd.get(), "rb");
    if (file == nullptr) return std::unexpected(std::string("it cannot be opened"));
    fd.release();
    return GzipReader(file);
  }

  // Reads exactly `size` bytes; an error when the archive ends early or is corrupt.
  std::expected<void, std::string> read(unsigned char* into, std::size_t size) {
    while (size > 0) {
      const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 20));
      const int count = gzread(file_.get(), into, chunk);
      if (count < 0) {
        int code = 0;
        const char* message = gzerror(file_.get(), &code);
        return std::unexpected(std::string("it is not a readable gzip archive (") + message + ")");
      }
      if (count == 0) return std::unexpected(std::string("it ends in the middle of an entry"));
      // zlib passes data that is not gzip through as it is; a package must be compressed.
      if (gzdirect(file_.get()) == 1) return std::unexpected(std::string("it is not a gzip archive"));
      into += count;
      size -= static_cast<std::size_t>(count);
    }
    return {};
  }

 private:
  explicit GzipReader(gzFile file) : file_(file) {}
  std::unique_ptr<gzFile_s, GzCloser> file_;
};

bool all_zero(const Block& block) {
  for (const unsigned char byte : block) {
    if (byte != 0) return false;
  }
  return true;
}

std::string field_text(const Block& block, std::size_t offset, std::size_t length) {
  std::size_t end = offset;
  while (end < offset + length && block[end] != 0) ++end;
  return std::string(reinterpret_cast<const char*>(block.data() + offset), end - offset);
}

std::optional<std::uint64_t> octal_field(const Block& block, std::size_t offset, std::size_t length) {
  std::uint64_t value = 0;
  std::size_t index = offset;
  const std::size_t end = offset + length;
  while (index < end && block[index] == ' ') ++index;
  bool digits = false;
  for (; index < end && block[index] >= '0' && block[index] <= '7'; ++index) {
    if (value > (std::uint64_t{1} << 60)) return std::nullopt;
    value = value * 8 + (block[index] - '0');
    digits = true;
  }
  for (; index < end; ++index) {
    if (block[index] != ' ' && block[index] != 0) return std::nullopt;
  }
  if (!digits) return std::nullopt;
  return value;
}

bool checksum_matches(const Block& block) {
  auto recorded = octal_field(block, 148, 8);
  if (!recorded) return false;
  std::uint64_t sum = 0;
  for (std::size_t index = 0; index < kBlock; ++index) {
    sum += (index >= 148 && index < 156) ? ' ' : block[index];
  }
  return sum == *recorded;
}

// The entry's path components, or an error for a name that could leave the directory.
std::expected<std::vector<std::string>, std::string> safe_components(const std::string& name) {
  if (name.empty()) return std::unexpected(refused("an entry has no name"));
  if (name.front() == '/') return std::unexpected(refused("it holds an absolute path: " + name));
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto slash = name.find('/', start);
    const auto component = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (component == "..") return std::unexpected(refused("it holds a path that leaves its directory: " + name));
    if (!component.empty() && component != ".") components.push_back(component);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return components;
}

std::filesystem::path joined(const std::filesystem::path& root, const std::vector<std::string>& components) {
  std::filesystem::path path = root;
  for (const auto& component : components) path /= component;
  return path;
}

std::expected<void, std::string> make_directory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return {};
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
  return std::unexpected(support::system_error_text(error));
}

std::expected<void, std::string> make_parents(const std::filesystem::path& root,
                                              const std::vector<std::string>& components) {
  std::filesystem::path path = root;
  for (std::size_t index = 0; index + 1 < components.size(); ++index) {
    path /= components[index];
    if (auto made = make_directory(path); !made) return made;
  }
  return {};
}

}  // namespace

std::expected<void, std::string> unpack_package(const std::filesystem::path& package,
                                                const std::filesystem::path& destination,
                                                const UnpackLimits& limits,
                                                const UnpackProgress& progress) {
  auto reader = GzipReader::open(package);
  if (!reader) return std::unexpected(refused(reader.error()));

  std::uint64_t total = 0;
  std::uint64_t entries = 0;
  std::vector<unsigned char> buffer(1 << 20);
  for (;;) {
    Block header{};
    if (auto read = reader->read(header.data(), kBlock); !read) return std::unexpected(refused(read.error()));
    if (all_zero(header)) return {};
    if (!checksum_matches(header)) return std::unexpected(refused("it is not a tar archive"));
    if (++entries > limits.max_entries) {
      return std::unexpected(refused("it holds more than " + std::to_string(limits.max_entries) + " entries"));
    }

    std::string name = field_text(header, 0, 100);
    const std::string prefix = field_text(header, 345, 155);
    // Only POSIX ustar ("ustar" and a NUL) keeps a name prefix there; the old
    // GNU form ("ustar" and a space) keeps times in the same bytes.
    if (field_text(header, 257, 6) == "ustar" && header[262] == 0 && !prefix.empty()) name = prefix + "/" + name;
    const char type = static_cast<char>(header[156]);
    auto size = octal_field(header, 124, 12);
    if (!size) return std::unexpected(refused("the size of " + name + " is unreadable"));

    auto components = safe_components(name);
    if (!components) return std::unexpected(components.error());
    if (type == '1' || type == '2') return std::unexpected(refused("it holds a link: " + name));
    if (type != '0' && type != '\0' && type != '5') {
      return std::unexpected(refused("it holds an entry of a kind that is not installed: " + name));
    }
    if (type == '5' || components->empty()) {
      if (*size != 0) return std::unexpected(refused("the directory " + name + " has content"));
      if (!components->empty()) {
        if (auto made = make_parents(destination, *components); !made) return std::unexpected(made.error());
        if (auto made = make_directory(joined(destination, *components)); !made) {
          return std::unexpected("could not unpack " + name + ": " + made.error());
        }
      }
      if (progress) progress(name);
      continue;
    }

    total += *size;
    if (total > limits.max_total_bytes) {
      return std::unexpected(refused("its content is larger than " + std::to_string(limits.max_total_bytes) + " bytes"));
    }
    if (auto made = make_parents(destination, *components); !made) {
      return std::unexpected("could not unpack " + name + ": " + made.error());
    }
    auto mode = octal_field(header, 100, 8).value_or(0644);
    const auto path = joined(destination, *components);
    support::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                (mode & 0111) != 0 ? 0755 : 0644));
    if (!fd) {
      if (errno == EEXIST) return std::unexpected(refused("it holds " + name + " twice"));
      return std::unexpected("could not unpack " + name + ": " + support::system_error_text(errno));
    }
    std::uint64_t left = *size;
    while (left > 0) {
      const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
      if (auto read = reader->read(buffer.data(), chunk); !read) return std::unexpected(refused(read.error()));
      const std::string_view piece(reinterpret_cast<const char*>(buffer.data()), chunk);
      if (auto written = support::files::write_descriptor(fd.get(), piece); !written) {
        return std::unexpected("could not unpack " + name + ": " +
                               support::system_error_text(written.error()));
      }
      left -= chunk;
    }
    if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
      return std::unexpected("could not unpack " + name + ": " + support::system_error_text(errno));
    }
    const std::size_t padding = static_cast<std::size_t>((kBlock - *size % kBlock) % kBlock);
    if (padding > 0) {
      if (auto read = reader->read(buffer.data(), padding); !read) return std::unexpected(refused(read.error()));
    }
    if (progress) progress(name);
  }
}

}  // namespace quorvanta::updater
