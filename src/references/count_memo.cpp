/*
 * Wraps a counting function so that pairs counted before are answered from one store shared by the
 * whole process. Failures are passed on but not kept, so a later listing counts that pair again.
 */
#include "references/count_memo.hpp"

#include <string>

#include "support/bounded_memo.hpp"
#include "support/utf8.hpp"

namespace quorvanta::references {
namespace {

// Enough for every branch of many repositories; an entry is about 200 bytes.
constexpr std::size_t kKeptPairs = 20'000;
// At about 200 bytes an entry, 20,000 pairs come to some 4 MB, so this bound matters only when
// long paths swell the keys.
constexpr std::size_t kKeptPairBytes = 8u << 20;

support::BoundedMemo<AheadBehind>& kept_counts() {
  static support::BoundedMemo<AheadBehind> memo(kKeptPairs, kKeptPairBytes);
  return memo;
}

}  // namespace

CountingFunction remembering_counts(const std::filesystem::path& repository, CountingReader reader,
                                    CountingFunction count) {
  std::string prefix = reader == CountingReader::Library ? "library" : "command line";
  // A NUL occurs in neither a path nor a commit id, so the joined parts of two different keys
  // cannot run into the same text.
  prefix.push_back('\0');
  prefix += support::utf8::path_text(repository);
  return [scope = std::move(prefix), count = std::move(count)](
             std::string_view local, std::optional<std::string_view> upstream)
             -> std::expected<AheadBehind, RepositoryError> {
    // Pairs without a counted side cost nothing: they are not kept.
    if (!upstream || *upstream == local) return count(local, upstream);
    std::string key = scope;
    key.push_back('\0');
    key += local;
    key.push_back('\0');
    key += *upstream;
    if (auto kept = kept_counts().find(key)) return *kept;
    auto counted = count(local, upstream);
    if (counted) kept_counts().keep(key, *counted);
    return counted;
  };
}

}  // namespace quorvanta::references
