#include "terminal/transcript_records.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "process_environment/discovery_cache.hpp"
#include "support/scoped_environment.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"
#include "terminal/task_notification_capability.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::terminal {
namespace {

// Text that does not parse marks the test as failed and gives an empty Record, so no missing value
// is dereferenced.
Record parse(std::string_view text) {
  auto record = parse_record(text);
  EXPECT_TRUE(record) << text;
  return record.value_or(Record());
}

struct Expected {
  std::string id;
  std::string role;
  std::string text;
};

TEST(TranscriptRecords, MessagesOfRecords) {
  struct Case {
    std::string agent;
    std::string record;
    std::optional<Expected> message;
  };
  // The ID is the message's own, then the record's uuid, then "transcript-" with the number; a
  // record with the numeric `id` 5 gets "transcript-7" although it has the uuid "u4". Blank text
  // gives no message, but "  hi  " keeps its spaces. "[12] user: hi" is dropped, while "[1a] user:
  // hi", with a letter in the brackets, stays. In a codex part, `text` hides `content` even when
  // it is no string, so the part with `text` 5 adds nothing.
  const std::vector<Case> cases{
      // Claude Code.
      {"claude", R"j({"type":"user","message":{"content":[{"type":"tool_result","content":"x"}]}})j",
       std::nullopt},
      {"claude",
       R"j({"type":"assistant","message":{"id":"m1","content":[{"type":"tool_use"},{"type":"thinking","thinking":"t"}]}})j",
       std::nullopt},
      {"claude",
       R"j({"type":"assistant","uuid":"u1","message":{"id":"m1","content":[{"type":"text","text":"one"},{"type":"text","text":"two"}]}})j",
       Expected{"m1", "assistant", "one\ntwo"}},
      {"claude", R"j({"type":"assistant","uuid":"u2","message":{"id":"m1","content":"more"}})j",
       Expected{"m1", "assistant", "more"}},
      {"claude", R"j({"type":"assistant","uuid":"u3","message":{"content":"by uuid"}})j",
       Expected{"u3", "assistant", "by uuid"}},
      {"claude", R"j({"type":"user","id":5,"uuid":"u4","message":{"content":"numeric id"}})j",
       Expected{"transcript-7", "user", "numeric id"}},
      {"claude", R"j({"type":"user","message":{"content":" \n "}})j", std::nullopt},
      {"claude", R"j({"type":"user","uuid":"u5","message":{"content":"  hi  "}})j",
       Expected{"u5", "user", "  hi  "}},
      {"claude", R"j({"type":"user","message":{"content":"<environment_context>x"}})j", std::nullopt},
      {"claude", R"j({"type":"user","uuid":"q","message":{"content":"[12] user: hi"}})j", std::nullopt},
      {"claude", R"j({"type":"user","uuid":"q","message":{"content":"[1a] user: hi"}})j",
       Expected{"q", "user", "[1a] user: hi"}},
      {"claude", R"j({"type":"system","message":{"content":"x"}})j", std::nullopt},
      {"claude", R"j({"type":"user","message":{}})j", std::nullopt},
      // Codex.
      {"codex",
       R"j({"type":"response_item","payload":{"type":"message","role":"developer","content":"rules"}})j",
       std::nullopt},
      {"codex",
       R"j({"type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"done"}]}})j",
       Expected{"transcript-7", "assistant", "done"}},
      {"codex",
       R"j({"type":"response_item","payload":{"type":"message","role":"user","id":"c1","content":[{"content":"a"},{"text":5,"content":"skipped"},{"text":"b"}]}})j",
       Expected{"c1", "user", "a\nb"}},
      {"codex", R"j({"type":"event_msg","payload":{"type":"agent_message","message":"hi"}})j",
       std::nullopt},
      {"gemini", R"j({"type":"assistant","message":{"content":"x"}})j", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto message = transcript_message_from_value(parse(c.record), c.agent, 7);
    ASSERT_EQ(message.has_value(), c.message.has_value()) << c.record;
    if (!message) continue;
    EXPECT_EQ(message->id, c.message->id) << c.record;
    EXPECT_EQ(message->role, c.message->role) << c.record;
    EXPECT_EQ(message->text, c.message->text) << c.record;
    EXPECT_EQ(message->activity_kind, std::nullopt) << c.record;
  }
}

