// Writes a `git fast-import` stream of a merge to plan: a base commit of
// 2,000 files, one commit of `main` that changes a file of its own, and a
// branch `incoming` of 10,000 commits that together change every one of the
// 2,000 files, so that planning its merge into `main` needs the conflict
// probe and finds none.
//
//   generate_merge | git fast-import --quiet

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int kFileCount = 2'000;
constexpr int kIncomingCommits = 10'000;
constexpr std::int64_t kStartTime = 1'600'000'000;

std::uint64_t mark = 0;
std::int64_t clock_time = kStartTime;

void data(const std::string& bytes) {
  std::printf("data %zu\n", bytes.size());
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::putchar('\n');
}

std::string file_path(int index) {
  return "src/area" + std::to_string(index % 50) + "/file" + std::to_string(index) + ".txt";
}

std::string file_content(int index, int version) {
  std::string content;
  for (int line = 0; line < 6; ++line) {
    content += "line " + std::to_string(line) + " of file " + std::to_string(index);
    content += line == 3 ? " version " + std::to_string(version) + "\n" : "\n";
  }
  return content;
}

std::string modify(const std::string& path, const std::string& content) {
  std::string change = "M 100644 inline " + path + "\n";
  change += "data " + std::to_string(content.size()) + "\n" + content + "\n";
  return change;
}

std::uint64_t commit(const char* branch, const std::string& subject, std::uint64_t parent,
                     const std::string& changes) {
  ++mark;
  clock_time += 29;
  std::printf("commit refs/heads/%s\nmark :%llu\n", branch, static_cast<unsigned long long>(mark));
  std::printf("author Bench Author <author@bench.test> %lld +0000\n",
              static_cast<long long>(clock_time));
  std::printf("committer Bench Committer <committer@bench.test> %lld +0000\n",
              static_cast<long long>(clock_time));
  data(subject + "\n");
  if (parent != 0) std::printf("from :%llu\n", static_cast<unsigned long long>(parent));
  std::fwrite(changes.data(), 1, changes.size(), stdout);
  std::putchar('\n');
  return mark;
}

}  // namespace

int main() {
  std::string files;
  for (int index = 0; index < kFileCount; ++index) files += modify(file_path(index), file_content(index, 0));
  const auto base = commit("main", "base of 2,000 files", 0, files);
  commit("main", "main's own change", base, modify("MAIN.txt", "main\n"));
  std::uint64_t parent = base;
  for (int number = 1; number <= kIncomingCommits; ++number) {
    const int index = number % kFileCount;
    parent = commit("incoming", "incoming change " + std::to_string(number), parent,
                    modify(file_path(index), file_content(index, number)));
  }
  return 0;
}
