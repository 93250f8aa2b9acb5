// Times the agent transcript reader on a 32 MiB Claude Code session file: a
// full read (the first poll of a session), an unchanged poll answered from the
// cache, and, for scale, reading the file's bytes alone. Prints the medians.
//
//   transcript_bench [runs]
//
// The session file is written under a private HOME in a temporary directory,
// which is removed afterwards.

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/json.hpp"
#include "terminal/terminal_manager.hpp"
#include "timing.hpp"

namespace {
using quorvanta::bench::median;
using quorvanta::bench::timed_ms;

using namespace quorvanta;
namespace fs = std::filesystem;

constexpr std::string_view kSession = "b3c4d5e6-0000-4000-8000-000000000001";

// User, assistant and progress records in turn, about 1.5 KiB each; most of
// the bytes sit in tool input and progress data, as in a real session, so the
// counted text stays within the cache's limit.
std::uint64_t write_transcript(const fs::path& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  const std::string words(300, 'w');
  const std::string tool_input(1500, 'i');
  std::uint64_t written = 0;
  for (int n = 0; written < bytes; ++n) {
    Json record;
    const std::string timestamp = fmt::format("2025-01-01T{:02}:{:02}:{:02}.{:03}Z", n / 360000 % 24,
                                              n / 6000 % 60, n / 100 % 60, n % 1000);
    if (n % 3 == 0) {
      record = {{"type", "user"}, {"uuid", fmt::format("u{}", n)}, {"timestamp", timestamp},
                {"message", {{"role", "user"}, {"content", fmt::format("question {} {}", n, words)}}}};
    } else if (n % 3 == 1) {
      record = {{"type", "assistant"}, {"uuid", fmt::format("a{}", n)}, {"timestamp", timestamp},
                {"message", {{"id", fmt::format("m{}", n)},
                             {"content", Json::array({{{"type", "text"}, {"text", words}},
                                                      {{"type", "tool_use"}, {"name", "Bash"},
                                                       {"input", {{"command", tool_input}}}}})}}}};
    } else {
      record = {{"type", "progress"}, {"timestamp", timestamp}, {"data", tool_input}};
    }
    const auto line = record.dump() + "\n";
    out << line;
    written += line.size();
  }
  return written;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::string pattern = (fs::temp_directory_path() / "transcript-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path root(pattern);
  ::setenv("HOME", root.c_str(), 1);
  ::unsetenv("CODEX_HOME");
  const auto folder = root / ".claude/projects/-work";
  fs::create_directories(folder);
  const auto file = folder / (std::string(kSession) + ".jsonl");
  const auto size = write_transcript(file, terminal::kTranscriptReadWindow);

  std::vector<double> full, unchanged, rescans, bytes_only;
  std::size_t messages = 0;
  for (int run = 0; run < runs; ++run) {
    bytes_only.push_back(timed_ms([&] {
      std::ifstream in(file, std::ios::binary);
      std::string text(size, '\0');
      if (!in.read(text.data(), static_cast<std::streamsize>(size))) std::abort();
    }));
    terminal::TerminalManager manager;
    full.push_back(timed_ms([&] {
      messages = manager.read_agent_session_messages("claude", kSession, std::nullopt, false)
                     .messages.size();
    }));
    // Answered from the cache: one lookup and one metadata call; every fifth
    // poll rescans the sub-agents and compares the merged list (timed apart).
    for (int i = 0; i < 1000; ++i) {
      const double ms = timed_ms([&] {
        if (!manager.read_agent_session_messages("claude", kSession, 1, false).messages.empty()) {
          std::abort();
        }
      });
      (i % 5 == 4 ? rescans : unchanged).push_back(ms);
    }
  }
  fs::remove_all(root);

  fmt::print("transcript of {:.1f} MiB, {} messages, {} runs\n", size / 1048576.0, messages, runs);
  fmt::print("| case | median ms |\n|---|---:|\n");
  fmt::print("| full read (first poll) | {:.1f} |\n", median(full));
  fmt::print("| unchanged poll with the known revision | {:.4f} |\n", median(unchanged));
  fmt::print("| fifth unchanged poll (sub-agent rescan) | {:.1f} |\n", median(rescans));
  fmt::print("| reading the file's bytes alone | {:.1f} |\n", median(bytes_only));
  return 0;
}
