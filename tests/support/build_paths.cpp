/*
 * Turns the paths the build passes in as macros into filesystem paths, for the tests to look up.
 */
#include "support/build_paths.hpp"

namespace quorvanta::testing {

std::filesystem::path application_executable() { return QUORVANTA_EXECUTABLE; }

std::filesystem::path test_data_directory() { return QUORVANTA_TEST_DATA_DIR; }

std::filesystem::path fuzz_corpus_directory() {
  // Two steps up lead from tests/data to the source tree's root.
  return test_data_directory().parent_path().parent_path() / "fuzz" / "corpus";
}

std::filesystem::path bench_fixtures_directory() {
  return test_data_directory().parent_path().parent_path() / "bench" / "fixtures";
}

std::filesystem::path fixture_cache_directory() { return QUORVANTA_FIXTURE_CACHE_DIR; }

}  // namespace quorvanta::testing