TEST(TranscriptRecords, MessageJsonHasItsFourteenKeysInOrder) {
  const auto message = transcript_message_from_value(
      parse(R"j({"type":"user","timestamp":"2025-01-01T00:00:00Z","uuid":"u",)j"
            R"j("message":{"content":[{"type":"text","text":"see <image path=\" /tmp/a b.png \"> and path=\"/c.png\" path=\"x"}]}})j"),
      "claude", 0);
  ASSERT_TRUE(message);
  // The first path loses its outer spaces, the second counts although it stands outside an image
  // tag, and the third has no closing quote and is left out. The message text itself keeps all
  // three as written.
  const Json expected = Json::parse(R"j({"id":"u","role":"user",
      "text":"see <image path=\" /tmp/a b.png \"> and path=\"/c.png\" path=\"x",
      "activityKind":null,"activityTitle":null,"activityDetail":null,"activityOutput":null,
      "activityStatus":null,"activityFiles":[],"imagePaths":["/tmp/a b.png","/c.png"],
      "agentLabel":null,"agentId":null,"agentActive":null,"occurredAt":"2025-01-01T00:00:00Z"})j");
  EXPECT_EQ(Json(*message).dump(), expected.dump());
}

TEST(TranscriptRecords, CodexActivities) {
  struct Case {
    std::string record;
    std::optional<Json> fields;  // id, kind, title, detail, output, status
  };
  const auto fields = [](Json id, Json kind, Json title, Json detail, Json output, Json status) {
    return Json::array({id, kind, title, detail, output, status});
  };
  // The title is the `cmd` of the object passed to the call inside `input`. Braces within a
  // string, as in `echo "}" {`, and the nested `yield` object do not end that argument early; a
  // missing `cmd` or an unclosed call gives no message. A call and its output share the ID
  // "tool-c1". Blank command output is kept, but a patch's stdout of "\n" becomes null. The
  // boolean false makes a patch "failed"; the string "no" leaves it "completed".
  const std::vector<Case> cases{
      {R"j({"type":"response_item","payload":{"type":"custom_tool_call","name":"exec","call_id":"c1","status":"completed",)j"
       R"j("input":"tools.exec_command({\"cmd\":\"ls -la\",\"workdir\":\"/tmp\"})"}})j",
       fields("tool-c1", "command", "ls -la", "/tmp", nullptr, "completed")},
      {R"j({"type":"response_item","payload":{"type":"custom_tool_call","name":"exec",)j"
       R"j("input":"x = tools.exec_command({\"cmd\":\"echo \\\"}\\\" {\",\"yield\":{\"a\":1}}) + 1"}})j",
       fields("activity-3", "command", "echo \"}\" {", nullptr, nullptr, nullptr)},
      {R"j({"type":"response_item","payload":{"type":"custom_tool_call","name":"write_stdin","call_id":"w",)j"
       R"j("input":"tools.write_stdin({\"cmd\":\"y\"})"}})j",
       fields("tool-w", "command", "y", nullptr, nullptr, nullptr)},
      {R"j({"type":"response_item","payload":{"type":"custom_tool_call","name":"exec","input":"tools.exec_command({\"workdir\":\"/tmp\"})"}})j",
       std::nullopt},
      {R"j({"type":"response_item","payload":{"type":"custom_tool_call","name":"shell","input":"tools.exec_command({\"cmd\":\"ls\"})"}})j",
       std::nullopt},
      {R"j({"type":"response_item","payload":{"type":"custom_tool_call","name":"exec","input":"tools.exec_command({\"cmd\":\"ls\""}})j",
       std::nullopt},
      {R"j({"type":"response_item","payload":{"type":"custom_tool_call_output","call_id":"c1","output":"   "}})j",
       fields("tool-c1", "command", "", nullptr, "   ", "completed")},
      {R"j({"type":"response_item","payload":{"type":"custom_tool_call_output","callId":"c2","output":[{"text":"ok"}]}})j",
       fields("tool-c2", "command", "", nullptr, "ok", "completed")},
      {R"j({"type":"response_item","payload":{"type":"custom_tool_call_output","output":"x"}})j",
       std::nullopt},
      {R"j({"type":"event_msg","payload":{"type":"patch_apply_end","call_id":"p","success":false,"stdout":"Done\n"}})j",
       fields("patch-p", "fileChange", "File changes", nullptr, "Done\n", "failed")},
      {R"j({"type":"event_msg","payload":{"type":"patch_apply_end","stdout":"\n"}})j",
       fields("patch-3", "fileChange", "File changes", nullptr, nullptr, "completed")},
      {R"j({"type":"event_msg","payload":{"type":"patch_apply_end","success":"no"}})j",
       fields("patch-3", "fileChange", "File changes", nullptr, nullptr, "completed")},
      {R"j({"type":"compacted","uuid":"k","payload":{"message":""}})j",
       fields("compaction-k", "compaction", "Codex compacted session.", nullptr, nullptr, "completed")},
      {R"j({"type":"compacted","payload":{"message":"summary"}})j",
       fields("compaction-3", "compaction", "Codex compacted session.", nullptr, "summary", "completed")},
      {R"j({"type":"event_msg","payload":{"type":"item_completed","item":{"type":"fileChange","status":"declined"}}})j",
       fields("file-change-3", "fileChange", "File changes", nullptr, nullptr, "declined")},
  };
  for (const auto& c : cases) {
    // The number 3 ends up in IDs such as "activity-3" and "patch-3", where the record has no call
    // ID; "compaction-k" takes the uuid instead.
    const auto message = transcript_message_from_value(parse(c.record), "codex", 3);
    ASSERT_EQ(message.has_value(), c.fields.has_value()) << c.record;
    if (!message) continue;
    const Json json(*message);
    const Json got = fields(json["id"], json["activityKind"], json["activityTitle"],
                            json["activityDetail"], json["activityOutput"], json["activityStatus"]);
    EXPECT_EQ(got, *c.fields) << c.record;
    EXPECT_EQ(message->role, "activity");
    EXPECT_EQ(message->text, "");
  }
}

