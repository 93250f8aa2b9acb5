#pragma once
// The reference listings kept by repository: up to a number of listings and
// a number of bytes (names, targets and the stamps they are kept by); past
// either, the listing used longest ago goes first. Safe from several threads.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "references/remote_tag.hpp"
#include "references/repository_reference.hpp"
#include "repository/state_fingerprint.hpp"
#include "support/recent_bytes.hpp"

namespace quorvanta::references {

struct KeptListing {
  repository::StateFingerprint fingerprint;
  // Top-level names outside the shown namespaces that a listed name could be
  // read as (a branch "pull/1" beside refs/pull/), and their loose references.
  std::vector<std::string> watched_names;
  repository::StateFingerprint watched;
  RemoteTagMap remote_tags;
  std::vector<RepositoryReference> references;

  [[nodiscard]] std::size_t bytes() const;
};

class KeptListings {
 public:
  KeptListings(std::size_t capacity, std::size_t byte_limit)
      : capacity_(capacity), slots_(byte_limit) {}

  // The listing kept for `key` while its fingerprint is `fingerprint`.
  std::optional<KeptListing> find(const std::string& key,
                                  const repository::StateFingerprint& fingerprint);
  void keep(const std::string& key, KeptListing listing);

  [[nodiscard]] std::size_t bytes() const;
  [[nodiscard]] bool holds(const std::string& key) const;

 private:
  struct Slot {
    std::string key;
    KeptListing listing;
    std::size_t bytes = 0;
  };
  mutable std::mutex mutex_;
  std::size_t capacity_;
  support::RecentBytes<Slot> slots_;
};

}  // namespace quorvanta::references
