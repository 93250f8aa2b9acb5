// Every input of the checked-in fuzz corpora, replayed through the same entry
// functions libFuzzer drives (`make fuzz`), so a parser that crashes, reads
// out of bounds (under the sanitizers of the fuzz build) or breaks a property
// on a kept input fails the suite.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/fuzz_entries.hpp"
#include "support/build_paths.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entry_names() {
  std::vector<std::string> names;
  for (const auto& entry : fuzz::fuzz_entries()) names.emplace_back(entry.name);
  return names;
}

class FuzzCorpus : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, EveryKeptInputParses) {
  const auto* entry = fuzz::find_fuzz_entry(GetParam());
  ASSERT_NE(entry, nullptr);
  const auto folder = fuzz_corpus_directory() / GetParam();
  ASSERT_TRUE(fs::is_directory(folder)) << folder;
  std::vector<fs::path> inputs;
  for (const auto& file : fs::directory_iterator(folder)) inputs.push_back(file.path());
  std::ranges::sort(inputs);
  ASSERT_FALSE(inputs.empty()) << "no seed in " << folder;
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    entry->run(read_file(input));
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, FuzzCorpus, ::testing::ValuesIn(entry_names()),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quorvanta::testing
