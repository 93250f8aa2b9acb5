/*
 * Hands one input to the parsers of Git output, saved program state, transcripts and JSON answers.
 * Each entry function takes the raw bytes, and most throw the results away, because a crash or a
 * sanitizer report is the finding. Where a format can also be written, or two results must agree,
 * the function checks that property and ends in broken_property when it fails. The table near the
 * end ties each function to its name, and find_fuzz_entry looks that name up for a driver. The
 * functions share no changing state, so inputs can run in any order.
 */
#include "fuzz_entries.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_set>

#include "commit_details/changed_files.hpp"
#include "commit_details/line_blame.hpp"
#include "commit_details/patch_lines.hpp"
#include "history/history_cursor.hpp"
#include "history_actions/interactive_rebase.hpp"
#include "history_actions/todo_items.hpp"
#include "hosting/inbox_query.hpp"
#include "hosting/linked_tickets.hpp"
#include "hosting/merged_prs/merged_answer.hpp"
#include "hosting/pr_details/details_answer.hpp"
#include "hosting/pr_files/file_reading.hpp"
#include "hosting/run_details.hpp"
#include "hosting/snapshot.hpp"
#include "hosting/workflow_references.hpp"
#include "reference_filter/reference_filter.hpp"
#include "references/reference_records.hpp"
#include "support/json.hpp"
#include "terminal/record_keys.hpp"
#include "terminal/transcript_records.hpp"
#include "working_tree/conflict_blocks.hpp"
#include "working_tree/status_readers.hpp"

