/*
 * Rebuilds a conversation's visible history from its stored JSON lines file. load_history checks
 * the ID, finds the file, reads it whole within the size limit and passes each parsed line to one
 * HistoryReader. The reader appends entries in file order and later fills in a tool entry when its
 * result turns up, so records must be read in order. Only at the end is the list cut to the most
 * recent entries. Failures along the way give an empty history instead of an error.
 */
#include "claude/history_loader.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "claude/claude_launch.hpp"
#include "claude/message_text.hpp"
#include "support/utf8.hpp"
#include "terminal/record_keys.hpp"
#include "terminal/transcript_records.hpp"

namespace quorvanta::claude {
namespace {

namespace fs = std::filesystem;
using Record = nlohmann::json;  // a std::map object: keys come out in byte order

std::optional<fs::path> home_directory() {
  if (const char* home = std::getenv("HOME")) return fs::path(home);
  if (const char* profile = std::getenv("USERPROFILE")) return fs::path(profile);
  return std::nullopt;
}

// Claude Code keeps a working directory's conversations in a folder named
// after the directory, its separators turned into "-".
std::string project_folder_name(std::string_view cwd) {
  // For example, "/srv/app" becomes "-srv-app"; characters other than the two separators stay as
  // they are.
  std::string name(cwd);
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '-';
  }
  return name;
}

bool regular_file(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

// The conversation's file in the working directory's folder, else in the
// first project folder that holds one of that name.
fs::path transcript_path(const fs::path& projects, std::string_view cwd, const std::string& file_name) {
  // This path is also the answer when no file is found anywhere. The caller then fails to read it
  // and shows no history.
  const fs::path candidate = projects / project_folder_name(cwd) / file_name;
  if (regular_file(candidate)) return candidate;
  std::error_code error;
  fs::directory_iterator entries(projects, error);
  if (error) return candidate;
  // The error-code forms keep an unreadable folder from throwing. Directory order is unspecified,
  // so with several files of the same name any of them may be chosen.
  for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(error)) {
    if (error) break;
    const fs::path other = entry->path() / file_name;
    if (regular_file(other)) return other;
  }
  return candidate;
}

std::optional<std::string> read_bounded_text(const fs::path& path) {
  std::error_code error;
  const auto status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) return std::nullopt;
  const auto size = fs::file_size(path, error);
  // Checked before reading, so that a huge file is not loaded at all, and again afterwards because
  // the file may grow in between. A file of exactly 8,388,608 bytes is still accepted.
  if (error || size > kHistoryFileLimit) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || text.size() > kHistoryFileLimit || !support::utf8::is_valid(text)) {
    return std::nullopt;
  }
  return text;
}

const Record* member(const Record& value, std::string_view key) {
  return terminal::find_key(value, {key});
}

Record string_or_null(const Record* value) {
  return value != nullptr && value->is_string() ? *value : Record(nullptr);
}

// Lines of an edit's text: none for a missing or empty one, else one more
// than its line feeds.
std::uint64_t line_count(const Record* text) {
  if (text == nullptr || !text->is_string()) return 0;
  const auto& value = text->get_ref<const std::string&>();
  if (value.empty()) return 0;
  // "a\nb" counts as 2 lines and "a\nb\n" as 3, since the empty piece after the last line feed
  // counts too.
  return static_cast<std::uint64_t>(std::ranges::count(value, '\n')) + 1;
}

using support::utf8::first_characters;

// Collects the entries of one transcript. entries_ only grows while reading, which keeps the
// positions stored in tool_uses_ valid.
class HistoryReader {
 public:
  void read(const Record& record) {
    const std::string* type = terminal::find_string(record, {"type"});
    if (type == nullptr || (*type != "user" && *type != "assistant")) return;
    // Special forms are tried before plain text, and each one ends the record, so a compaction
    // does not appear a second time as an ordinary message.
    if (auto compaction = terminal::compaction_transcript_message(record, "claude", entries_.size())) {
      entries_.push_back(Record{{"activityKind", "compaction"},
                                {"command", compaction->activity_title.value_or("")},
                                {"id", compaction->id},
                                {"output", compaction->activity_output
                                               ? Record(*compaction->activity_output)
                                               : Record(nullptr)},
                                {"role", "activity"},
                                {"status", "completed"}});
      return;
    }
    if (terminal::is_claude_task_notification(record)) return;
    const Record* content = terminal::find_key(record, {"message", "content"});
    const bool user = *type == "user";
    // Records from a peer skip the review test, so a peer's text that resembles a review is not
    // taken for one.
    if (user && content != nullptr && !terminal::string_equals(record, {"origin", "kind"}, "peer")) {
      if (auto review = claude_background_review(*content)) {
        add_review(record, std::move(*review));
        return;
      }
    }
    if (auto peer = terminal::claude_peer_message(record)) {
      const Record* uuid = member(record, "uuid");
      const Record* timestamp = member(record, "timestamp");
      entries_.push_back(Record{{"agentId", peer->sender},
                                {"agentLabel", "Claude \u00B7 " + first_characters(peer->sender, 8)},
                                {"id", uuid != nullptr ? *uuid : Record(nullptr)},
                                {"occurredAt", timestamp != nullptr ? *timestamp : Record(nullptr)},
                                {"role", "assistant"},
                                {"text", peer->body}});
      return;
    }
    // Not a final case: one message can hold both text and tool items. Its text entry comes first,
    // then the entries of its tools.
    if (auto text = extract_message_text(record)) {
      entries_.push_back(Record{{"id", message_id(record)}, {"role", *type}, {"text", *text}});
    }
    if (content == nullptr || !content->is_array()) return;
    for (const auto& item : *content) {
      // Tool uses are taken from assistant records and their results from user records, so a pair
      // spans two records.
      if (user) {
        settle_result(item);
      } else {
        add_tool_use(item);
      }
    }
  }

