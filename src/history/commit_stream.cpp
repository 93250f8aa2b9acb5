/*
 * Runs `git log` as a child process and hands out its commits in slices. read() checks the offset,
 * fill() polls both pipes until enough records are kept, take_records() cuts the raw output into
 * records, and finish() collects the exit status once the output ends. The kept records and
 * first_kept_ together define which offsets can be served, so records leave only from the front
 * and first_kept_ moves with them.
 */
#include "history/commit_stream.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "git_command/automatic_settings.hpp"
#include "git_command/bounded_read.hpp"
#include "git_command/output_format.hpp"
#include "git_command/git_command.hpp"
#include "history/commit_parsing.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history {
namespace {

using repository::RepositoryError;

constexpr std::size_t kReadChunk = 1u << 16;

// Appends what one read of `fd` gives; false at the end of the stream.
std::expected<bool, std::string> read_some(int fd, std::string& into) {
  char buffer[kReadChunk];
  for (;;) {
    const auto count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      into.append(buffer, static_cast<std::size_t>(count));
      return true;
    }
    if (count == 0) return false;
    if (errno != EINTR) return std::unexpected(support::system_error_text(errno));
  }
}

}  // namespace

CommitStream::CommitStream(StartKey, support::ChildProcess child, std::uint64_t start,
                           std::filesystem::path repository)
    : child_(std::move(child)),
      repository_(std::move(repository)),
      first_kept_(start) {
  stdout_ = child_.take_stdout();
  stderr_ = child_.take_stderr();
}

CommitStream::~CommitStream() = default;

std::expected<std::unique_ptr<CommitStream>, RepositoryError> CommitStream::start(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    std::uint64_t start) {
  auto git = git_command::command();
  if (!git) return std::unexpected(std::move(git.error()));
  if (auto applied = git_command::settings_for_origin(*git, repository, "log"); !applied) {
    return std::unexpected(std::move(applied.error()));
  }
  // The walk leads its own group, on a user's action too, so a stop ends it
  // with its children. Between pages it waits for this reader to take more
  // of its output, which its no-progress rule counts as no stall of its own.
  git->own_process_group = true;
  git_command::apply_output_format(*git, std::vector<std::string>{"log"});
  git->arg("-C").arg(repository.native());
  // These options override the user's own log settings, which could otherwise add signature text
  // or change the encoding of the output that is parsed here.
  git->arg("log").arg("--date-order").arg("--no-show-signature").arg("--encoding=UTF-8");
  git->arg("--format=" + std::string(kLogFormat));
  // The skipped commits come before the first record, which therefore stands at raw offset
  // `start`, the value first_kept_ begins with.
  if (start > 0) git->arg("--skip=" + std::to_string(start));
  for (const auto& root : roots) {
    // The names go in before the "--", where one that looks like an option would be taken as one.
    if (auto refusal = support::revision_text::option_like_revision(root.full_name)) {
      return std::unexpected(RepositoryError::refused(std::move(*refusal)));
    }
    git->arg(root.full_name);
  }
  // Revisions end here, so a file named like one cannot make them ambiguous.
  git->arg("--");
  auto child = support::ChildProcess::spawn(*git);
  if (!child) return std::unexpected(RepositoryError::git_unavailable(child.error()));
  return std::make_unique<CommitStream>(StartKey{}, std::move(*child), start, repository);
}

// Output arrives in chunks that can end anywhere, so the NULs counted and the bytes scanned carry
// over to the next call. If the first chunk holds 10 NULs, 7 complete a record and pending_fields_
// stays at 3; the next 4 complete the second record.
void CommitStream::take_records() {
  std::size_t record_start = 0;
  for (auto position = pending_.find('\0', pending_scanned_); position != std::string::npos;
       position = pending_.find('\0', position + 1)) {
    if (++pending_fields_ < kFieldsPerCommit) continue;
    // The closing NUL stays with its record, so kept records can be joined and given to
    // parse_commits as they are.
    kept_.emplace_back(pending_, record_start, position + 1 - record_start);
    kept_bytes_ += kept_.back().size();
    record_start = position + 1;
    pending_fields_ = 0;
  }
  pending_.erase(0, record_start);
  pending_scanned_ = pending_.size();
}

