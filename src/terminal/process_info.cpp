/*
 * Runs ps once, parses its lines into records, and works out from parent links which processes
 * descend from the session's child. Among that family it looks for an agent program, then falls
 * back to the child itself and last to an unknown answer. Parsing and describing work on text
 * alone, without asking the system.
 */
#include "terminal/process_info.hpp"

#include <algorithm>
#include <charconv>

#include "process_environment/process_environment.hpp"
#include "support/utf8.hpp"

namespace quorvanta::terminal {
namespace {

// Accepts one leading plus, which from_chars does not, and needs the whole field to be a number
// that fits 32 bits: "+12" gives 12, while "12a", "-1" and "4294967296" give nothing.
std::optional<std::uint32_t> process_number(std::string_view field) {
  if (field.starts_with('+')) field.remove_prefix(1);
  if (field.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// The fields are views into the line, so its text must outlive them.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const auto start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) fields.push_back(line.substr(start, at - start));
  }
  return fields;
}

std::string command_of(const ProcessRecord& record) {
  return record.arguments.empty() ? record.name : record.arguments;
}

}  // namespace

void to_json(Json& json, const TerminalProcessInfo& info) {
  json = Json::object();
  json["kind"] = info.kind;
  json["command"] = info.command;
  json["pid"] = info.pid ? Json(*info.pid) : Json(nullptr);
}

std::vector<ProcessRecord> parse_process_listing(std::string_view output) {
  const auto text = support::utf8::decode_lossy(output);
  std::vector<ProcessRecord> records;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto fields = fields_of(line);
    if (fields.size() < 3) continue;
    const auto pid = process_number(fields[0]);
    const auto parent = process_number(fields[1]);
    if (!pid || !parent) continue;
    ProcessRecord record{*pid, *parent, std::string(fields[2]), {}};
    // The line "7 1 bash -bash -l" gives pid 7, parent 1, name "bash" and arguments "-bash -l"; a
    // space goes in only from the fifth field on.
    for (std::size_t index = 3; index < fields.size(); ++index) {
      if (index > 3) record.arguments += ' ';
      record.arguments += fields[index];
    }
    records.push_back(std::move(record));
  }
  return records;
}

TerminalProcessInfo describe_session_process(std::optional<std::uint32_t> session_pid,
                                             const std::optional<std::string>& listing) {
  if (!session_pid) return {"unknown", "", std::nullopt};
  const TerminalProcessInfo unknown{"unknown", "", session_pid};
  if (!listing) return unknown;
  const auto records = parse_process_listing(*listing);

  std::vector<std::uint32_t> family{*session_pid};
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& record : records) {
      if (std::ranges::find(family, record.parent) != family.end() &&
          std::ranges::find(family, record.pid) == family.end()) {
        family.push_back(record.pid);
        grew = true;
      }
    }
  }
  // Searches from the end, so of several matches the one listed last wins.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (std::ranges::find(family, it->pid) == family.end()) continue;
    const auto text = support::utf8::to_lower(it->name + " " + it->arguments);
    for (const std::string_view agent : {"claude", "codex"}) {
      if (text.find(agent) != std::string::npos) {
        return {std::string(agent), command_of(*it), it->pid};
      }
    }
  }
  const auto shell = std::ranges::find(records, *session_pid, &ProcessRecord::pid);
  if (shell != records.end()) return {"shell", command_of(*shell), session_pid};
  return unknown;
}

TerminalProcessInfo query_session_process(std::optional<std::uint32_t> session_pid) {
  if (!session_pid) return describe_session_process(session_pid, std::nullopt);
  auto command = process_environment::background_command("ps");
  // The column order must match the fields the parser expects; the equals signs suppress the
  // header.
  command.arg("-axo").arg("pid=,ppid=,comm=,args=");
  const auto output = support::run_process(command);
  if (!output) return describe_session_process(session_pid, std::nullopt);
  return describe_session_process(session_pid, output->stdout_bytes);
}

}  // namespace quorvanta::terminal
