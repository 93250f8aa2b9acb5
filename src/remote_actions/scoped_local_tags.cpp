// The local tags a recent-tag push considers, with their creation times.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "git_command/git_command.hpp"
#include "remote_actions/output_fields.hpp"
#include "remote_actions/tag_push.hpp"
#include "support/decimal.hpp"
#include "support/utf8.hpp"

namespace quorvanta::remote_actions {
namespace {

// The loose reference file's modification time; none when it has none (a
// tag kept only in the packed references) or it lies before the epoch.
std::optional<std::uint64_t> reference_file_time(const std::filesystem::path& common_directory,
                                                 std::string_view name) {
  // A tag name with slashes leads into subdirectories: `release/1.0` is looked up as
  // `refs/tags/release/1.0`.
  const auto file = common_directory / "refs" / "tags" / std::string(name);
  struct stat status {};
  // A negative time must be dropped before the cast below, which would turn it into a huge
  // unsigned value and make the tag look new.
  if (::stat(file.c_str(), &status) != 0 || status.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(status.st_mtim.tv_sec);
}

// The earliest creation time, in seconds since the epoch, that still counts as recent. The
// subtraction is unsigned, so it is guarded: with a window of 100, a clock at 250 gives 150, and a
// clock at 40 gives 0 instead of wrapping around.
std::uint64_t recent_cutoff() {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  if (now <= 0) return 0;
  const auto seconds = static_cast<std::uint64_t>(now);
  return seconds > kRecentTagWindowSeconds ? seconds - kRecentTagWindowSeconds : 0;
}

}  // namespace

// Reads one line of name, object id and date separated by tabs. A missing name or object id drops
// the line; a missing or unreadable date does not, since the reference file may still supply a
// time. For `v1`, `abc`, `100` and a file time of 250, the answer is `v1` with 250.
std::optional<LocalTagCandidate> local_tag_candidates(std::string_view line,
                                                      const std::filesystem::path& common_directory) {
  const auto first_tab = line.find('\t');
  if (first_tab == std::string_view::npos) return std::nullopt;
  const auto name = line.substr(0, first_tab);
  auto rest = line.substr(first_tab + 1);
  const auto second_tab = rest.find('\t');
  // Without a second tab the length is `npos`, so the object id takes the rest of the line and the
  // date stays empty.
  const auto object = rest.substr(0, second_tab);
  if (name.empty() || object.empty()) return std::nullopt;
  std::string_view date;
  if (second_tab != std::string_view::npos) {
    rest.remove_prefix(second_tab + 1);
    date = rest.substr(0, rest.find('\t'));
  }

  std::optional<std::uint64_t> created;
  if (auto parsed = support::decimal::parse_unsigned(date)) created = *parsed;
  if (const auto file = reference_file_time(common_directory, name)) {
    // The later time wins, because a lightweight tag set today on an old commit carries that
    // commit's date, while its reference file is new.
    created = created ? std::max(*created, *file) : *file;
  }
  return LocalTagCandidate{std::string(name), created};
}

// Linked worktrees share their tags through the common directory, so the reference files are
// looked up there and not in the worktree's own Git directory.
Result<std::vector<LocalTagCandidate>> scoped_local_tags(const std::filesystem::path& repository) {
  auto common = git_command::run_stdout(repository, {"rev-parse", "--git-common-dir"});
  if (!common) return std::unexpected(std::move(common.error()));
  std::filesystem::path common_directory(std::string(support::utf8::trim(*common)));
  // Git may answer a relative path such as `.git`, which has to be resolved against the
  // repository, not against this process's working directory.
  if (common_directory.is_relative()) common_directory = repository / common_directory;

  auto listing = git_command::run_stdout(
      repository,
      {"for-each-ref", "--format=%(refname:strip=2)%09%(objectname)%09%(creatordate:unix)",
       "refs/tags"});
  if (!listing) return std::unexpected(std::move(listing.error()));

  const auto cutoff = recent_cutoff();
  std::vector<LocalTagCandidate> recent;
  for (const auto line : output_lines(*listing)) {
    auto candidate = local_tag_candidates(line, common_directory);
    // A tag with no known time is left out, and one created exactly at the cutoff is kept.
    if (candidate && candidate->created && *candidate->created >= cutoff) {
      recent.push_back(std::move(*candidate));
    }
  }
  return recent;
}

}  // namespace quorvanta::remote_actions
