#pragma once
// File contents at a revision through libgit2, for previews: the first bytes
// of a file at a commit, at HEAD or in the index. A read the library cannot
// answer exactly as the command line would is refused with a GitFailed error
// naming the reason, and the caller reads through the command line instead.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "read_only_git/library.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::read_only_blobs {

using repository::RepositoryError;

// Where a preview reads the file.
struct PreviewRevision {
  enum class Kind { Commit, Head, Index };
  Kind kind;
  std::string commit_id;  // Commit only: 40 hexadecimal digits

  static PreviewRevision commit(std::string id) { return {Kind::Commit, std::move(id)}; }
  static PreviewRevision head() { return {Kind::Head, {}}; }
  static PreviewRevision index() { return {Kind::Index, {}}; }
};

// The file's first bytes, none when it does not exist at the revision, or the refusal.
using PreviewResult = std::expected<std::optional<std::string>, RepositoryError>;

// One open repository handle, owned by one read on one thread.
class Reader {
 public:
  // Refuses (as GitFailed) when the environment or the repository needs the
  // command line: a custom Git, Git variables, another object format,
  // worktree-specific configuration or replacement objects.
  static std::expected<Reader, RepositoryError> open(const std::filesystem::path& repository);

  // At most `limit` bytes of the file at `path` (relative to the repository,
  // "/"-separated; "\" too when `backslash_separators`).
  PreviewResult preview(const PreviewRevision& revision, std::string_view path,
                        bool backslash_separators, std::size_t limit) const;

 private:
  explicit Reader(read_only_git::library::Repository repository)
      : repository_(std::move(repository)) {}

  read_only_git::library::Repository repository_;
};

// GitFailed carrying a refusal's text, or the library's last error message.
RepositoryError error(std::string text);
RepositoryError error(int library_code);

namespace detail {
// The blob_read_backend diagnostics line of one read; a declined read names
// its reason.
void log_read(std::chrono::steady_clock::duration elapsed, const RepositoryError* declined);
}  // namespace detail

// Opens a reader on the repository and runs the operation with it. Answers
// the operation's result, or the refusal of the open; an error means the
// caller reads through the command line. The reader is dropped at the end.
template <typename Operation>
requires std::is_invocable_v<Operation&, Reader&>
auto read_preview(const std::filesystem::path& repository, Operation&& operation)
    -> std::invoke_result_t<Operation&, Reader&> {
  using Result = std::invoke_result_t<Operation&, Reader&>;
  const auto started = std::chrono::steady_clock::now();
  Result result = [&]() -> Result {
    auto reader = Reader::open(repository);
    if (!reader) return Result(std::unexpect, std::move(reader.error()));
    return std::invoke(operation, *reader);
  }();
  detail::log_read(std::chrono::steady_clock::now() - started,
                   result.has_value() ? nullptr : &result.error());
  return result;
}

}  // namespace quorvanta::read_only_blobs
