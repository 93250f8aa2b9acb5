#pragma once
// The date-ordered walk of a set of history roots as ids and parents only,
// read with one `git rev-list --date-order --parents`, so that the row of any
// commit and the lanes above it are known without walking again.
//
// An order belongs to one repository and one set of roots, names and
// targets: when a reference moves, the roots differ and the kept order is no
// longer found. Orders are kept within a limit in bytes, the least recently
// used going first; an order larger than the limit is not kept.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "history/commit_summary.hpp"
#include "support/recent_bytes.hpp"
#include "history/reference_labels.hpp"
#include "repository/repository_error.hpp"

namespace quorvanta::history {

class WalkOrder {
 public:
  using Id = std::array<unsigned char, 20>;

  // Reads the whole walk of the roots (by full name, in order).
  static std::expected<std::shared_ptr<const WalkOrder>, repository::RepositoryError> read(
      const std::filesystem::path& repository, const std::vector<HistoryRoot>& roots);

  // Builds an order from `rev-list --parents` output; fails on a line that
  // is not a list of 40-digit ids.
  static std::expected<std::shared_ptr<const WalkOrder>, repository::RepositoryError> parse(
      std::string_view output);

  [[nodiscard]] std::uint64_t size() const { return ids_.size(); }
  // The 0-based row of the commit in the walk, or none when the walk does
  // not reach it.
  [[nodiscard]] std::optional<std::uint64_t> row_of(std::string_view id) const;
  // The id of a row, as 40 hexadecimal digits.
  [[nodiscard]] std::string id_text(std::uint64_t row) const;
  // The rows of the parents of a row, first parent first.
  [[nodiscard]] std::span<const std::uint32_t> parent_rows(std::uint64_t row) const {
    return std::span(parents_).subspan(parent_from_[row], parent_from_[row + 1] - parent_from_[row]);
  }
  // Rows [from, from + count) as records holding only what the lane layout
  // reads: id, parents and the labels of the map.
  [[nodiscard]] std::vector<CommitSummary> layout_records(std::uint64_t from, std::uint64_t count,
                                                          const ReferenceLabelMap& labels) const;
  [[nodiscard]] std::size_t bytes() const;

 private:
  class Builder;
  [[nodiscard]] std::optional<std::uint64_t> row_of_id(const Id& id) const;
  std::vector<Id> ids_;                     // by row
  std::vector<std::uint32_t> parent_from_;  // row -> first index into parents_; one more at the end
  std::vector<std::uint32_t> parents_;      // parent rows
  std::vector<std::uint32_t> by_id_;        // rows sorted by id
};

struct WalkOrderKey {
  std::string repository;
  std::vector<HistoryRoot> roots;
  friend bool operator==(const WalkOrderKey&, const WalkOrderKey&) = default;
};

class WalkOrders {
 public:
  static constexpr std::size_t kDefaultByteLimit = 48u << 20;
  explicit WalkOrders(std::size_t byte_limit = kDefaultByteLimit) : kept_(byte_limit) {}

  [[nodiscard]] std::shared_ptr<const WalkOrder> find(const WalkOrderKey& key);
  void keep(WalkOrderKey key, std::shared_ptr<const WalkOrder> order);
  [[nodiscard]] std::size_t bytes() const;

 private:
  struct Entry {
    WalkOrderKey key;
    std::shared_ptr<const WalkOrder> order;
    std::size_t bytes = 0;
  };
  mutable std::mutex mutex_;
  support::RecentBytes<Entry> kept_;
};

// The orders kept for the commands of this process.
WalkOrders& shared_walk_orders();

}  // namespace quorvanta::history

namespace quorvanta::history {

// The full records of rows [from, from + count) of the order, read by id in
// one Git run, exactly as a slice of the walk gives them.
std::expected<std::vector<CommitSummary>, repository::RepositoryError> read_order_records(
    const std::filesystem::path& repository, const WalkOrder& order, std::uint64_t from,
    std::uint64_t count, const ReferenceLabelMap& labels);

// The kept order of the roots, or one read now and kept; none when it cannot
// be read (the caller walks as before).
std::shared_ptr<const WalkOrder> walk_order_of(WalkOrders& orders,
                                               const std::filesystem::path& repository,
                                               const std::vector<HistoryRoot>& roots);

}  // namespace quorvanta::history