TEST(TranscriptRecords, FileChangesCountTheirDiffLines) {
  // "a.txt" has three additions: "+ before any hunk", "++" and "+". Lines that begin with "+++" or
  // "---" are not counted, even inside a hunk. Two of the additions come before the first "@@"
  // line, so the file's total is 3 while its hunks add up to 1. For "c.txt" the number under
  // `unified_diff` is not replaced by `diff`, so nothing is counted.
  const auto record = parse(R"j({"type":"event_msg","payload":{"type":"item_completed","item":{
      "type":"FileChange","id":"fc","changes":{
        "b.txt":{"unified_diff":"--- a/b.txt\r\n+++ b/b.txt\r\n@@ -1 +1,2 @@\r\n-old\r\n+new\r\n+more\r\n"},
        "a.txt":{"diff":"+ before any hunk\n++\n---x\n@@ one\n-\n@@ two\n+\n+++\n"},
        "c.txt":{"unified_diff":7,"diff":"+ignored"}}}}})j");
  const auto message = transcript_message_from_value(record, "codex", 0);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->id, "fc");
  EXPECT_EQ(message->activity_status, "completed");
  // The files are expected in path order although "b.txt" comes first in the input, and the
  // carriage return of its lines must not end up in the hunk header.
  const Json expected = Json::parse(R"j([
    {"path":"a.txt","additions":3,"deletions":1,"hunks":[
      {"index":0,"header":"@@ one","additions":0,"deletions":1},
      {"index":1,"header":"@@ two","additions":1,"deletions":0}]},
    {"path":"b.txt","additions":2,"deletions":1,"hunks":[
      {"index":0,"header":"@@ -1 +1,2 @@","additions":2,"deletions":1}]},
    {"path":"c.txt","additions":0,"deletions":0,"hunks":[]}])j");
  EXPECT_EQ(Json(message->activity_files), expected);
}

