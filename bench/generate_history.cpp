// Writes a `git fast-import` stream of a deterministic history: a main line
// with a short topic branch merged back every 50 commits, one commit that
// touches 2,000 files, a long file that many commits edit (for blame), and
// exactly one subject holding the rare word "zephyrquartz" (for search).
//
//   generate_history <commit count> [<tag count>] | git fast-import --quiet

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kFileCount = 1000;
constexpr int kLongFileLines = 20'000;
constexpr int kTopicEvery = 50;
constexpr int kTopicLength = 5;
// A topic takes this many commits plus one for its merge, and all of them count towards the
// requested total.
constexpr std::int64_t kStartTime = 1'600'000'000;

// Both tables need at least 12 entries, because subject_for indexes them modulo a literal 12.
const char* const kWords[] = {"fix",    "add",  "tidy",   "speed up", "document", "refactor",
                              "rename", "drop", "harden", "measure",  "simplify", "split"};
const char* const kAreas[] = {"parser", "renderer", "cache", "index", "network", "storage",
                              "cli",    "graph",    "diff",  "merge", "config",  "tests"};

// Writes commits to standard output and carries the last mark and timestamp from one to the next.
// Marks run 1, 2, 3 in output order, so a commit can name as parent just what was written before
// it.
struct Stream {
  std::uint64_t mark = 0;
  std::int64_t time = kStartTime;

  // fast-import reads exactly the announced number of bytes, so the size counts bytes, not
  // characters; the newline after them is an optional separator.
  static void data(const std::string& bytes) {
    std::printf("data %zu\n", bytes.size());
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::putchar('\n');
  }

  std::uint64_t commit(const char* branch, const std::string& subject, std::uint64_t parent,
                       std::uint64_t merged, const std::string& changes) {
    // Incremented before use, so the first mark is 1 and 0 stays free to mean "no parent" or "no
    // merge" below.
    ++mark;
    // A fixed step instead of the clock keeps the output identical between runs with the same
    // arguments.
    time += 37;
    std::printf("commit refs/heads/%s\nmark :%llu\n", branch, static_cast<unsigned long long>(mark));
    std::printf("author Bench Author <author@bench.test> %lld +0000\n", static_cast<long long>(time));
    std::printf("committer Bench Committer <committer@bench.test> %lld +0000\n",
                static_cast<long long>(time));
    data(subject + "\n\nGenerated for benchmarks.\n");
    // An explicit parent also moves an existing branch, which lets each new topic start from the
    // current main tip and not from the previous topic.
    if (parent != 0) std::printf("from :%llu\n", static_cast<unsigned long long>(parent));
    if (merged != 0) std::printf("merge :%llu\n", static_cast<unsigned long long>(merged));
    std::fwrite(changes.data(), 1, changes.size(), stdout);
    std::putchar('\n');
    return mark;
  }
};

std::string file_path(int index) {
  return "src/area" + std::to_string(index % 40) + "/file" + std::to_string(index) + ".txt";
}

std::string file_change(int index, std::uint64_t version) {
  std::string content;
  for (int line = 0; line < 8; ++line) {
    content += "line " + std::to_string(line) + " of file " + std::to_string(index);
    if (line == static_cast<int>(version % 8)) content += " edited in version " + std::to_string(version);
    content += '\n';
  }
  return "M 100644 inline " + file_path(index) + "\ndata " + std::to_string(content.size()) + "\n" +
         content;
}

std::string long_file(std::uint64_t version) {
  std::string content;
  content.reserve(kLongFileLines * 40);
  for (int line = 0; line < kLongFileLines; ++line) {
    // Each version rewrites a band of lines, so blame has many origins.
    const bool in_band = static_cast<std::uint64_t>(line / 200) == version % (kLongFileLines / 200);
    content += "long line " + std::to_string(line) + (in_band ? " v" + std::to_string(version) : "") + "\n";
  }
  return "M 100644 inline docs/long.txt\ndata " + std::to_string(content.size()) + "\n" + content;
}

// The word changes with each number and the area every 12 numbers: 13 gives "add renderer step
// 13".
std::string subject_for(std::uint64_t n) {
  return std::string(kWords[n % 12]) + " " + kAreas[(n / 12) % 12] + " step " + std::to_string(n);
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t total = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  Stream stream;
  std::uint64_t main_tip = 0;
  std::uint64_t made = 0;
  std::uint64_t long_file_versions = 0;
  bool rare_subject_written = false;
  while (made < total) {
    const std::uint64_t n = made;
    std::string changes = file_change(static_cast<int>(n % kFileCount), n);
    std::string subject = subject_for(n);
    // Tested with >= because the middle number may belong to a topic, which this part of the loop
    // never sees. With a total of 100, numbers 50 to 55 are a topic and its merge, so 56 gets the
    // subject.
    if (!rare_subject_written && n >= total / 2) {
      subject = "zephyrquartz: the one rare subject";
      rare_subject_written = true;
    }
    if (n == 10) {  // the large commit
      changes.clear();
      for (int index = 0; index < 2000; ++index) changes += file_change(index % kFileCount + 1000, n + index);
      subject = "large commit touching 2000 files";
    }
    // The separate counter keeps versions consecutive even where a multiple of 97 falls inside a
    // topic, as 1455 does.
    if (n % 97 == 0 && long_file_versions < 400) changes += long_file(long_file_versions++);
    main_tip = stream.commit("main", subject, main_tip, 0, changes);
    ++made;

    // Starts a topic only if it fits with its merge, so the loop ends on exactly the requested
    // total: 56 commits include one, 55 do not.
    if (made % kTopicEvery == 0 && made + kTopicLength + 1 <= total) {
      std::uint64_t topic_tip = main_tip;
      for (int step = 0; step < kTopicLength; ++step) {
        topic_tip = stream.commit("topic", "topic work " + std::to_string(made), topic_tip, 0,
                                  file_change(static_cast<int>((made * 7 + step) % kFileCount), made + step));
        ++made;
      }
      main_tip = stream.commit("main", "Merge topic " + std::to_string(made), main_tip, topic_tip, "");
      ++made;
    }
  }
  // Optional extra references, spread over the history.
  const std::uint64_t tags = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 0;
  // Adding 1 maps the remainder onto existing marks, 1 to the last. With 10,000 commits, tags 0, 1
  // and 2 land on marks 1, 7920 and 5839. The mark test avoids a division by zero when no commit
  // was written.
  for (std::uint64_t tag = 0; tag < tags && stream.mark > 0; ++tag) {
    std::printf("reset refs/tags/bench-%06llu\nfrom :%llu\n\n", static_cast<unsigned long long>(tag),
                static_cast<unsigned long long>(1 + (tag * 7919) % stream.mark));
  }
  return 0;
}
