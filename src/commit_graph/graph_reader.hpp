#pragma once
// Reads commits out of the commit-graph Git keeps beside a repository's
// objects: each commit's parents and its topological level (one more than
// the highest level among its parents, so a commit always stands above every
// ancestor). Git reads the single file "info/commit-graph" when there is one
// and otherwise the layers "info/commit-graphs/commit-graph-chain" lists;
// so does this reader. The files are mapped, so a lookup touches only the
// few pages its binary search needs.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/mapped_file.hpp"

namespace quorvanta::commit_graph {

using CommitId = std::array<unsigned char, 20>;  // SHA-1; other object formats are not read

struct GraphCommit {
  std::uint32_t level = 0;
  std::vector<CommitId> parents;  // in the commit's order
};

class GraphReader {
 public:
  // The graph Git would read below `objects_directory`; nothing when there
  // is none, a file is malformed or a layer does not name the layers below it.
  static std::optional<GraphReader> open(const std::filesystem::path& objects_directory);

  // The commit when the graph holds it, nothing when it does not, an error
  // when the entry points outside the graph or has no level.
  [[nodiscard]] std::expected<std::optional<GraphCommit>, std::string> find(const CommitId& id) const;

  struct Layer;
  GraphReader(GraphReader&&) noexcept;
  GraphReader& operator=(GraphReader&&) noexcept;
  ~GraphReader();

 private:
  GraphReader() = default;
  [[nodiscard]] std::optional<CommitId> id_at(std::uint32_t position) const;

  std::vector<Layer> layers_;  // the base first
};

}  // namespace quorvanta::commit_graph
