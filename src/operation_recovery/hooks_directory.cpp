#include "operation_recovery/hooks_directory.hpp"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvanta::operation_recovery {

std::expected<TemporaryHooksDirectory, std::string> TemporaryHooksDirectory::create() {
  std::error_code error;
  const auto parent = std::filesystem::temp_directory_path(error);
  if (error) return std::unexpected(error.message());
  // mkdtemp makes a new directory with a unique name, readable only by us.
  std::string pattern = (parent / "quorvanta-hooks-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::strerror(errno));
  return TemporaryHooksDirectory(std::filesystem::path(pattern));
}

TemporaryHooksDirectory::TemporaryHooksDirectory(TemporaryHooksDirectory&& other) noexcept
    : path_(std::move(other.path_)) {
  other.path_.clear();
}

TemporaryHooksDirectory::~TemporaryHooksDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace quorvanta::operation_recovery
