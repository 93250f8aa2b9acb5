/*
 * Holds the order of a whole history in compact form: binary ids by row, parents as row numbers,
 * and an index of rows sorted by id. Builder takes rev-list lines from either parse or read and
 * resolves parents once all rows are known. Finished orders are shared as const, so WalkOrders can
 * hand one to several requests while its own lock guards only the list of kept orders.
 * walk_order_of ties these together, and read_order_records fetches the full commits for a range
 * of rows.
 */
#include "history/walk_order.hpp"

#include <algorithm>
#include <string_view>

#include "app_diagnostics/app_diagnostics.hpp"
#include "git_command/git_command.hpp"
#include "git_command/line_stream.hpp"
#include "history/commit_parsing.hpp"
#include "read_only_git/decline_reason.hpp"
#include "support/revision_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::history {
namespace {

using repository::RepositoryError;

constexpr std::size_t kIdDigits = 40;

// Only lower-case digits count, so an accepted id text is exactly what id_text writes back.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two digits make one byte: "3a" gives 3 * 16 + 10 = 58.
std::optional<WalkOrder::Id> parse_id(std::string_view text) {
  if (text.size() != kIdDigits) return std::nullopt;
  WalkOrder::Id id{};
  for (std::size_t index = 0; index < id.size(); ++index) {
    const int high = digit_value(text[2 * index]);
    const int low = digit_value(text[2 * index + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    id[index] = static_cast<unsigned char>(high * 16 + low);
  }
  return id;
}

RepositoryError unexpected_output() {
  return RepositoryError::git_failed("unexpected history order output");
}

}  // namespace

// Collects the lines of the walk; parents are named by id until every row
// is known.
class WalkOrder::Builder {
 public:
  // Takes "<id> <parent> <parent>...", with single spaces between. After false the row may be half
  // added, so the builder must not be finished.
  bool add_line(std::string_view line) {
    if (line.empty()) return true;
    auto id = parse_id(line.substr(0, std::min(line.size(), kIdDigits)));
    if (!id) return false;
    order_->ids_.push_back(*id);
    // The row's parents begin at the number of parents collected so far.
    order_->parent_from_.push_back(static_cast<std::uint32_t>(parent_ids_.size()));
    std::string_view rest = line.substr(kIdDigits);
    while (!rest.empty()) {
      if (rest.front() != ' ') return false;
      rest.remove_prefix(1);
      auto parent = parse_id(rest.substr(0, std::min(rest.size(), kIdDigits)));
      if (!parent) return false;
      parent_ids_.push_back(*parent);
      rest.remove_prefix(kIdDigits);
    }
    return true;
  }

  std::expected<std::shared_ptr<const WalkOrder>, RepositoryError> finish() {
    auto& order = *order_;
    // The row and parent numbers are stored in 32 bits, and this is where their range is checked;
    // an order that is too long never leaves the builder.
    if (order.ids_.size() >= UINT32_MAX || parent_ids_.size() >= UINT32_MAX) {
      return std::unexpected(RepositoryError::refused("history too long to keep its order"));
    }
    // A closing entry lets each row read its end from the next one. Rows with 1, 2 and 0 parents
    // give 0, 1, 3, 3, so row 1 owns entries 1 and 2.
    order.parent_from_.push_back(static_cast<std::uint32_t>(parent_ids_.size()));
    order.by_id_.resize(order.ids_.size());
    for (std::uint32_t row = 0; row < order.by_id_.size(); ++row) order.by_id_[row] = row;
    // row_of_id searches by_id_ by halves, so this sort must come before the parents are resolved
    // below.
    std::ranges::sort(order.by_id_, [&](std::uint32_t left, std::uint32_t right) {
      return order.ids_[left] < order.ids_[right];
    });
    order.parents_.reserve(parent_ids_.size());
    for (const auto& parent : parent_ids_) {
      const auto row = order.row_of_id(parent);
      // A parent outside the walk (a shallow or grafted history) has no row.
      if (!row) return std::unexpected(unexpected_output());
      order.parents_.push_back(static_cast<std::uint32_t>(*row));
    }
    // bytes() counts capacity, so spare room would weigh against the limit of the kept orders.
    order.ids_.shrink_to_fit();
    order.parent_from_.shrink_to_fit();
    // The builder gives its order away here and cannot be used again.
    return std::shared_ptr<const WalkOrder>(std::move(order_));
  }

 private:
  std::unique_ptr<WalkOrder> order_ = std::make_unique<WalkOrder>();
  std::vector<Id> parent_ids_;
};

std::optional<std::uint64_t> WalkOrder::row_of_id(const Id& id) const {
  // by_id_ holds row numbers; the projection compares the ids behind them. lower_bound gives the
  // first id not less than the one sought, which may be a different one, hence the test after it.
  const auto found = std::ranges::lower_bound(
      by_id_, id, {}, [&](std::uint32_t row) -> const Id& { return ids_[row]; });
  if (found == by_id_.end() || ids_[*found] != id) return std::nullopt;
  return *found;
}

std::optional<std::uint64_t> WalkOrder::row_of(std::string_view id) const {
  const auto parsed = parse_id(id);
  if (!parsed) return std::nullopt;
  return row_of_id(*parsed);
}

std::string WalkOrder::id_text(std::uint64_t row) const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kIdDigits, '0');
  // The row is not checked: it must be below size().
  const auto& id = ids_[row];
  for (std::size_t index = 0; index < id.size(); ++index) {
    text[2 * index] = kDigits[id[index] >> 4];
    text[2 * index + 1] = kDigits[id[index] & 0xf];
  }
  return text;
}

