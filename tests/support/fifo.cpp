#include "support/fifo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace quorvanta::testing {

Fifo::Fifo(std::filesystem::path path) : path_(std::move(path)) {
  std::filesystem::create_directories(path_.parent_path());
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_.string());
}

Fifo::~Fifo() {
  // A reader left waiting (a failed test's) goes on before the FIFO goes.
  release();
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

void Fifo::release() const {
  // Opening the writing end without waiting succeeds only while a reader has
  // the FIFO open or waits in its open; closing it at once gives that reader
  // the end of the data.
  for (int attempt = 0; attempt < 64; ++attempt) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    ::close(fd);
  }
}

}  // namespace quorvanta::testing
