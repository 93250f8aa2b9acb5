/*
 * Counts running readers and wakes them through one eventfd when they should end. A membership
 * adds itself on construction and subtracts itself on destruction, and stop_and_wait sleeps until
 * the count is zero or the time is up.
 */
#include "terminal/reader_group.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

namespace quorvanta::terminal {

ReaderGroup::Membership::Membership(std::shared_ptr<ReaderGroup> group) : group_(std::move(group)) {
  std::lock_guard lock(group_->mutex_);
  ++group_->running_;
}

ReaderGroup::Membership::~Membership() {
  // A moved-from membership has a null group and must not be counted out twice.
  if (group_) group_->leave();
}

int ReaderGroup::Membership::stop_fd() const { return group_->stop_.get(); }

ReaderGroup::ReaderGroup() {
  stop_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop_) throw std::system_error(errno, std::generic_category(), "eventfd");
}

ReaderGroup::Membership ReaderGroup::join() { return Membership(shared_from_this()); }

bool ReaderGroup::stop_and_wait(std::chrono::milliseconds bound) {
  const std::uint64_t one = 1;
  (void)!::write(stop_.get(), &one, sizeof one);
  std::unique_lock lock(mutex_);
  return left_.wait_for(lock, bound, [&] { return running_ == 0; });
}

void ReaderGroup::leave() {
  {
    std::lock_guard lock(mutex_);
    --running_;
  }
  // The membership's shared_ptr still keeps the group alive here.
  left_.notify_all();
}

}  // namespace quorvanta::terminal
