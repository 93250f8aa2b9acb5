// Writes a deterministic working tree of files for status benchmarks.
//
//   generate_worktree <directory> create <file count>
//   generate_worktree <directory> change <modified count> <untracked count>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

// A hundred consecutive indexes share a folder, so index 233 gives dir2/file233.txt. Both modes
// build their paths here, which is how a change finds the file an earlier create wrote.
std::filesystem::path file_path(const std::filesystem::path& root, int index) {
  return root / ("dir" + std::to_string(index / 100)) / ("file" + std::to_string(index) + ".txt");
}

// The folders are made first because an ofstream does not create them; truncating lets a rerun
// replace old content.
void write(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: generate_worktree <directory> create <n> | change <modified> <untracked>\n", stderr);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const std::string_view mode = argv[2];
  if (mode == "create") {
    const int count = std::atoi(argv[3]);
    for (int index = 0; index < count; ++index) {
      write(file_path(root, index), "file " + std::to_string(index) + "\nsecond line\nthird line\n");
    }
    return 0;
  }
  // Without a fifth argument this mode falls through to the "unknown mode" message and exit status
  // 2.
  if (mode == "change" && argc >= 5) {
    const int modified = std::atoi(argv[3]);
    const int untracked = std::atoi(argv[4]);
    // Spread the changes over the tree: every 33rd file.
    for (int step = 0; step < modified; ++step) {
      // Steps 0, 1 and 2 rewrite files 0, 33 and 66. A tree of 2,000 files has 61 such indexes (0
      // to 1980); later steps would add new files instead.
      write(file_path(root, step * 33), "file " + std::to_string(step * 33) + "\nchanged\nthird line\nadded\n");
    }
    for (int index = 0; index < untracked; ++index) {
      write(root / "untracked" / ("new" + std::to_string(index) + ".txt"), "new\n");
    }
    return 0;
  }
  std::fputs("unknown mode\n", stderr);
  return 2;
}
