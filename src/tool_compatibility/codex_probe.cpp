/*
 * Starts the Codex app-server, exchanges JSON lines with it over stdin and stdout, and stops it
 * whatever the outcome. The request is written by the calling thread, while a detached thread
 * reads lines until one settles the matter and passes the result back through a future. The id in
 * the request and the id accepted in the answer must stay equal, or the answer is read past and
 * the check times out or sees the stream end. The verdict is chosen by searching the resulting
 * message.
 */
#include "tool_compatibility/codex_probe.hpp"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "process_environment/process_environment.hpp"
#include "support/json.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"

namespace quorvanta::tool_compatibility {
namespace {

using namespace std::chrono_literals;
using Outcome = std::expected<void, std::string>;

// Covers only the wait for the answer and starts after the request has been written.
constexpr auto kAnswerWait = 6s;

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  // A write may take only part of the bytes: of 100 bytes with 60 written, the next round sends
  // the remaining 40. A call interrupted by a signal is repeated with the same bytes.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(support::system_error_text(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The judgement of one answer line, or none to read on.
std::optional<Outcome> judge_line(std::string_view line) {
  auto value = support::json::parse_strict(support::utf8::trim(line));
  if (!value) return std::unexpected("Invalid Codex JSON response: " + value.error());
  if (!value->is_object()) return std::nullopt;
  const auto id = value->find("id");
  // Only the integer id 1 is the answer. A message without an id, or with "1", 1.0 or 2, is passed
  // over and reading goes on.
  if (id == value->end() || !id->is_number_integer() || id->is_number_float() ||
      support::json::as_unsigned<std::uint64_t>(*id) != std::uint64_t{1}) {
    return std::nullopt;
  }
  // The mere presence of the key counts as failure. The whole error object goes into the message,
  // which is how its code reaches codex_probe_verdict.
  if (const auto error = value->find("error"); error != value->end()) {
    return std::unexpected("Codex app-server request failed: " + support::json::to_compact_text(*error));
  }
  const auto result = value->find("result");
  if (result == value->end() || !result->is_object()) {
    return std::unexpected(std::string("Codex initialization returned no result object."));
  }
  return Outcome{};
}

// The thread owns the pipe and shares the promise, so the caller can give up after its timeout
// without joining it. A future from a promise does not block when destroyed, and a late result
// just goes unread.
std::future<Outcome> read_answer(support::UniqueFd pipe) {
  auto promise = std::make_shared<std::promise<Outcome>>();
  auto answer = promise->get_future();
  std::thread([pipe = std::move(pipe), promise]() mutable {
    std::string pending;
    char buffer[8192];
    for (;;) {
      // Buffered lines are used up before the next read, so several lines arriving at once are
      // judged in turn, and a line split over two reads is joined first.
      const auto end = pending.find('\n');
      if (end == std::string::npos) {
        const ssize_t count = ::read(pipe.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
          promise->set_value(std::unexpected("Could not read Codex response: " + support::system_error_text(errno)));
          return;
        }
        if (count == 0) {
          if (pending.empty()) {
            promise->set_value(std::unexpected(std::string("Codex app-server exited before responding.")));
            return;
          }
          // Lets the unfinished last line take the normal path. If it is not the answer, the
          // buffer is empty at the next end of stream and the early exit is reported.
          pending += '\n';  // the last line, without its line feed
          continue;
        }
        pending.append(buffer, static_cast<std::size_t>(count));
        continue;
      }
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      // Checked on the whole line, because a read can end in the middle of a character.
      if (!support::utf8::is_valid(line)) {
        promise->set_value(std::unexpected(std::string("Could not read Codex response: stream did not contain valid UTF-8")));
        return;
      }
      if (auto judged = judge_line(line)) {
        promise->set_value(std::move(*judged));
        return;
      }
    }
  }).detach();
  return answer;
}

}  // namespace

std::string codex_initialize_request() {
  Json client = Json::object();
  client["name"] = "quorvanta";
  client["title"] = "Quorvanta";
  client["version"] = QUORVANTA_VERSION;
  Json params = Json::object();
  params["capabilities"] = Json{{"experimentalApi", true}};
  params["clientInfo"] = client;
  Json request = Json::object();
  request["id"] = 1;
  request["method"] = "initialize";
  request["params"] = params;
  return support::json::to_sorted_compact_text(request);
}

std::expected<void, std::string> probe_codex_handshake(std::string_view executable) {
  auto command = process_environment::background_command(std::filesystem::path(std::string(executable)));
  command.arg("app-server").arg("--stdio");
  command.set_env("PATH", process_environment::augmented_path());
  command.stdin_mode = support::StdinMode::Piped;
  command.output_mode = support::OutputMode::Captured;
  command.stderr_mode = support::OutputMode::Null;
  auto child = support::ChildProcess::spawn(command);
  if (!child) return std::unexpected("Could not start Codex app-server: " + child.error());

  support::UniqueFd input = child->take_stdin();
  // The steps sit in a lambda so that each early return still passes through the cleanup below.
  const Outcome outcome = [&]() -> Outcome {
    if (!input) return std::unexpected(std::string("Codex app-server stdin was unavailable."));
    auto output = child->take_stdout();
    if (!output) return std::unexpected(std::string("Codex app-server stdout was unavailable."));
    if (auto sent = write_all(input.get(), codex_initialize_request()); !sent) {
      return std::unexpected("Could not encode Codex request: " + sent.error());
    }
    if (auto sent = write_all(input.get(), "\n"); !sent) {
      return std::unexpected("Could not send Codex request: " + sent.error());
    }
    auto answer = read_answer(std::move(output));
    if (answer.wait_for(kAnswerWait) != std::future_status::ready) {
      return std::unexpected(std::string("Codex app-server check timed out."));
    }
    if (auto answered = answer.get(); !answered) return answered;
    // This message carries no id and no reply to it is awaited: success means that it could be
    // written.
    if (auto sent = write_all(input.get(), "{\"method\":\"initialized\"}\n"); !sent) {
      return std::unexpected("Could not complete Codex initialization: " + sent.error());
    }
    return {};
  }();
  // Reached after success too. The outcome is already settled, so the kill cannot change it, and
  // the wait reaps the process.
  input.reset();
  child->kill();
  (void)child->wait();
  return outcome;
}

ProbeVerdict codex_probe_verdict(const std::expected<void, std::string>& outcome) {
  if (outcome) return {"supported", "App-server initialization succeeded. A conversation and model access have not been checked."};
  const std::string& message = outcome.error();
  // The codes are searched for as plain text: an answer with {"code":-32601} in its error gives
  // "unsupported", while a timeout or a failed start gives "unverified".
  if (message.find("-32601") != std::string::npos || message.find("-32602") != std::string::npos) {
    return {"unsupported", "App-server initialization failed: " + message};
  }
  return {"unverified", "App-server check failed: " + message};
}

}  // namespace quorvanta::tool_compatibility
