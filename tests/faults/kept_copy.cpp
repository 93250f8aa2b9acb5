/*
 * Snapshots the top-level entries of a directory into a subfolder when constructed; restore()
 * swaps the live entries for fresh copies and only reads the snapshot, so it can run repeatedly.
 */
#include "faults/kept_copy.hpp"

#include <utility>
#include <vector>

namespace quorvanta::testing::faults {

namespace fs = std::filesystem;

namespace {

constexpr auto kCopyOptions = fs::copy_options::recursive | fs::copy_options::copy_symlinks;

}  // namespace

KeptCopy::KeptCopy(fs::path root, std::string name, std::set<std::string> left_alone)
    : root_(std::move(root)), copy_(root_ / name), left_alone_(std::move(left_alone)) {
  // The snapshot's own folder must be excluded, or the constructor would copy it into itself and
  // restore() would delete it.
  left_alone_.insert(std::move(name));
  fs::create_directories(copy_);
  for (const auto& entry : fs::directory_iterator(root_)) {
    if (left_alone_.contains(entry.path().filename().string())) continue;
    fs::copy(entry.path(), copy_ / entry.path().filename(), kCopyOptions);
  }
}

void KeptCopy::restore() const {
  // Collected first, so nothing is removed while the iterator walks the directory.
  std::vector<fs::path> replaced;
  for (const auto& entry : fs::directory_iterator(root_)) {
    if (!left_alone_.contains(entry.path().filename().string())) replaced.push_back(entry.path());
  }
  for (const auto& path : replaced) fs::remove_all(path);
  for (const auto& entry : fs::directory_iterator(copy_)) {
    fs::copy(entry.path(), root_ / entry.path().filename(), kCopyOptions);
  }
}

}  // namespace quorvanta::testing::faults