  std::vector<Json> last_entries() && {
    // With 200 entries the first 40 are skipped and 160 remain; with 100 none are. The comparison
    // keeps the unsigned subtraction from wrapping around.
    const std::size_t skipped =
        entries_.size() > kHistoryEntryLimit ? entries_.size() - kHistoryEntryLimit : 0;
    std::vector<Json> kept;
    kept.reserve(entries_.size() - skipped);
    for (std::size_t i = skipped; i < entries_.size(); ++i) kept.emplace_back(std::move(entries_[i]));
    return kept;
  }

 private:
  // The message's own ID when it has one (null unless a string), else the record's.
  static Record message_id(const Record& record) {
    if (const Record* id = terminal::find_key(record, {"message", "id"})) return string_or_null(id);
    return string_or_null(member(record, "uuid"));
  }

  void add_review(const Record& record, ClaudeBackgroundReview review) {
    const std::string* uuid = terminal::find_string(record, {"uuid"});
    Record entry{{"activityKind", "backgroundReview"},
                 {"command", std::move(review.summary)},
                 {"id", "background-review-" + (uuid != nullptr ? *uuid : std::to_string(entries_.size()))},
                 {"role", "activity"},
                 {"status", "completed"}};
    if (review.reminder) entry["output"] = std::move(*review.reminder);
    entries_.push_back(std::move(entry));
  }

  void add_tool_use(const Record& item) {
    const std::string* id = terminal::find_string(item, {"id"});
    const std::string* name = terminal::find_string(item, {"name"});
    const Record* input = member(item, "input");
    if (!terminal::string_equals(item, {"type"}, "tool_use") || id == nullptr || name == nullptr ||
        input == nullptr || !input->is_object()) {
      return;
    }
    // Only the tools named here get an entry. The result of any other tool finds no position later
    // and is dropped.
    if (*name == "Bash") {
      const std::string* command = terminal::find_string(*input, {"command"});
      if (command == nullptr) return;
      remember(*id, Record{{"command", *command},
                           {"cwd", string_or_null(member(*input, "cwd"))},
                           {"id", *id},
                           {"reason", string_or_null(member(*input, "description"))},
                           {"role", "activity"},
                           {"status", "inProgress"}});
    } else if (*name == "Edit" || *name == "Write") {
      const std::string* path = terminal::find_string(*input, {"file_path"});
      if (path == nullptr) path = terminal::find_string(*input, {"path"});
      if (path == nullptr) return;
      const bool write = *name == "Write";
      // An Edit that replaces "a\nb" with "c" counts 1 addition and 2 deletions. A Write counts
      // its whole content as additions and no deletions, as its input does not tell what the file
      // held before.
      const Record file{
          {"additions", line_count(member(*input, write ? "content" : "new_string"))},
          {"deletions", write ? 0 : line_count(member(*input, "old_string"))},
          {"path", *path}};
      remember(*id, Record{{"files", Record::array({file})},
                           {"id", *id},
                           {"role", "activity"},
                           {"status", "inProgress"}});
    }
  }

  void remember(const std::string& tool_use_id, Record entry) {
    entries_.push_back(std::move(entry));
    // Stores a position, not a pointer, because push_back may move the entries. A repeated ID
    // points to its newest entry.
    tool_uses_.insert_or_assign(tool_use_id, entries_.size() - 1);
  }

  void settle_result(const Record& item) {
    const std::string* tool_use_id = terminal::find_string(item, {"tool_use_id"});
    if (!terminal::string_equals(item, {"type"}, "tool_result") || tool_use_id == nullptr) return;
    const auto found = tool_uses_.find(*tool_use_id);
    if (found == tool_uses_.end()) return;
    const Record* output = member(item, "content");
    // Updates the entry where it stands, so a tool keeps its place in the order of use. One whose
    // result never comes stays "inProgress".
    Record& entry = entries_[found->second];
    // Output that is not a string, such as an array of content blocks, is shown as empty text.
    entry["output"] = output != nullptr && output->is_string() ? *output : Record("");
    entry["status"] = terminal::is_true(item, {"is_error"}) ? "failed" : "completed";
  }

  std::vector<Record> entries_;
  std::unordered_map<std::string, std::size_t> tool_uses_;
};

}  // namespace

std::vector<Json> load_history(std::string_view cwd, std::string_view resume_id) {
  // The ID names a file: only one that cannot leave the projects folder.
  if (!valid_resume_id(resume_id)) return {};
  const auto home = home_directory();
  if (!home) return {};
  const fs::path projects = *home / ".claude" / "projects";
  const auto text =
      read_bounded_text(transcript_path(projects, cwd, std::string(resume_id) + ".jsonl"));
  if (!text) return {};
  HistoryReader reader;
  std::string_view rest = *text;
  while (!rest.empty()) {
    const auto feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    // The last line may lack a line feed. Then find returns npos, substr takes all that is left,
    // and removing the whole rest ends the loop.
    rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // A line that does not parse is passed over, so one damaged record does not cost the rest of
    // the history.
    if (const auto record = terminal::parse_record(line)) reader.read(*record);
  }
  return std::move(reader).last_entries();
}

std::optional<ClaudeBackgroundReview> claude_background_review(const nlohmann::json& content) {
  if (!content.is_string()) return std::nullopt;
  return terminal::claude_background_review(content);
}

std::optional<std::string> claude_notification_value(std::string_view text, std::string_view tag) {
  return terminal::claude_notification_value(text, tag);
}

}  // namespace quorvanta::claude
