/*
 * Loads a commit-graph as a stack of mapped layers and answers lookups from it. GraphReader::open
 * takes the single file as one layer, or reads the chain from the base up, and refuses the whole
 * graph if one layer fails its checks. Layer::read checks chunk bounds and sizes once, so that
 * later lookups can use plain pointers into the mapping. find locates an id in a layer, decodes
 * its data entry and turns parent positions, which count through all layers from the base, back
 * into ids with id_at.
 */
#include "commit_graph/graph_reader.hpp"

#include <cstring>
#include <map>

#include "commit_graph/file_format.hpp"
#include "support/files.hpp"
#include "support/text_lines.hpp"

namespace quorvanta::commit_graph {
namespace {

using namespace file_format;

constexpr std::size_t kDataSize = kIdSize + 16;  // tree, two parents, level and time
constexpr std::uint32_t kDataChunk = 0x43444154;      // "CDAT"
constexpr std::uint32_t kEdgeChunk = 0x45444745;      // "EDGE"
constexpr std::uint32_t kBaseChunk = 0x42415345;      // "BASE"
constexpr std::uint32_t kNoParent = 0x70000000;
constexpr std::uint32_t kMoreParents = 0x80000000;   // the second parent field points into EDGE
constexpr std::uint32_t kLastEdge = 0x80000000;
constexpr std::uint32_t kPositionMask = 0x7fffffff;
constexpr std::uint32_t kLevelNotComputed = 0;
constexpr std::uint32_t kLevelCapped = 0x3fffffff;

}  // namespace

// One mapped file with pointers to its chunks. The pointers lead into the mapping that `file`
// owns, so they are good only as long as it is; edges and bases stay null when the layer has no
// such chunk or no layers below.
struct GraphReader::Layer {
  support::MappedFile file;
  const unsigned char* fanout = nullptr;
  const unsigned char* ids = nullptr;
  const unsigned char* data = nullptr;
  const unsigned char* edges = nullptr;
  std::size_t edge_count = 0;
  const unsigned char* bases = nullptr;  // the ids of the layers below, base first
  std::uint32_t count = 0;
  std::uint32_t first_position = 0;  // commits in the layers below

  // A layer whose chunks all lie inside the file and have their sizes.
  static std::optional<Layer> read(const std::filesystem::path& path, std::size_t layers_below) {
    auto mapped = support::MappedFile::open(path);
    if (!mapped) return std::nullopt;
    Layer layer{std::move(*mapped)};
    const auto bytes = layer.file.bytes();
    // The size test comes first, since the tests after it read header bytes. Byte 7 holds the
    // number of layers below, so a file standing at the wrong height in the chain is refused.
    if (bytes.size() < kHeaderSize || word(bytes.data()) != kSignature || bytes[4] != 1 ||
        bytes[5] != 1 || bytes[7] != layers_below) {
      return std::nullopt;
    }
    const std::size_t chunk_count = bytes[6];
    // The table has one entry more than there are chunks, and the last one only marks where the
    // final chunk ends. Three chunks need 8 + 4 * 12 = 56 bytes.
    if (kHeaderSize + (chunk_count + 1) * kChunkEntrySize > bytes.size()) return std::nullopt;
    std::map<std::uint32_t, std::pair<std::uint64_t, std::uint64_t>> chunks;  // id to offset, size
    for (std::size_t chunk = 0; chunk < chunk_count; ++chunk) {
      const unsigned char* entry = bytes.data() + kHeaderSize + chunk * kChunkEntrySize;
      const std::uint64_t offset = big_endian(entry + 4, 8);
      // A chunk's size is not stored: it ends where the next entry's chunk begins. Checking the
      // order before subtracting keeps the size from wrapping below zero.
      const std::uint64_t end = big_endian(entry + kChunkEntrySize + 4, 8);
      if (offset > end || end > bytes.size()) return std::nullopt;
      chunks[word(entry)] = {offset, end - offset};
    }
    const auto chunk = [&](std::uint32_t id) -> const std::pair<std::uint64_t, std::uint64_t>* {
      const auto found = chunks.find(id);
      return found == chunks.end() ? nullptr : &found->second;
    };
    const auto* fanout = chunk(kFanoutChunk);
    const auto* ids = chunk(kLookupChunk);
    const auto* data = chunk(kDataChunk);
    if (fanout == nullptr || ids == nullptr || data == nullptr || fanout->second != kFanoutSize) {
      return std::nullopt;
    }
    layer.fanout = bytes.data() + fanout->first;
    // The last fanout slot counts ids with any first byte, which makes it the layer's commit
    // count. Both arrays must match it exactly, so an index below count stays inside them.
    layer.count = word(layer.fanout + 255 * 4);
    if (ids->second != std::uint64_t{layer.count} * kIdSize ||
        data->second != std::uint64_t{layer.count} * kDataSize) {
      return std::nullopt;
    }
    layer.ids = bytes.data() + ids->first;
    layer.data = bytes.data() + data->first;
    if (const auto* edges = chunk(kEdgeChunk)) {
      if (edges->second % 4 != 0) return std::nullopt;
      layer.edges = bytes.data() + edges->first;
      layer.edge_count = edges->second / 4;
    }
    if (layers_below > 0) {
      const auto* bases = chunk(kBaseChunk);
      if (bases == nullptr || bases->second != layers_below * kIdSize) return std::nullopt;
      layer.bases = bytes.data() + bases->first;
    }
    return layer;
  }