// Fills in only id, parents and references. The range is cut at the end of the order: with 100
// rows, from 90 and count 50 give rows 90 to 99.
std::vector<CommitSummary> WalkOrder::layout_records(std::uint64_t from, std::uint64_t count,
                                                     const ReferenceLabelMap& labels) const {
  std::vector<CommitSummary> records;
  const auto end = std::min<std::uint64_t>(size(), from + count);
  if (from >= end) return records;
  records.reserve(end - from);
  for (auto row = from; row < end; ++row) {
    CommitSummary record;
    record.id = id_text(row);
    for (auto index = parent_from_[row]; index < parent_from_[row + 1]; ++index) {
      record.parents.push_back(id_text(parents_[index]));
    }
    if (const auto found = labels.find(record.id); found != labels.end()) {
      record.references = found->second;
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::size_t WalkOrder::bytes() const {
  return sizeof(*this) + ids_.capacity() * sizeof(Id) +
         (parent_from_.capacity() + parents_.capacity() + by_id_.capacity()) *
             sizeof(std::uint32_t);
}

std::expected<std::shared_ptr<const WalkOrder>, RepositoryError> WalkOrder::parse(
    std::string_view output) {
  Builder builder;
  while (!output.empty()) {
    const auto end = output.find('\n');
    if (!builder.add_line(output.substr(0, end))) return std::unexpected(unexpected_output());
    output = end == std::string_view::npos ? std::string_view{} : output.substr(end + 1);
  }
  return builder.finish();
}

// Roots are passed by full name, so Git resolves them at the time of the run. With --date-order no
// parent comes before its children, and --parents puts the parent ids on each commit's line.
std::expected<std::shared_ptr<const WalkOrder>, RepositoryError> WalkOrder::read(
    const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots) {
  std::vector<std::string> arguments{"rev-list", "--date-order", "--parents"};
  for (const auto& root : roots) {
    if (auto refusal = support::revision_text::option_like_revision(root.full_name)) {
      return std::unexpected(RepositoryError::refused(std::move(*refusal)));
    }
    arguments.push_back(root.full_name);
  }
  // Ends the revisions, so that Git takes none of the names for a path.
  arguments.emplace_back("--");
  // The output is taken line by line as it arrives: the whole text of a
  // long history is never held at once.
  Builder builder;
  bool well_formed = true;
  auto walked = git_command::stream_stdout_lines(repository, arguments, [&](std::string_view line) {
    // Remembered outside the callback so that a malformed line can be told apart from a failed Git
    // run below.
    well_formed = builder.add_line(line);
    return well_formed;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  if (!well_formed) return std::unexpected(unexpected_output());
  return builder.finish();
}

std::shared_ptr<const WalkOrder> WalkOrders::find(const WalkOrderKey& key) {
  std::lock_guard lock(mutex_);
  const auto* entry = kept_.use([&](const Entry& kept) { return kept.key == key; });
  // The shared pointer is copied under the lock, so the order stays alive for the caller even if
  // it is dropped from the list right after.
  return entry ? entry->order : nullptr;
}

void WalkOrders::keep(WalkOrderKey key, std::shared_ptr<const WalkOrder> order) {
  const auto bytes = order->bytes();
  std::lock_guard lock(mutex_);
  // An order of the same repository and other roots is out of date.
  kept_.erase_if([&](const Entry& kept) { return kept.key.repository == key.repository; });
  // The repository's older order is already gone at this point. An order too large to keep is
  // still usable by the caller that holds it.
  if (bytes > kept_.byte_limit()) return;
  kept_.add({std::move(key), std::move(order), bytes});
  kept_.drop_oldest();
}

std::size_t WalkOrders::bytes() const {
  std::lock_guard lock(mutex_);
  return kept_.bytes();
}

WalkOrders& shared_walk_orders() {
  static WalkOrders orders;
  return orders;
}

}  // namespace quorvanta::history

namespace quorvanta::history {

std::expected<std::vector<CommitSummary>, repository::RepositoryError> read_order_records(
    const std::filesystem::path& repository, const WalkOrder& order, std::uint64_t from,
    std::uint64_t count, const ReferenceLabelMap& labels) {
  const auto end = std::min<std::uint64_t>(order.size(), from + count);
  if (from >= end) return std::vector<CommitSummary>{};
  // no-walk=unsorted shows just the named commits, in the order given, which is what lets the
  // records be matched to rows by position.
  std::vector<std::string> arguments = {"log", "--no-walk=unsorted", "--no-show-signature",
                                        "--encoding=UTF-8", "--format=" + std::string(kLogFormat)};
  for (auto row = from; row < end; ++row) arguments.push_back(order.id_text(row));
  arguments.emplace_back("--");
  auto output = git_command::output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (auto checked = ensure_git_success(*output); !checked) return std::unexpected(checked.error());
  auto records = parse_commits(output->stdout_bytes, labels);
  if (!records) return records;
  if (records->size() != end - from) {
    return std::unexpected(
        repository::RepositoryError::git_failed("unexpected commit history output"));
  }
  // With from 40 and three records, record 0 must be row 40 and record 2 row 42. A mismatch fails
  // the whole read rather than showing a commit in the wrong row.
  for (auto row = from; row < end; ++row) {
    if ((*records)[row - from].id != order.id_text(row)) {
      return std::unexpected(
          repository::RepositoryError::git_failed("unexpected commit history output"));
    }
  }
  return records;
}

// No lock is held during the Git run, so two requests may both read the same order; the later keep
// then replaces the earlier one.
std::shared_ptr<const WalkOrder> walk_order_of(WalkOrders& orders,
                                               const std::filesystem::path& repository,
                                               const std::vector<HistoryRoot>& roots) {
  WalkOrderKey key{support::utf8::path_text(repository), roots};
  if (auto kept = orders.find(key)) return kept;
  auto read = WalkOrder::read(repository, roots);
  if (!read) {
    // The caller reads the page without it, and its own Git run reports any error.
    app_diagnostics::log("history_walk_order_declined",
                         "repo=" + key.repository + read_only_git::decline_reason(read.error().message()));
    return nullptr;
  }
  // The order is copied into the cache as a shared pointer, so both refer to the same object. The
  // key is moved away and must not be used after this.
  orders.keep(std::move(key), *read);
  return std::move(*read);
}

}  // namespace quorvanta::history
