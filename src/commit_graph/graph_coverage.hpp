#pragma once
// Whether a repository's commit-graph files know a set of commits. Reads
// only the header, the chunk table, the fan-out and the few id slots a
// binary search touches, so the check costs a handful of small reads however
// large the graph is.

#include <filesystem>
#include <string>
#include <vector>

namespace quorvanta::commit_graph {

// The graph files Git reads, in its object directory: the single file, or
// the files a split chain lists.
struct GraphFiles {
  std::vector<std::filesystem::path> files;
  bool split = false;  // a chain exists (later writes add to it)
};
GraphFiles graph_files(const std::filesystem::path& objects_directory);

// True when every id (40 hexadecimal digits) is in one of the files. No file,
// an unreadable or malformed one, or an id that is not 40 digits all answer
// false.
bool covers(const GraphFiles& graph, const std::vector<std::string>& commit_ids);

}  // namespace quorvanta::commit_graph