TEST(TranscriptRecords, ClaudeNotificationsReviewsPeersAndCompactions) {
  const auto notification = [](const std::string& status) {
    Record record{{"type", "user"},
                  {"uuid", "n"},
                  {"origin", {{"kind", "task-notification"}}},
                  {"message",
                   {{"content", " <task-notification><task-id>t1</task-id><tool-use-id>u1</tool-use-id>"
                                "<status>" + status + "</status></task-notification>\n"}}}};
    return record;
  };
  EXPECT_FALSE(transcript_message_from_value(notification("completed"), "claude", 0));
  // A running task is no finished notification: it passes on as the user's text.
  const auto running = transcript_message_from_value(notification("running"), "claude", 0);
  ASSERT_TRUE(running);
  EXPECT_EQ(running->role, "user");
  EXPECT_FALSE(is_claude_task_notification(notification("running")));

  // This record has neither an origin nor a status and still becomes a review activity: the
  // trimmed summary is its title and the system-reminder its output. The ID takes the uuid "r", so
  // the number 4 does not appear in it.
  const Record review{{"type", "user"},
                      {"uuid", "r"},
                      {"message",
                       {{"content", "<task-notification><summary> Review finished </summary>"
                                    "<system-reminder>look again</system-reminder></task-notification>"}}}};
  const auto reviewed = transcript_message_from_value(review, "claude", 4);
  ASSERT_TRUE(reviewed);
  EXPECT_EQ(reviewed->id, "background-review-r");
  EXPECT_EQ(reviewed->activity_kind, "backgroundReview");
  EXPECT_EQ(reviewed->activity_title, "Review finished");
  EXPECT_EQ(reviewed->activity_output, "look again");

  // `senderTaskId` is blank, so the agent ID comes from `from`. The text comes from `body`; the
  // message content "ignored" must not show up.
  const auto peer = [](const std::string& body, bool handback) {
    return Record{{"type", "user"},
                  {"uuid", "p"},
                  {"origin",
                   {{"kind", "peer"}, {"senderTaskId", " "}, {"from", "task-\u00E9bcdefghij"},
                    {"body", body}, {"handback", handback}}},
                  {"message", {{"content", "ignored"}}}};
  };
  const std::string report =
      "[Subagent hand-back] Explore finished. The report follows:\n  line one\n\n  line two";
  // With `handback` set, the heading line goes and the report's lines lose their two-space indent;
  // the empty line stays empty.
  const auto unindented = transcript_message_from_value(peer(report, true), "claude", 0);
  ASSERT_TRUE(unindented);
  EXPECT_EQ(unindented->role, "assistant");
  EXPECT_EQ(unindented->text, "line one\n\nline two");
  // The label keeps the first eight characters of the ID. "task-ébc" is eight characters but nine
  // bytes in UTF-8, so a cut at eight bytes would lose the "c".
  EXPECT_EQ(unindented->agent_label, "Claude \u00B7 task-\u00E9bc");
  EXPECT_EQ(unindented->agent_id, "task-\u00E9bcdefghij");
  // One line without the indent is enough to keep the whole body as it stands, heading included.
  const std::string ragged = report + "\nnot indented";
  EXPECT_EQ(transcript_message_from_value(peer(ragged, true), "claude", 0)->text, ragged);
  EXPECT_EQ(transcript_message_from_value(peer(report, false), "claude", 0)->text, report);
  // A body of spaces gives no peer message, even with `handback` set.
  EXPECT_FALSE(claude_peer_message(peer("  ", true)));

  const Record compacted{{"type", "user"}, {"isCompactSummary", true},
                         {"message", {{"content", "the summary"}}}};
  const auto compaction = transcript_message_from_value(compacted, "claude", 9);
  ASSERT_TRUE(compaction);
  EXPECT_EQ(compaction->id, "compaction-9");
  EXPECT_EQ(compaction->activity_title, "Claude compacted session.");
  EXPECT_EQ(compaction->activity_output, "the summary");

  // The first pair of tags wins and its value is trimmed; a blank value or a missing closing tag
  // gives no value.
  EXPECT_EQ(claude_notification_value("<a> x </a><a>y</a>", "a"), "x");
  EXPECT_EQ(claude_notification_value("</a><a>  </a>", "a"), std::nullopt);
  EXPECT_EQ(claude_notification_value("<a>x", "a"), std::nullopt);
}

TEST(TranscriptRecords, TaskNotificationCapabilityIsRecordedOncePerProgram) {
  testing::TempDirectory dir;
  testing::ScopedEnvironment environment;
  const auto counter = dir / "runs";
  const auto claude = dir / "bin/claude";
  // Each run adds one line to `counter`, which is how the test sees process starts. The printed
  // text is what the observation later holds as the version.
  testing::write_script(claude, "echo run >> '" + counter.string() + "'\necho '2.0.1 (Claude Code)'\n");
  // The script's folder comes first, so the script is found ahead of an installed program of the
  // same name.
  environment.set("PATH", (dir / "bin").string() + ":/usr/bin:/bin");
  discovery_cache::advance();

  // The content is a list of parts here, not a plain string as in the test above, and the status
  // is "failed"; it still counts as a finished task's notification.
  const Record notification{
      {"type", "user"},
      {"origin", {{"kind", "task-notification"}}},
      {"message",
       {{"content", Record::array({{{"type", "text"},
                                    {"text", "<task-notification><task-id>t</task-id><tool-use-id>u"
                                             "</tool-use-id><status>failed</status></task-notification>"}}})}}}};
  const auto runs = [&] {
    std::ifstream file(counter);
    int count = 0;
    for (std::string line; std::getline(file, line);) ++count;
    return count;
  };
  // The check runs the program as a side effect, and 50 checks must cost a single run.
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(is_claude_task_notification(notification));
  EXPECT_EQ(runs(), 1);
  const auto observed =
      tool_compatibility::observation("claude", claude.string(), kTaskNotificationCheck);
  ASSERT_TRUE(observed);
  EXPECT_EQ(observed->status, tool_compatibility::CapabilityStatus::Supported);
  EXPECT_EQ(observed->detail, kTaskNotificationDetail);
  EXPECT_EQ(observed->version, "2.0.1 (Claude Code)");

  // An updated program is recorded again.
  testing::write_script(claude, "echo run >> '" + counter.string() + "'\necho '2.0.10 (Claude Code)'\n");
  // The first check after the script was replaced runs it once more and the second does not, so
  // the shared counter goes from 1 to 2.
  EXPECT_TRUE(is_claude_task_notification(notification));
  EXPECT_TRUE(is_claude_task_notification(notification));
  EXPECT_EQ(runs(), 2);
  // The same tool, path and check now answer with the new version in place of the old one.
  EXPECT_EQ(tool_compatibility::observation("claude", claude.string(), kTaskNotificationCheck)->version,
            "2.0.10 (Claude Code)");
}

}  // namespace
}  // namespace quorvanta::terminal
