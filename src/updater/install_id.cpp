#include "updater/install_id.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include <openssl/rand.h>

#include "support/files.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::updater {
namespace {

constexpr std::size_t kIdBytes = 16;

bool is_install_id(std::string_view text) {
  return text.size() == kIdBytes * 2 && std::ranges::all_of(text, [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::expected<std::string, std::string> random_hex(std::size_t bytes) {
  std::string raw(bytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) {
    return std::unexpected(std::string("no random bytes are available"));
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char byte : raw) {
    text += kDigits[(static_cast<unsigned char>(byte) >> 4) & 0xf];
    text += kDigits[static_cast<unsigned char>(byte) & 0xf];
  }
  return text;
}

std::optional<std::string> read_id(const std::filesystem::path& path) {
  auto text = support::files::read_all(path);
  if (!text || !is_install_id(*text)) return std::nullopt;
  return *text;
}

// Writes the id to a private temporary sibling; the caller links or renames it in.
std::expected<std::filesystem::path, std::string> write_private(const std::filesystem::path& directory,
                                                                const std::string& id) {
  auto suffix = random_hex(6);
  if (!suffix) return std::unexpected(suffix.error());
  auto temporary = directory / (std::string(kInstallIdFileName) + "." + *suffix + ".tmp");
  support::UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected(support::system_error_text(errno));
  auto written = support::files::write_descriptor(fd.get(), id);
  if (!written || ::fsync(fd.get()) != 0) {
    const int error = written ? errno : written.error();
    ::unlink(temporary.c_str());
    return std::unexpected(support::system_error_text(error));
  }
  return temporary;
}

}  // namespace

std::expected<std::string, std::string> install_id(const std::filesystem::path& configuration_directory) {
  const auto path = configuration_directory / kInstallIdFileName;
  if (auto existing = read_id(path)) return *existing;

  auto fail = [&path](const std::string& problem) {
    return std::unexpected("could not create the install id " + path.string() + ": " + problem);
  };
  if (auto made = support::files::create_private_directories(configuration_directory); !made) {
    return fail(made.error());
  }
  auto id = random_hex(kIdBytes);
  if (!id) return fail(id.error());
  auto temporary = write_private(configuration_directory, *id);
  if (!temporary) return fail(temporary.error());

  // A link never replaces a file, so a process that created the id first wins.
  std::string answer = *id;
  if (::link(temporary->c_str(), path.c_str()) != 0) {
    const int error = errno;
    if (error != EEXIST) {
      ::unlink(temporary->c_str());
      return fail(support::system_error_text(error));
    }
    if (auto existing = read_id(path)) {
      answer = *existing;
    } else if (::rename(temporary->c_str(), path.c_str()) != 0) {
      // The file there holds no id: replace it.
      const int rename_error = errno;
      ::unlink(temporary->c_str());
      return fail(support::system_error_text(rename_error));
    } else {
      return answer;
    }
  }
  ::unlink(temporary->c_str());
  return answer;
}

}  // namespace quorvanta::updater