  // Gives the index within this layer, not a graph-wide position; add first_position for that.
  [[nodiscard]] std::optional<std::uint32_t> index_of(const CommitId& id) const {
    std::uint32_t low = id[0] == 0 ? 0 : word(fanout + (id[0] - 1) * 4);
    std::uint32_t high = word(fanout + id[0] * 4);
    // Layer::read looks only at the last fanout slot, so the two used here are checked now. A slot
    // above count would send the search past the end of the id list.
    if (high > count || low > high) return std::nullopt;
    while (low < high) {
      const std::uint32_t middle = low + (high - low) / 2;
      const int order = std::memcmp(ids + std::size_t{middle} * kIdSize, id.data(), kIdSize);
      if (order == 0) return middle;
      if (order < 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return std::nullopt;
  }
};

// Defaulted here because the header only declares Layer, and moving or destroying the vector of
// layers needs the complete type.
GraphReader::GraphReader(GraphReader&&) noexcept = default;
GraphReader& GraphReader::operator=(GraphReader&&) noexcept = default;
GraphReader::~GraphReader() = default;

std::optional<GraphReader> GraphReader::open(const std::filesystem::path& objects_directory) {
  const auto info = objects_directory / "info";
  GraphReader reader;
  std::error_code error;
  // Once the single file exists the chain is not consulted, even if the file turns out to be
  // malformed.
  if (std::filesystem::exists(info / "commit-graph", error)) {
    auto layer = Layer::read(info / "commit-graph", 0);
    if (!layer) return std::nullopt;
    reader.layers_.push_back(std::move(*layer));
    return reader;
  }
  const auto chain = support::files::read_all(info / "commit-graphs" / "commit-graph-chain");
  if (!chain) return std::nullopt;
  std::vector<CommitId> names;
  std::uint64_t positions = 0;
  for (const std::string_view line_view : support::split_lines(*chain)) {
    const std::string line(line_view);
    const auto name = parse_hex_id(line);
    if (!name) return std::nullopt;
    auto layer = Layer::read(info / "commit-graphs" / ("graph-" + line + ".graph"), names.size());
    if (!layer) return std::nullopt;
    // Each layer must name the layers below it, base first, just as the chain listed them.
    // Otherwise its parent positions would be counted against other commits. The base has no names
    // to compare, so its null bases pointer is not touched.
    for (std::size_t below = 0; below < names.size(); ++below) {
      if (std::memcmp(layer->bases + below * kIdSize, names[below].data(), kIdSize) != 0) {
        return std::nullopt;
      }
    }
    // Positions run on from layer to layer: with 100 commits in the base and 40 above, the second
    // layer starts at 100 and its index 7 is position 107. The cast loses nothing, as the sum has
    // already passed the limit below in the previous round.
    layer->first_position = static_cast<std::uint32_t>(positions);
    positions += layer->count;
    if (positions > kPositionMask) return std::nullopt;
    names.push_back(*name);
    reader.layers_.push_back(std::move(*layer));
  }
  if (reader.layers_.empty()) return std::nullopt;
  return reader;
}

// The layers' ranges follow one another without overlap, so at most one matches; a position past
// the top layer gives nothing.
std::optional<CommitId> GraphReader::id_at(std::uint32_t position) const {
  for (const auto& layer : layers_) {
    if (position >= layer.first_position && position - layer.first_position < layer.count) {
      CommitId id;
      std::memcpy(id.data(), layer.ids + std::size_t{position - layer.first_position} * kIdSize, kIdSize);
      return id;
    }
  }
  return std::nullopt;
}

std::expected<std::optional<GraphCommit>, std::string> GraphReader::find(const CommitId& id) const {
  // A commit sits in one layer; layers above may only point down.
  for (std::size_t layer_index = layers_.size(); layer_index-- > 0;) {
    const Layer& layer = layers_[layer_index];
    const auto index = layer.index_of(id);
    if (!index) continue;
    const unsigned char* entry = layer.data + std::size_t{*index} * kDataSize;
    GraphCommit commit;
    // The level fills the upper 30 bits of this word, and the lower two belong to the commit time.
    // A word of 13 (binary 1101) gives level 3.
    commit.level = word(entry + 28) >> 2;
    if (commit.level == kLevelNotComputed || commit.level >= kLevelCapped) {
      return std::unexpected("a commit-graph written without levels");
    }
    // Masking drops the top bit, which marks the last entry of an edge list and is not part of the
    // position.
    const auto add_parent = [&](std::uint32_t position) -> bool {
      const auto parent = id_at(position & kPositionMask);
      if (!parent) return false;
      commit.parents.push_back(*parent);
      return true;
    };
    const std::uint32_t first = word(entry + kIdSize);
    const std::uint32_t second = word(entry + kIdSize + 4);
    if (first != kNoParent && !add_parent(first)) return std::unexpected("a parent outside the commit-graph");
    if (second == kNoParent) return commit;
    if ((second & kMoreParents) == 0) {
      if (!add_parent(second)) return std::unexpected("a parent outside the commit-graph");
      return commit;
    }
    // With more than two parents, the second field holds an index into this layer's edge list,
    // where the second and later parents stand. A field of 0x80000005 starts at edge 5; if the
    // values there are 7 and 0x80000009, positions 7 and 9 are added and the list ends.
    for (std::size_t edge = second & kPositionMask;; ++edge) {
      // Stops a list that lacks its end mark, and also covers a layer without an edge chunk: its
      // edge_count is 0, so the null pointer is not read.
      if (edge >= layer.edge_count) return std::unexpected("an edge outside the commit-graph");
      const std::uint32_t value = word(layer.edges + edge * 4);
      if (!add_parent(value)) return std::unexpected("a parent outside the commit-graph");
      if ((value & kLastEdge) != 0) break;
    }
    return commit;
  }
  return std::optional<GraphCommit>{};
}

}  // namespace quorvanta::commit_graph