namespace quorvanta::fuzz {
namespace {

using reference_filter::ReferenceKind;

// The lines of the data, without their line feeds.
std::vector<std::string_view> lines_of(std::string_view data) {
  // The views point into the data, so they are valid only as long as it is. "a\n\nb" gives "a", ""
  // and "b"; "a\n" gives just "a", since the loop ends once nothing is left after the last line
  // feed.
  std::vector<std::string_view> lines;
  while (!data.empty()) {
    const auto end = data.find('\n');
    lines.push_back(data.substr(0, end));
    // A last line without a line feed must leave here: npos + 1 wraps to 0, so remove_prefix would
    // drop nothing and the loop would never end.
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 1);
  }
  return lines;
}

void porcelain_v1_status(std::string_view data) {
  (void)working_tree::status::parse_porcelain_v1(data);
}

// The three parsers expect different layouts, yet each gets the whole input, so each also meets
// text meant for the others.
void porcelain_v2_status(std::string_view data) {
  (void)working_tree::status::parse_porcelain_v2(data);
  (void)working_tree::status::gitlink_paths(data);
  (void)working_tree::status::nul_separated_paths(data);
}

void patch_lines(std::string_view data) {
  namespace patch = commit_details::patch;
  (void)patch::parse_patch_lines(data);
  (void)patch::is_binary_patch_text(data);
  for (const auto line : lines_of(data)) {
    (void)patch::patch_line_kind(line);
    (void)patch::parse_hunk_starts(line);
  }
}

// The split halves go through the commit parsers first; the working tree's own numstat parser then
// reads the unsplit input, whether or not those succeeded.
void numstat_raw(std::string_view data) {
  namespace files = commit_details::files;
  const auto [raw, numstat] = files::split_raw_and_numstat(data);
  auto changes = files::parse_raw_changes(raw);
  auto statistics = files::parse_numstat(numstat);
  // Joining the two lists needs both parses to succeed. They are moved in, so neither may be read
  // afterwards.
  if (changes && statistics) (void)files::changed_files(std::move(*changes), std::move(*statistics));
  (void)working_tree::status::parse_numstat(data);
}

void blame_porcelain(std::string_view data) {
  // The gaps in this set let an input hold numbers that are wanted and numbers that are not.
  const std::unordered_set<std::uint64_t> wanted = {1, 2, 3, 5, 8, 13};
  (void)commit_details::patch::parse_line_blame(data, wanted);
}

void reference_filter_text(std::string_view data) {
  const auto filter = reference_filter::parse_reference_filter(data);
  // The filter keeps its terms in two lists, which must have the same length. This is checked
  // before any matching is tried.
  if (filter.terms.size() != filter.compiled_terms.size()) {
    broken_property("reference_filter", "terms and compiled terms differ in number");
  }
  reference_filter::ReferenceLocation location;
  location.remote_names = {"origin"};
  location.on_remote = true;
  // Each kind meets each name, 12 pairs in all, including odd ones such as a tag called
  // "origin/main". The location knows the remote "origin", so names with and without its prefix
  // are both tried.
  for (const auto kind : {ReferenceKind::Branch, ReferenceKind::Remote, ReferenceKind::Tag}) {
    for (const std::string_view name : {"main", "origin/main", "v1.0", "feature/x-1"}) {
      (void)filter.matches(kind, name);
      (void)filter.matches_at(kind, name, location);
      (void)filter.matches_focus_at(kind, name, location);
    }
  }
  (void)reference_filter::split_terms(data);
}

// A cursor that decodes encodes to a text that decodes to the same cursor.
void history_cursor(std::string_view data) {
  const auto cursor = history::decode_cursor(data);
  // Refusing an input is a normal outcome; only a cursor that was accepted has to survive the
  // round trip.
  if (!cursor) return;
  // The cursors are compared and not the texts, because the input may spell a cursor differently
  // from encode_cursor.
  const auto again = history::decode_cursor(history::encode_cursor(*cursor));
  if (!again || !(*again == *cursor)) {
    broken_property("history_cursor", "an encoded cursor does not decode to itself");
  }
}

void for_each_ref_records(std::string_view data) {
  (void)references::split_records(data);
  (void)references::nested_tag_ids(data);
  // Remote branches read from this same input serve as the known remotes for the branch records
  // below; when they don't parse, the empty list takes their place.
  auto remote = references::parse_remote_branch_records(data);
  const std::vector<references::RepositoryReference> none;
  // Answers every count with the same pair and never fails, so the record parser runs without a
  // repository.
  const references::CountingFunction count =
      [](std::string_view, std::optional<std::string_view>)
      -> std::expected<references::AheadBehind, repository::RepositoryError> {
    return references::AheadBehind{1, 2};
  };
  (void)references::parse_reference_records_with_counts(ReferenceKind::Branch, data,
                                                         remote ? *remote : none, count);
  (void)references::parse_tag_records(data, {});
}

void conflict_blocks(std::string_view data) {
  // The first call has a branch name and one known label, the second has neither, so the parser
  // runs with and without them.
  const working_tree::conflict::ReferenceLabels labels = {{"1234567", "topic"}};
  (void)working_tree::conflict::parse_conflict_blocks(data, std::string("main"), labels);
  (void)working_tree::conflict::parse_conflict_blocks(data, std::nullopt, {});
}

// Items that read write back to a text that reads to the same items.
void rebase_todo_items(std::string_view data) {
  const auto items = history_actions::read_todo_items(data);
  if (!items) return;
  // Compares items, not text, so the input may be laid out differently from what write_todo_items
  // produces.
  const auto again = history_actions::read_todo_items(history_actions::write_todo_items(*items));
  if (!again || *again != *items) {
    broken_property("rebase_todo_items", "written todo items do not read back the same");
  }
}

void rebase_state(std::string_view data) {
  const auto state = history_actions::read_interactive_rebase_state(data);
  if (!state) return;
  // The first written text is the reference: reading it and writing it again must give the same
  // bytes. The input itself may differ from it.
  const auto text = history_actions::write_interactive_rebase_state(*state);
  const auto again = history_actions::read_interactive_rebase_state(text);
  if (!again || history_actions::write_interactive_rebase_state(*again) != text) {
    broken_property("rebase_state", "a written rebase state does not read back the same");
  }
}

void transcripts(std::string_view data) {
  std::uint64_t index = 0;
  for (const auto line : lines_of(data)) {
    const auto record = terminal::parse_record(line);
    // Counted before the record is checked, so lines that don't parse use up a number too: after
    // one bad line, the first good record has index 2.
    ++index;
    if (!record) continue;
    // Each record is read as both agents' format, whichever it resembles, so each reader also
    // meets records of the wrong shape.
    for (const std::string_view agent : {"claude", "codex"}) {
      (void)terminal::transcript_message_from_value(*record, agent, index);
      (void)terminal::compaction_transcript_message(*record, agent, index);
    }
    (void)terminal::codex_transcript_activity(*record, index);
    (void)terminal::is_claude_task_notification(*record);
    (void)terminal::claude_peer_message(*record);
    (void)terminal::claude_background_review(*record);
    (void)terminal::transcript_content_text(*record);
    (void)terminal::transcript_image_paths(*record);
    (void)terminal::codex_file_change_files(*record);
    if (const auto* text = terminal::find_string(*record, {"message", "content"})) {
      (void)terminal::claude_notification_value(*text, "task-id");
    }
  }
}

void gh_answers(std::string_view data) {
  // With exceptions off, malformed JSON comes back as a discarded value, which the next line
  // filters out. Any valid document goes on to every parser below, even a bare number or a list.
  const auto document = Json::parse(data, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return;
  (void)hosting::parse_workflows(document);
  (void)hosting::parse_workflow_runs(document);
  (void)hosting::parse_pull_requests(document);
  (void)hosting::parse_linked_tickets(document);
  (void)hosting::parse_viewer_organizations(document);
  (void)hosting::parse_workflow_environments(document);
  (void)hosting::parse_run_jobs(document, 7);
  (void)hosting::merged_prs::parse_page(document, "owner/name");
  (void)hosting::pr_details::parse_details(document, "owner/name", 7, "0123456789abcdef");
  // Set afresh for each input, so what one input uses up cannot change the result of the next.
  std::uint64_t budget = 1 << 20;
  (void)hosting::pr_files::parse_file(document, budget);
}

// The names are what find_fuzz_entry matches, so renaming one also means renaming its corpus
// folder and the build's QUORVANTA_FUZZ_ENTRY. The array has static storage, which keeps the spans
// and pointers handed out below valid for the whole run.
constexpr std::array kEntries = {
    FuzzEntry{"porcelain_v1_status", porcelain_v1_status},
    FuzzEntry{"porcelain_v2_status", porcelain_v2_status},
    FuzzEntry{"patch_lines", patch_lines},
    FuzzEntry{"numstat_raw", numstat_raw},
    FuzzEntry{"blame_porcelain", blame_porcelain},
    FuzzEntry{"reference_filter", reference_filter_text},
    FuzzEntry{"history_cursor", history_cursor},
    FuzzEntry{"for_each_ref_records", for_each_ref_records},
    FuzzEntry{"conflict_blocks", conflict_blocks},
    FuzzEntry{"rebase_todo_items", rebase_todo_items},
    FuzzEntry{"rebase_state", rebase_state},
    FuzzEntry{"transcripts", transcripts},
    FuzzEntry{"gh_answers", gh_answers},
};

}  // namespace

std::span<const FuzzEntry> fuzz_entries() { return kEntries; }

// Matches the full name exactly and returns null for an unknown one, so callers must check before
// they run the entry.
const FuzzEntry* find_fuzz_entry(std::string_view name) {
  const auto found = std::ranges::find(kEntries, name, &FuzzEntry::name);
  return found == kEntries.end() ? nullptr : &*found;
}

void broken_property(std::string_view entry, std::string_view property) {
  // A string_view need not end in a zero byte, so each is printed with its length, which printf
  // takes as an int.
  std::fprintf(stderr, "fuzz entry %.*s: %.*s\n", static_cast<int>(entry.size()), entry.data(),
               static_cast<int>(property.size()), property.data());
  // Aborting ends the process in every build type, unlike an assert, and keeps the promise of
  // [[noreturn]].
  std::abort();
}

}  // namespace quorvanta::fuzz
