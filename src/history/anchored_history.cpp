/*
 * Builds the page of history that contains a given commit, with the graph lanes that run into its
 * top row. The target is resolved to an id, its row among the roots is found, the page starts
 * about a third of its size above that row, and the lanes down to the start are replayed. Three
 * paths do this: a kept order, a kept order plus a filter, or fresh walks. The lane state must
 * match exactly the rows above the page, because the page's layout and then the next cursor carry
 * on from it.
 */
#include "history/anchored_history.hpp"

#include <algorithm>
#include <chrono>
#include <future>

#include "git_command/git_command.hpp"
#include "git_command/run_origin.hpp"
#include "history/commit_parsing.hpp"
#include "history/filtered_collection.hpp"
#include "history/following_line_counts.hpp"
#include "history/history_cursor.hpp"
#include "history/history_listing.hpp"
#include "history/order_lanes.hpp"
#include "history/tag_roots.hpp"
#include "history/walk_order.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history {
namespace {

using repository::RepositoryError;

// Decoding is lossy so that odd bytes in Git's output cannot make it fail, and trimming takes off
// the line feed Git prints after a hash.
std::string trimmed_text(std::string_view bytes) {
  return std::string(support::utf8::trim(support::utf8::decode_lossy(bytes)));
}

RepositoryError git_error(const support::ProcessOutput& output) {
  return RepositoryError::git_failed(trimmed_text(output.stderr_bytes));
}

// The one error for a target the roots or the filter leave out. The page query compares against it
// to decide whether to try again with tags, so every such refusal should come from here.
RepositoryError outside_filter() {
  return RepositoryError::refused(std::string(kTargetOutsideFilter));
}

// Author name, e-mail and message of the target, for the filter test.
std::expected<CommitSummary, RepositoryError> target_record(const std::filesystem::path& repository,
                                                            const std::string& target) {
  // The fields end in NUL bytes because a message may itself hold line feeds. The closing "--"
  // makes Git take the target as a revision and not as a path.
  auto output = git_command::output_with_env(
      repository, {"show", "-s", "--no-show-signature", "--encoding=UTF-8",
                   "--format=%an%x00%ae%x00%B%x00", target, "--"}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::unexpected(git_error(*output));
  const std::string_view bytes = output->stdout_bytes;
  const auto first = bytes.find('\0');
  // A missing first NUL passes its npos on to second, so the single check below covers both.
  const auto second = first == std::string_view::npos ? first : bytes.find('\0', first + 1);
  if (second == std::string_view::npos) {
    return std::unexpected(RepositoryError::git_failed("unexpected commit author output"));
  }
  const auto third = bytes.find('\0', second + 1);
  CommitSummary record;
  record.id = target;
  record.short_id = target.substr(0, 7);
  record.author_name = text_field(bytes.substr(0, first));
  record.author_email = without_trailing_line_feeds(text_field(bytes.substr(first + 1, second - first - 1)));
  // A missing third NUL is accepted: the message then runs to the end of the output.
  const auto message = third == std::string_view::npos ? bytes.substr(second + 1)
                                                       : bytes.substr(second + 1, third - second - 1);
  record.body = without_trailing_line_feeds(text_field(message));
  return record;
}

// The lane state above raw offset `start`: from the nearest kept checkpoint
// on, `lay_out(reached, stop)` lays out the rows up to `stop` one checkpoint
// interval at a time, and the state at every whole interval is kept. It
// answers false once the walk has ended.
template <typename LayOut>
std::expected<GraphLayoutState, RepositoryError> replay_from_checkpoint(
    std::uint64_t start, std::optional<CheckpointUse> checkpoints, LayOut lay_out) {
  // Without kept checkpoints the replay begins at row 0 with empty lanes, but still goes one
  // interval at a time, which limits how many rows are handled in a step.
  const auto interval =
      checkpoints ? checkpoints->kept.interval() : LaneCheckpoints::kDefaultInterval;
  LaneCheckpoint reached;
  if (checkpoints) {
    if (auto nearest = checkpoints->kept.nearest(checkpoints->key, start)) reached = std::move(*nearest);
  }
  // A checkpoint exactly at start leaves nothing to lay out.
  while (reached.raw_offset < start) {
    // The next whole interval or start, whichever is nearer. With an interval of 500, a checkpoint
    // at 700 and start 1200, the stops are 1000 and then 1200.
    const auto stop = std::min(start, (reached.raw_offset / interval + 1) * interval);
    std::expected<bool, RepositoryError> more = lay_out(reached, stop);
    if (!more) return std::unexpected(std::move(more.error()));
    // Leaves before raw_offset is moved, so no checkpoint is kept for a stop the walk did not
    // fully reach. The lanes laid out so far are still returned.
    if (!*more) break;
    reached.raw_offset = stop;
    // A stop at start itself is seldom a whole interval; in the example 1000 is kept and 1200 is
    // not.
    if (checkpoints && stop % interval == 0) checkpoints->kept.keep(checkpoints->key, reached);
  }
  return std::move(reached.state);
}

// The lane state above row `start` of a kept order, laid out from the
// order's rows alone; none when a kept state names a commit the order lacks.
std::optional<GraphLayoutState> layout_state_from_order(const WalkOrder& order, std::uint64_t start,
                                                        const ReferenceLabelMap& labels,
                                                        std::optional<CheckpointUse> checkpoints) {
  std::optional<OrderLanes> lanes;
  auto state = replay_from_checkpoint(
      start, checkpoints,
      [&](LaneCheckpoint& reached, std::uint64_t stop) -> std::expected<bool, RepositoryError> {
        // Started on the first step, because only then is the checkpoint to start from known;
        // later steps go on with the same lanes.
        if (!lanes) lanes = OrderLanes::start(order, labels, reached.state, reached.raw_offset);
        // This text goes no further: the failure becomes an empty result below, and
        // rows_from_order then walks the commits instead.
        if (!lanes) return std::unexpected(RepositoryError::git_failed("kept lanes outside the order"));
        lanes->advance_to(stop);
        reached.rows = lanes->row();
        reached.state = lanes->state();
        return true;
      });
  if (!state) return std::nullopt;
  return std::move(*state);
}

// The lane state above raw offset `start`, from the commits of `source`
// that pass the filter.
std::expected<GraphLayoutState, RepositoryError> layout_state_from_source(
    RawCommitSource& source, std::uint64_t start, const CommitFilter& filter,
    std::optional<CheckpointUse> checkpoints) {
  return replay_from_checkpoint(
      start, checkpoints,
      [&](LaneCheckpoint& reached, std::uint64_t stop) -> std::expected<bool, RepositoryError> {
        const auto wanted = stop - reached.raw_offset;
        auto commits = source.read(reached.raw_offset, wanted);
        if (!commits) return std::unexpected(std::move(commits.error()));
        // Measured before the filter removes anything; afterwards, a short list would no longer
        // mean that the walk has ended.
        const bool walk_ended = commits->size() < wanted;
        if (!filter.empty()) {
          std::erase_if(*commits, [&](const auto& commit) { return !filter.matches(commit); });
        }
        // Only commits that pass the filter take part in the lanes, so this follows the erase. Raw
        // offsets and rows drift apart here: if 40 of 500 commits pass, raw_offset grows by 500
        // and rows by 40.
        assign_graph_layout(*commits, reached.state, reached.rows);
        reached.rows += commits->size();
        return !walk_ended;
      });
}

}  // namespace

std::expected<std::string, RepositoryError> resolve_commit(const std::filesystem::path& repository,
                                                           std::string_view revision) {
  // A revision that looks like an option would be read by Git as one, so it is refused before the
  // command is built.
  if (auto refusal = support::revision_text::option_like_revision(revision)) {
    return std::unexpected(RepositoryError::refused(std::move(*refusal)));
  }
  auto output = git_command::output_with_env(
      repository, {"rev-parse", "--verify", std::string(revision) + "^{commit}"}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::unexpected(git_error(*output));
  return trimmed_text(output->stdout_bytes);
}

std::expected<void, RepositoryError> ensure_target_reachable(const std::filesystem::path& repository,
                                                             const std::string& target,
                                                             const std::vector<HistoryRoot>& roots) {
  // A target that is itself a root needs no Git run.
  if (std::ranges::any_of(roots, [&](const auto& root) { return root.target == target; })) return {};
  for (const auto& root : roots) {
    auto output = git_command::output_with_env(
        repository, {"merge-base", "--is-ancestor", target, root.target}, {});
    if (!output) return std::unexpected(std::move(output.error()));
    // One root that reaches the target is enough. A run that exits with failure only moves on to
    // the next root, and with no roots at all the target is refused.
    if (output->status.success()) return {};
  }
  return std::unexpected(outside_filter());
}

std::expected<std::uint64_t, RepositoryError> target_history_offset(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    const std::string& target, const CommitFilter& filter) {
  // The offset is a position in this order, so the page has to be read in the same order for it to
  // point at the target.
  std::vector<std::string> arguments = {"rev-list", "--date-order"};
  for (const auto& root : roots) {
    if (auto refusal = support::revision_text::option_like_revision(root.full_name)) {
      return std::unexpected(RepositoryError::refused(std::move(*refusal)));
    }
    arguments.push_back(root.full_name);
  }
  arguments.emplace_back("--");
  auto output = git_command::output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return std::unexpected(git_error(*output));

  const auto text = support::utf8::decode_lossy(output->stdout_bytes);
  std::optional<std::uint64_t> offset;
  std::string_view rest = text;
  // The index test lets empty output through once, where its blank line does not match. After a
  // final line feed rest is empty and the loop ends. A target on the third line gets offset 2.
  for (std::uint64_t index = 0; !rest.empty() || index == 0; ++index) {
    const auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line == target) {
      offset = index;
      break;
    }
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  if (!offset) return std::unexpected(outside_filter());
  // The filter decides only whether the target may be shown. The offset still counts the commits
  // the filter drops, as the later reads start from raw offsets.
  if (!filter.empty()) {
    auto record = target_record(repository, target);
    if (!record) return std::unexpected(std::move(record.error()));
    if (!filter.matches(*record)) return std::unexpected(outside_filter());
  }
  return *offset;
}

std::uint64_t anchored_page_start(std::uint64_t target_offset, std::uint64_t size) {
  // A page of one row has no room for context and must start at the target itself.
  if (size < 2) return target_offset;
  // At least one row and always fewer than the size, so the target falls inside the page. With
  // size 50 the context is 16: a target at 100 starts the page at 84, one at 10 starts it at 0.
  const auto context = std::max<std::uint64_t>(size / 3, 1);
  return target_offset > context ? target_offset - context : 0;
}

std::expected<GraphLayoutState, RepositoryError> layout_state_before_offset(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots,
    std::uint64_t start, const ReferenceLabelMap& labels, const CommitFilter& filter,
    const HistoryReads& reads, std::optional<CheckpointUse> checkpoints) {
  // Nothing lies above row 0, and without roots there is nothing to lay out, so the lanes are
  // empty.
  if (start == 0 || roots.empty()) return GraphLayoutState{};
  SliceSource slices(repository, roots, labels, reads);
  return layout_state_from_source(slices, start, filter, checkpoints);
}

namespace {

// What every way of reading an anchored page shares.
struct AnchoredPage {
  // The reference members borrow from the caller, so an AnchoredPage must not outlive the call
  // that builds it.
  const std::filesystem::path& repository;
  const std::string& query;
  const std::vector<HistoryRoot>& roots;
  const std::string& target;
  std::uint64_t size = 0;
  const ReferenceLabelMap& labels;
  const CommitFilter& filter;
  std::optional<CheckpointUse> checkpoints;
};

// The page's rows (one more than its size when there are), where they start
// and the lane state above them.
struct AnchoredRows {
  std::uint64_t start = 0;
  GraphLayoutState state;
  FilteredCommits collected;
};

// Without a filter: the lanes above come from the order's rows, the page's
// records are read by id.
std::expected<AnchoredRows, RepositoryError> rows_from_order(const AnchoredPage& page,
                                                             const WalkOrder& order,
                                                             const HistoryReads& reads) {
  const auto target_row = order.row_of(page.target);
  // This refusal is also what lets the page query try again with tags as roots.
  if (!target_row) return std::unexpected(outside_filter());
  AnchoredRows rows;
  rows.start = anchored_page_start(*target_row, page.size);
  auto laid_out = layout_state_from_order(order, rows.start, page.labels, page.checkpoints);
  if (!laid_out) {
    // The order could not continue from the kept lanes, so they are laid out from commit records
    // up to the same start.
    auto walked = layout_state_before_offset(page.repository, page.roots, rows.start, page.labels,
                                             page.filter, reads, page.checkpoints);
    if (!walked) return std::unexpected(std::move(walked.error()));
    laid_out = std::move(*walked);
  }
  rows.state = std::move(*laid_out);
  // The one row beyond the page shows whether a next page exists.
  auto records = read_order_records(page.repository, order, rows.start, page.size + 1, page.labels);
  if (!records) return std::unexpected(std::move(records.error()));
  const auto read = static_cast<std::uint64_t>(records->size());
  // The offset for the next page leaves out that extra row. From start 84 with size 50, reading 51
  // records gives 134, while reading 30 gives 114.
  rows.collected = FilteredCommits{std::move(*records), rows.start + std::min(read, page.size)};
  return rows;
}

// With a filter: the order gives the target's row; the filter reads each
// commit's author and message, which the order does not hold, so the rows
// above and the page come from one running walk, kept for the next page.
std::expected<AnchoredRows, RepositoryError> filtered_rows_from_order(const AnchoredPage& page,
                                                                      const WalkOrder& order,
                                                                      WalkCache* walks) {
  const auto target_row = order.row_of(page.target);
  if (!target_row) return std::unexpected(outside_filter());
  auto record = target_record(page.repository, page.target);
  if (!record) return std::unexpected(std::move(record.error()));
  // The order knows nothing of the filter, so a target that has a row can still be refused here.
  if (!page.filter.matches(*record)) return std::unexpected(outside_filter());

  AnchoredRows rows;
  rows.start = anchored_page_start(*target_row, page.size);
  // One walk serves both steps: the layout reads up to rows.start, and the collection goes on from
  // there. Swapping them would ask the walk for rows it has already passed.
  RunningWalkSource walk(page.repository, page.roots, page.labels);
  if (rows.start > 0) {
    auto laid_out = layout_state_from_source(walk, rows.start, page.filter, page.checkpoints);
    if (!laid_out) return std::unexpected(std::move(laid_out.error()));
    rows.state = std::move(*laid_out);
  }
  auto collected = collect_commits_filtered(walk, true, rows.start, page.size + 1, page.filter);
  if (!collected) return std::unexpected(std::move(collected.error()));
  rows.collected = std::move(*collected);
  // Kept only when the extra row shows that a next page exists.
  if (auto stream = walk.take(); stream && walks && rows.collected.commits.size() > page.size) {
    stream->release_before(rows.start);
    // The key holds the path, the query and the roots, so a walk is tied to all three.
    walks->keep(WalkKey{support::utf8::path_text(page.repository), page.query, page.roots},
                std::move(stream));
  }
  return rows;
}

// Without a kept order: the target's row from a walk of the roots, the
// lanes above from slices of the read choice.
std::expected<AnchoredRows, RepositoryError> rows_from_walk(const AnchoredPage& page,
                                                            const HistoryReads& reads, WalkCache* walks) {
  // Runs before the roots are listed, so a target that none of them reaches is refused without a
  // full walk.
  if (auto reachable = ensure_target_reachable(page.repository, page.target, page.roots); !reachable) {
    return std::unexpected(std::move(reachable.error()));
  }
  // Finds the row and applies the filter to the target in one call; either can refuse it.
  auto target_offset = target_history_offset(page.repository, page.roots, page.target, page.filter);
  if (!target_offset) return std::unexpected(std::move(target_offset.error()));
  AnchoredRows rows;
  rows.start = anchored_page_start(*target_offset, page.size);
  auto laid_out = layout_state_before_offset(page.repository, page.roots, rows.start, page.labels,
                                             page.filter, reads, page.checkpoints);
  if (!laid_out) return std::unexpected(std::move(laid_out.error()));
  rows.state = std::move(*laid_out);
  const PageCollection collection{page.repository, page.query, page.roots, rows.start, page.size + 1, false};
  auto collected = collect_page(collection, page.labels, page.filter, reads, walks);
  if (!collected) return std::unexpected(std::move(collected.error()));
  rows.collected = std::move(*collected);
  return rows;
}

}  // namespace

std::expected<CommitHistoryPage, RepositoryError> query_anchored_commit_history_with_pinned_branches(
    const AnchoredHistoryRequest& request, WalkCache* walks, LaneCheckpoints* checkpoints,
    WalkOrders* orders) {
  // Taken before the repository is opened, so the time given to count_page_commits includes the
  // work done up to then.
  const auto started = std::chrono::steady_clock::now();
  auto opened = open_history(request.path);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const auto& repository = opened->summary.path;
  // The target is resolved while the references are listed.
  auto resolving = std::async(std::launch::async, git_command::carry_origin([&] {
    return resolve_commit(repository, request.target);
  }));
  auto listing = history_listing(opened->summary, request.query, request.pinned_branches);
  // The task refers to request and to the opened path, so it is waited for before any of the
  // returns below. When both fail, the error of the listing is the one returned.
  auto target = resolving.get();
  if (!listing) return std::unexpected(std::move(listing.error()));
  // A reference into the listing, so tag roots added later also reach the cursor.
  auto& roots = listing->roots;
  if (!target) return std::unexpected(std::move(target.error()));
  // Has to come before read_rows, which derives the checkpoint key and the order from the roots.
  roots = with_roots(std::move(roots), kept_tag_roots(request.query, request.tag_roots, listing->references));
  const auto size = page_size(request.limit);
  const auto labels = reference_labels(listing->references);
  auto filter = parse_commit_filter(repository, request.query);
  if (!filter) return std::unexpected(std::move(filter.error()));

  // The row of the target comes from the kept order of the roots (one walk,
  // kept for the next jump) when it can be read; else from a walk of its own.
  const auto read_rows = [&]() -> std::expected<AnchoredRows, RepositoryError> {
    std::optional<LaneCheckpointKey> key;
    std::optional<CheckpointUse> kept;
    if (checkpoints) {
      // Made anew on each call, because lanes kept for one set of roots do not fit another.
      key = lane_checkpoint_key(repository.string(), request.query, roots, labels);
      kept.emplace(CheckpointUse{*checkpoints, *key});
    }
    const AnchoredPage where{.repository = repository, .query = request.query, .roots = roots,
                             .target = *target, .size = size, .labels = labels, .filter = *filter,
                             .checkpoints = kept};
    std::shared_ptr<const WalkOrder> order;
    // Without roots there is no order to ask for, and rows_from_walk then refuses the target.
    if (orders && !roots.empty()) order = walk_order_of(*orders, repository, roots);
    return !order            ? rows_from_walk(where, opened->reads, walks)
           : filter->empty() ? rows_from_order(where, *order, opened->reads)
                             : filtered_rows_from_order(where, *order, walks);
  };
  auto rows = read_rows();
  // Without a filter, a commit that only tags reach is opened with those
  // tags as roots of its page.
  if (!rows && rows.error() == outside_filter() && opens_tag_commits(request.query)) {
    auto tags = tag_roots_reaching(repository, *target, listing->references);
    if (!tags) return std::unexpected(std::move(tags.error()));
    // Tried once only. When no tag reaches the target, rows keeps the first refusal, which is
    // returned below.
    if (!tags->empty()) {
      roots = with_roots(std::move(roots), *tags);
      rows = read_rows();
    }
  }
  if (!rows) return std::unexpected(std::move(rows.error()));
  const auto start = rows->start;
  auto& state = rows->state;
  auto& commits = rows->collected.commits;
  const bool has_next = commits.size() > size;
  // The extra row must go before the target is looked for and before the lanes are laid out: it
  // belongs to the next page.
  if (has_next) commits.resize(size);
  // The target's row and the page's records can come from separate reads, so this confirms that
  // they agree.
  if (std::ranges::none_of(commits, [&](const auto& commit) { return commit.id == *target; })) {
    return std::unexpected(RepositoryError::refused(std::string(kTargetOutsideWindow)));
  }
  // Moves state on past the last row of the page, which is the state the next page has to start
  // from.
  assign_graph_layout(commits, state, start);
  // Gives up opened->reads, so read_rows must not be called after this point.
  if (auto counted = count_page_commits(repository, commits, std::move(opened->reads), started,
                                        request.counts_arrived);
      !counted) {
    return std::unexpected(std::move(counted.error()));
  }

  CommitHistoryPage page;
  page.generation = request.generation;
  page.tag_roots = tag_root_names(request.query, roots);
  if (has_next) {
    // Built after the layout because it takes over the advanced lanes. The offset is the raw one
    // from the collection, since with a filter start plus size could fall short of where reading
    // stopped.
    page.next_cursor = encode_cursor(HistoryCursor{.query = request.query,
                                                   .roots = listing->roots,
                                                   .offset = rows->collected.offset,
                                                   .layout = std::move(state)});
  }
  // Moved only now because repository refers to the path inside this summary and is used up to the
  // counting above.
  page.repository = std::move(opened->summary);
  page.commits = std::move(commits);
  return page;
}

}  // namespace quorvanta::history
