#pragma once
// A repository for the per-file patch, staging and line-edit commands, with
// the file's texts on both sides and an undo round-trip check.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "commit_details/patch_lines.hpp"
#include "working_tree_repository.hpp"

namespace quorvanta::testing {

// Patch line records as the interface holds them, read back into the native form.
inline std::vector<commit_details::patch::PatchLine> patch_lines(const Json& records) {
  using commit_details::patch::PatchLineEnding;
  using commit_details::patch::PatchLineKind;
  std::vector<commit_details::patch::PatchLine> lines;
  for (const auto& record : records) {
    commit_details::patch::PatchLine line;
    for (auto kind : {PatchLineKind::Metadata, PatchLineKind::Hunk, PatchLineKind::Context,
                      PatchLineKind::Addition, PatchLineKind::Deletion, PatchLineKind::NoNewline}) {
      if (commit_details::patch::to_string(kind) == record["kind"]) line.kind = kind;
    }
    for (auto ending : {PatchLineEnding::Lf, PatchLineEnding::CrLf, PatchLineEnding::None}) {
      if (commit_details::patch::to_string(ending) == record["lineEnding"]) line.line_ending = ending;
    }
    line.content = record["content"];
    lines.push_back(std::move(line));
  }
  return lines;
}

class PatchRepository : public WorkingTreeRepository {
 public:
  // The `patch` record of query_working_tree_file_patch.
  Json patch(const std::string& file, bool staged, std::string_view whitespace = "show",
             Json context_lines = nullptr) {
    auto answer = call("query_working_tree_file_patch", {{"filePath", file},
                                                         {"staged", staged},
                                                         {"whitespace", whitespace},
                                                         {"contextLines", context_lines},
                                                         {"generation", 7}});
    if (!answer) throw std::runtime_error(answer.error());
    return (*answer)["patch"];
  }

  // The first diff line of the file's current diff with that content.
  Json line(const std::string& file, bool staged, std::string_view content) {
    const auto records = patch(file, staged);
    for (const auto& line : records["lines"]) {
      if (line["content"] == content) return line;
    }
    throw std::runtime_error(fmt::format("no diff line {} in {}", content, file));
  }

  std::string staged_text(const std::string& file) const { return git({"show", ":" + file}); }
  std::string text(const std::string& file) const { return read_file(path() / file); }
  void write(const std::string& file, std::string_view bytes) const {
    write_file(path() / file, bytes);
  }

  // Undo brings back `before` and reports the label; redo brings back the
  // state the action left.
  void expect_undo_round_trip(const std::string& before, std::string_view label) {
    const auto after = state();
    ASSERT_NE(before, after) << "the action changed nothing";
    const auto undone = undo();
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ((*undone)["message"], fmt::format("Undid {}.", label));
    EXPECT_EQ(state(), before);
    const auto redone = redo();
    ASSERT_TRUE(redone) << redone.error();
    EXPECT_EQ(state(), after);
  }
};

}  // namespace quorvanta::testing
