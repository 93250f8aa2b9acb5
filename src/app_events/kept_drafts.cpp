/*
 * Packs draft snapshots into length-prefixed frames, writes them to a socket, and rebuilds them
 * from a byte stream on the reading side. KeptDrafts::keep builds its bytes with
 * draft_snapshot_frame and DraftSnapshotReader::feed undoes that layout, so both must agree on
 * header width, byte order and size limit.
 */
#include "app_events/kept_drafts.hpp"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace quorvanta::app_events {
namespace {

constexpr std::size_t kLengthBytes = 4;

std::size_t frame_length(std::string_view header) {
  std::size_t length = 0;
  // The cast keeps a byte of 0x80 or more from sign-extending over the higher bits; header bytes
  // 00 00 01 02 give 258.
  for (const char byte : header.substr(0, kLengthBytes)) length = (length << 8) | static_cast<unsigned char>(byte);
  return length;
}

}  // namespace

std::expected<std::string, std::string> draft_snapshot_frame(std::string_view snapshot) {
  if (snapshot.size() > kMaxDraftSnapshotBytes) {
    return std::unexpected("the composer's drafts (" + std::to_string(snapshot.size()) +
                           " bytes) are more than the " + std::to_string(kMaxDraftSnapshotBytes) +
                           " bytes kept across a restart of the window");
  }
  std::string frame;
  frame.reserve(kLengthBytes + snapshot.size());
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((snapshot.size() >> shift) & 0xff));
  frame.append(snapshot);
  return frame;
}

void DraftSnapshotReader::feed(std::string_view bytes) {
  pending_.append(bytes);
  while (pending_.size() >= kLengthBytes) {
    const std::size_t length = frame_length(pending_);
    if (length > kMaxDraftSnapshotBytes) {
      // Not a frame this program wrote: nothing after it can be trusted.
      pending_.clear();
      return;
    }
    // An incomplete frame waits in pending_ for a later call. A length of zero passes, so latest_
    // becomes an empty string, not none.
    if (pending_.size() < kLengthBytes + length) return;
    latest_ = pending_.substr(kLengthBytes, length);
    pending_.erase(0, kLengthBytes + length);
  }
}

std::optional<std::string> KeptDrafts::kept() const {
  std::lock_guard lock(mutex_);
  return kept_;
}

std::expected<void, std::string> KeptDrafts::keep(std::string_view snapshot) {
  auto frame = draft_snapshot_frame(snapshot);
  if (!frame) return std::unexpected(std::move(frame.error()));
  // Held through the whole send loop, so frames from concurrent calls cannot interleave on the
  // socket.
  std::lock_guard lock(mutex_);
  if (!to_watcher_) return std::unexpected(std::string("no process keeps the drafts of this window"));
  kept_ = std::string(snapshot);
  std::string_view rest = *frame;
  while (!rest.empty()) {
    // MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that would end the
    // process; send may also take only part of the frame.
    const ssize_t sent = ::send(to_watcher_.get(), rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return std::unexpected("could not hand the drafts to the watching process: " + std::string(std::strerror(errno)));
    rest.remove_prefix(static_cast<std::size_t>(sent));
  }
  return {};
}

}  // namespace quorvanta::app_events
