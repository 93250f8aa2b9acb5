#pragma once
// The library's reads, watched while they last. libgit2 runs on our own
// threads and opens what it reads without asking what it is, so a FIFO under
// a name it opens (a loose reference or object, a reference log, an include
// of the configuration) would hold the reading thread in `open` for good.
// Nothing is searched before a read: the thread itself is watched, and once
// it made no progress for the no-progress window while blocked on such a
// file, its call is interrupted and fails (support::ThreadWatch). The read's
// failure then says which file it was ("<file> is a FIFO, not a regular
// file"), and when the read was the program's own work, the repository's
// automatic work is paused with that text until the file changes.
//
// A watch belongs to the thread that opened the repository: a handle is
// read on the thread that opened it, as every reader here does.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvanta::support {
struct ThreadWatch;
}

namespace quorvanta::read_only_git {

class ReadWatch {
 public:
  // Watches the calling thread's reads of `repository` while it lives.
  explicit ReadWatch(const std::filesystem::path& repository);
  ~ReadWatch();
  ReadWatch(const ReadWatch&) = delete;
  ReadWatch& operator=(const ReadWatch&) = delete;

  // Why a failed library call of the calling thread failed, when a watch of
  // the thread released it from a file and `message` (the library's error
  // text) names that file.
  static std::optional<std::string> released_reason(std::string_view message);

  // Why a read of the calling thread was released, while its watch lives.
  // The library passes over some files it fails to open (an ignore file
  // among them) and answers without them: a reader whose answer depends on
  // such a file asks this before it answers.
  static std::optional<std::string> released_on_this_thread();

 private:
  std::shared_ptr<support::ThreadWatch> watch_;
};

}  // namespace quorvanta::read_only_git
