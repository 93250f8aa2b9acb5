/*
 * Lists a repository's commit-graph files and tests whether they hold given commits. graph_files
 * only builds paths; covers opens each one as a GraphFile, which checks the header, finds the
 * fanout and the id list through the chunk table and keeps the 256 fanout words in memory. Each
 * step of an id search then reads one 20-byte slot through the descriptor. A failed read comes
 * back as nothing from open and as false from contains, so doubt ends as "not covered".
 */
#include "commit_graph/graph_coverage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "commit_graph/file_format.hpp"
#include "support/files.hpp"
#include "support/regular_file.hpp"
#include "support/text_lines.hpp"
#include "support/unique_fd.hpp"

namespace quorvanta::commit_graph {
namespace {

using namespace file_format;
using Id = ObjectId;

// pread takes its own offset and leaves the descriptor's position alone, so reads may come in any
// order. It may deliver fewer bytes than asked, hence the loop; end of file (0) and errors (-1)
// both give false, with the buffer perhaps partly filled.
bool read_at(int fd, void* buffer, std::size_t size, std::uint64_t offset) {
  auto* target = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    const ssize_t got = ::pread(fd, target, size, static_cast<off_t>(offset));
    if (got <= 0) return false;
    target += got;
    size -= static_cast<std::size_t>(got);
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

// One open graph file: where its id list lies and how it fans out.
class GraphFile {
 public:
  static std::optional<GraphFile> open(const std::filesystem::path& path) {
    GraphFile file;
    auto opened = support::open_regular_file(path);
    if (!opened) return std::nullopt;
    file.fd_ = std::move(*opened);
    unsigned char header[kHeaderSize];
    if (!read_at(file.fd_.get(), header, sizeof header, 0)) return std::nullopt;
    if (big_endian(header, 4) != kSignature || header[4] != 1 || header[5] != 1) return std::nullopt;
    const std::size_t chunk_count = header[6];
    std::optional<std::uint64_t> fanout_offset;
    for (std::size_t chunk = 0; chunk < chunk_count; ++chunk) {
      unsigned char entry[kChunkEntrySize];
      if (!read_at(file.fd_.get(), entry, sizeof entry, kHeaderSize + chunk * kChunkEntrySize)) {
        return std::nullopt;
      }
      const auto id = static_cast<std::uint32_t>(big_endian(entry, 4));
      if (id == kFanoutChunk) fanout_offset = big_endian(entry + 4, 8);
      if (id == kLookupChunk) file.lookup_offset_ = big_endian(entry + 4, 8);
    }
    // Offset 0 can stand for "no id list" because the header lies there, so no chunk can start at
    // it.
    if (!fanout_offset || file.lookup_offset_ == 0) return std::nullopt;
    unsigned char fanout[kFanoutSize];
    if (!read_at(file.fd_.get(), fanout, sizeof fanout, *fanout_offset)) return std::nullopt;
    for (std::size_t slot = 0; slot < 256; ++slot) {
      file.fanout_[slot] = static_cast<std::uint32_t>(big_endian(fanout + slot * 4, 4));
    }
    return file;
  }

  bool contains(const Id& id) const {
    // Slot n counts the ids whose first byte is at most n, so the slot before it gives the start.
    // With 5 in slot 1 and 9 in slot 2, an id beginning with byte 2 is sought at indexes 5 to 8,
    // first at 7. Byte 0 has no slot before it and starts at 0.
    std::uint32_t low = id[0] == 0 ? 0 : fanout_[id[0] - 1];
    std::uint32_t high = fanout_[id[0]];
    while (low < high) {
      const std::uint32_t middle = low + (high - low) / 2;
      Id found;
      // The index is widened before it is multiplied; in 32 bits the product would wrap from about
      // 215 million ids on.
      if (!read_at(fd_.get(), found.data(), kIdSize, lookup_offset_ + std::uint64_t{middle} * kIdSize)) {
        return false;
      }
      const int order = std::memcmp(found.data(), id.data(), kIdSize);
      if (order == 0) return true;
      if (order < 0) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return false;
  }

 private:
  GraphFile() = default;
  support::UniqueFd fd_;
  std::uint64_t lookup_offset_ = 0;
  std::array<std::uint32_t, 256> fanout_{};
};

}  // namespace

GraphFiles graph_files(const std::filesystem::path& objects_directory) {
  const auto info = objects_directory / "info";
  GraphFiles graph;
  std::error_code error;
  if (std::filesystem::is_regular_file(info / "commit-graph", error)) {
    graph.files.push_back(info / "commit-graph");
  }
  const auto chain = support::files::read_all(info / "commit-graphs" / "commit-graph-chain");
  // A missing chain file counts as an empty one. The first non-empty line sets split, even when
  // the single file is already listed.
  for (const std::string_view line : chain ? support::split_lines(*chain) : std::vector<std::string_view>{}) {
    if (line.empty()) continue;
    graph.split = true;
    graph.files.push_back(info / "commit-graphs" / ("graph-" + std::string(line) + ".graph"));
  }
  return graph;
}

bool covers(const GraphFiles& graph, const std::vector<std::string>& commit_ids) {
  std::vector<GraphFile> files;
  for (const auto& path : graph.files) {
    // A file that does not open is dropped, and the others can still answer for an id. Those that
    // open stay open for the whole call, so their fanouts are read once.
    if (auto file = GraphFile::open(path)) files.push_back(std::move(*file));
  }
  // Without this check an empty id list would count as covered with no graph at all; with one open
  // file it does give true.
  if (files.empty()) return false;
  for (const auto& text : commit_ids) {
    const auto id = file_format::parse_hex_id(text);
    if (!id) return false;
    bool found = false;
    for (const auto& file : files) {
      if (file.contains(*id)) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

}  // namespace quorvanta::commit_graph