std::expected<void, RepositoryError> CommitStream::finish() {
  // Set before anything can fail, so that fill() does not poll the closed stdout again.
  ended_ = true;
  stdout_.reset();
  // Standard error is read to its end before the wait, or Git could block on a full pipe while
  // this waits for its exit.
  while (stderr_) {
    auto more = read_some(stderr_.get(), errors_);
    if (!more) return std::unexpected(RepositoryError::git_unavailable(more.error()));
    if (!*more) stderr_.reset();
  }
  auto status = child_.wait();
  if (!status) return std::unexpected(RepositoryError::git_unavailable(status.error()));
  // Asked before the exit status is judged, so a stopped walk is reported as stuck and not as an
  // ordinary Git failure.
  if (child_.stuck()) return std::unexpected(stuck());
  support::ProcessOutput output;
  output.status = *status;
  output.stderr_bytes = std::move(errors_);
  if (auto checked = ensure_git_success(output); !checked) return std::unexpected(checked.error());
  // After the last whole record only whitespace may be left, such as Git's closing line feed;
  // anything else is part of a record that broke off.
  if (!is_ascii_whitespace_only(pending_)) {
    return std::unexpected(RepositoryError::git_failed("unexpected commit history output"));
  }
  return {};
}

RepositoryError CommitStream::stuck() {
  ended_ = true;
  failure_ = git_command::stuck_run(repository_, "log", child_.waited_on());
  return *failure_;
}

std::expected<void, RepositoryError> CommitStream::fill(std::uint64_t offset,
                                                        std::uint64_t wanted) {
  if (failure_) return std::unexpected(*failure_);
  // The subtraction is unsigned and relies on read() having checked serves(offset). With 120
  // records reached, offset 100 and 50 wanted, 20 is less than 50 and reading goes on.
  while (!ended_ && reached_offset() - offset < wanted) {
    pollfd watched[2] = {{stdout_.get(), POLLIN, 0}, {stderr_.get(), POLLIN, 0}};
    const nfds_t count = stderr_ ? 2 : 1;
    const int ready = ::poll(watched, count, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(RepositoryError::git_unavailable(support::system_error_text(errno)));
    }
    // Any event counts, not just POLLIN, so a hang-up is also read through to the end. Emptying
    // this pipe keeps Git from blocking on it while its stdout is awaited.
    if (count == 2 && watched[1].revents != 0) {
      auto more = read_some(stderr_.get(), errors_);
      if (!more) return std::unexpected(RepositoryError::git_unavailable(more.error()));
      if (!*more) stderr_.reset();
    }
    if (watched[0].revents != 0) {
      auto more = read_some(stdout_.get(), pending_);
      if (!more) return std::unexpected(RepositoryError::git_unavailable(more.error()));
      if (*more) {
        take_records();
      } else {
        auto finished = finish();
        // The walk counts as ended by now, so without the stored failure a later read would look
        // like a normal end.
        if (!finished) failure_ = finished.error();
        return finished;
      }
    }
  }
  return {};
}

std::expected<std::vector<CommitSummary>, RepositoryError> CommitStream::read(
    std::uint64_t offset, std::uint64_t count, const ReferenceLabelMap& labels) {
  if (!serves(offset)) {
    return std::unexpected(RepositoryError::refused("history walk cannot continue there"));
  }
  if (auto filled = fill(offset, count); !filled) return std::unexpected(filled.error());
  const auto begin = static_cast<std::size_t>(offset - first_kept_);
  // With first_kept_ at 500 and 120 records kept, a read of 50 from offset 600 takes indexes 100
  // to 119, the last 20 commits of the walk.
  const auto end = static_cast<std::size_t>(std::min<std::uint64_t>(offset - first_kept_ + count,
                                                                     kept_.size()));
  std::string records;
  for (auto index = begin; index < end; ++index) records += kept_[index];
  auto commits = parse_commits(records, labels);
  // Over the limit, everything before this read is dropped, not just the excess, and a later read
  // from further back is refused.
  if (kept_bytes_ > kKeptBytesLimit) release_before(offset);
  return commits;
}

void CommitStream::release_before(std::uint64_t offset) {
  // An offset beyond the point reached only empties the deque; first_kept_ stops there, so unread
  // records are not counted as released.
  while (first_kept_ < offset && !kept_.empty()) {
    kept_bytes_ -= kept_.front().size();
    kept_.pop_front();
    ++first_kept_;
  }
}

}  // namespace quorvanta::history
