/*
 * Keeps whole reference listings in memory by key and hands one back only while the fingerprint
 * given equals the one it was kept with. The methods of KeptListings hold the mutex while they
 * touch the slots, and find returns a copy, so callers never share a listing with the store.
 */
#include "references/kept_listings.hpp"


namespace quorvanta::references {
namespace {

// For strings in a container's own heap storage, where the string object itself must be counted
// too.
std::size_t text_bytes(const std::string& text) { return sizeof(text) + text.capacity(); }

// Leaves out the string object, since the sizeof of the enclosing record already covers it.
std::size_t optional_text_bytes(const std::optional<std::string>& text) {
  return text ? text->capacity() : 0;
}

std::size_t stamps_bytes(const repository::StateFingerprint& fingerprint) {
  std::size_t total = sizeof(fingerprint);
  for (const auto& stamp : fingerprint.stamps) total += sizeof(stamp) + stamp.path.capacity();
  return total;
}

std::size_t reference_bytes(const RepositoryReference& reference) {
  std::size_t total = sizeof(reference) + reference.full_name.capacity() +
                      reference.display_name.capacity() + reference.target.capacity() +
                      optional_text_bytes(reference.peeled_target) +
                      optional_text_bytes(reference.upstream) +
                      optional_text_bytes(reference.tag_author_name) +
                      optional_text_bytes(reference.tag_author_email) +
                      optional_text_bytes(reference.head_author_name) +
                      optional_text_bytes(reference.head_author_email);
  for (const auto& remote : reference.remote_names) total += text_bytes(remote);
  return total;
}

}  // namespace

// An estimate for the byte budget: it adds up string capacities, not lengths, and ignores
// container overhead such as map nodes. A new field that owns heap memory has to be added here or
// in reference_bytes, or the budget will not see it.
std::size_t KeptListing::bytes() const {
  std::size_t total = sizeof(*this) + stamps_bytes(fingerprint) + stamps_bytes(watched);
  for (const auto& name : watched_names) total += text_bytes(name);
  for (const auto& [name, tags] : remote_tags) {
    total += text_bytes(name);
    for (const auto& tag : tags) {
      total += sizeof(tag) + tag.remote.capacity() + tag.target.capacity() +
               optional_text_bytes(tag.author_name) + optional_text_bytes(tag.author_email);
    }
  }
  for (const auto& reference : references) total += reference_bytes(reference);
  return total;
}

std::optional<KeptListing> KeptListings::find(const std::string& key,
                                              const repository::StateFingerprint& fingerprint) {
  std::lock_guard lock(mutex_);
  const auto* found = slots_.use([&](const Slot& slot) { return slot.key == key; });
  // An outdated listing is not removed here; it stays until keep() replaces it or it is pushed
  // out.
  if (found == nullptr || !(found->listing.fingerprint == fingerprint)) return std::nullopt;
  return found->listing;
}

void KeptListings::keep(const std::string& key, KeptListing listing) {
  // Measured before the move below empties the listing, and before locking, so other threads do
  // not wait for the sum.
  const std::size_t size = key.size() + listing.bytes();
  std::lock_guard lock(mutex_);
  // The old entry goes even if the new listing is then refused, so the key holds either the latest
  // listing or none.
  slots_.erase_if([&](const Slot& slot) { return slot.key == key; });
  // A listing larger than the whole budget would only push every other out.
  if (size > slots_.byte_limit() || capacity_ == 0) return;
  slots_.add(Slot{key, std::move(listing), size});
  slots_.keep_at_most(capacity_);
  slots_.drop_oldest(1);
}

std::size_t KeptListings::bytes() const {
  std::lock_guard lock(mutex_);
  return slots_.bytes();
}

bool KeptListings::holds(const std::string& key) const {
  std::lock_guard lock(mutex_);
  // Looks at the key alone, so it can be true for a listing that find() refuses because the
  // fingerprint differs.
  return slots_.contains([&](const Slot& slot) { return slot.key == key; });
}

}  // namespace quorvanta::references
