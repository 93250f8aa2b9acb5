/*
 * Checks that the file readers accept regular files only, and that they decide so without
 * blocking. The same paths go through reading whole, reading the head, opening and mapping, and
 * the error text must match that of not_regular_file_reason. Folders and missing paths are the
 * exception: there the system's own error is expected.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <expected>
#include <string>
#include <tuple>

#include "support/fifo.hpp"
#include "support/files.hpp"
#include "support/mapped_file.hpp"
#include "support/regular_file.hpp"
#include "support/temp_directory.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::support {
namespace {

using testing::Fifo;
using testing::without_waiting;

// Success becomes an empty string, so a read that wrongly succeeds fails the comparison with the
// expected text.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string() : result.error();
}

// A socket bound at the path, for as long as the object lives.
struct BoundSocket {
  explicit BoundSocket(const std::filesystem::path& path) : fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the array is copied; the zeroed structure supplies the closing
    // NUL.
    path.native().copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding alone creates the socket's file, so nothing has to listen on it.
    EXPECT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  UniqueFd fd;
};

TEST(RegularFile, ReadsDeclineAFifoADeviceAndASocketWithoutWaiting) {
  testing::TempDirectory directory;
  const Fifo fifo(directory / "fifo");
  const BoundSocket socket(directory / "socket");
  // The link stands in the middle of the path, so "devices/null" names the real device through it.
  std::filesystem::create_directory_symlink("/dev", directory / "devices");
  const std::vector<std::pair<std::filesystem::path, std::string>> cases{
      {fifo.path(), "a FIFO"},
      {directory / "socket", "a socket"},
      // A device with no end of data (/dev/zero) is declined the same way;
      // this one ends at once, so a read that failed to decline it ends too.
      {"/dev/null", "a character device"},
      // Followed through a link, as an open would.
      {directory / "devices" / "null", "a character device"},
  };
  for (const auto& [path, kind] : cases) {
    const auto expected = path.string() + " is " + kind + ", not a regular file";
    // Opening a FIFO for reading normally blocks until a writer comes. All four calls run inside
    // without_waiting, and released must stay false for each path.
    const auto read = without_waiting({&fifo}, [&] {
      return std::tuple{error_of(files::read_all(path)), error_of(files::read_head(path, 10)),
                        error_of(open_regular_file(path)), MappedFile::open(path).has_value()};
    });
    EXPECT_FALSE(read.released) << path;
    const auto& [all, head, opened, mapped] = read.value;
    EXPECT_EQ(all, expected);
    EXPECT_EQ(head, expected);
    EXPECT_EQ(opened, expected);
    EXPECT_FALSE(mapped) << path;
    EXPECT_EQ(not_regular_file_reason(path).value_or(""), expected);
  }
}

TEST(RegularFile, ReadsFilesAndLeavesFoldersAndMissingPathsToTheSystem) {
  testing::TempDirectory directory;
  testing::write_file(directory / "a.txt", "text\n");
  EXPECT_EQ(files::read_all(directory / "a.txt").value_or(""), "text\n");
  EXPECT_EQ(files::read_head(directory / "a.txt", 2).value_or(""), "te");
  EXPECT_EQ(error_of(files::read_all(directory.path())), "Is a directory (os error 21)");
  EXPECT_EQ(error_of(files::read_all(directory / "missing")), "No such file or directory (os error 2)");
  // No reason is given for a folder or a missing path either, which leaves room for the system
  // errors expected above.
  for (const auto& path : {directory / "a.txt", directory.path(), directory / "missing"}) {
    EXPECT_FALSE(not_regular_file_reason(path)) << path;
  }
}

}  // namespace
}  // namespace quorvanta::support
