#include "codex/codex_handshake.hpp"

#include <cstdint>
#include <string_view>

#include "codex/codex_responses.hpp"
#include "tool_compatibility/observations.hpp"

namespace quorvanta::codex {
namespace {

// The fixed IDs of the start-up requests.
constexpr std::uint64_t kInitializeId = 1;
constexpr std::uint64_t kModelListId = 2;
constexpr std::uint64_t kThreadId = 3;
constexpr std::uint64_t kNewThreadFallbackId = 4;
constexpr std::uint64_t kRateLimitsId = 5;
constexpr std::uint64_t kSkillsId = 6;

Json make_request(std::uint64_t id, std::string_view method, Json params) {
  return Json::object({{"id", id}, {"method", method}, {"params", std::move(params)}});
}

Json initialize_request() {
  const Json client = Json::object(
      {{"name", "quorvanta"}, {"title", "Quorvanta"}, {"version", QUORVANTA_VERSION}});
  return make_request(kInitializeId, "initialize",
                 Json::object({{"clientInfo", client},
                               {"capabilities", Json::object({{"experimentalApi", true}})}}));
}

Json new_thread_params(const std::string& cwd) {
  return Json::object({{"cwd", cwd},
                       {"approvalPolicy", "on-request"},
                       {"sandbox", "workspace-write"},
                       {"ephemeral", false}});
}

Json resume_params(const std::string& thread_id, const std::string& cwd) {
  return Json::object(
      {{"threadId", thread_id},
       {"cwd", cwd},
       {"initialTurnsPage",
        Json::object({{"limit", 120}, {"sortDirection", "asc"}, {"itemsView", "full"}})}});
}

class Exchange {
 public:
  Exchange(const CodexWriter& writer, CodexOutput& output, const HandshakeRequest& request)
      : writer_(writer), output_(output), request_(request) {}

  std::expected<Json, std::string> ask(const Json& message, std::uint64_t id) {
    if (auto sent = send_json(writer_, message); !sent) return std::unexpected(sent.error());
    return wait_for_response(output_, id, request_.response_bound);
  }

  // An optional request: skipped while its capability is known to be
  // missing; its failure only skips it, unless the app-server went silent.
  std::expected<std::optional<Json>, std::string> ask_optional(std::string_view check,
                                                               const Json& message,
                                                               std::uint64_t id) {
    if (!tool_compatibility::agent_capability_available("codex", request_.executable, check)) {
      return std::nullopt;
    }
    if (auto sent = send_json(writer_, message); !sent) return std::unexpected(sent.error());
    auto response = wait_for_response(output_, id, request_.response_bound);
    if (!response && output_.deadline_passed()) return std::unexpected(response.error());
    return observe_optional_response(request_.executable, check, response);
  }

  std::expected<Json, std::string> open_thread() {
    if (!request_.resume_thread_id) {
      return ask(make_request(kThreadId, "thread/start", new_thread_params(request_.cwd)), kThreadId);
    }
    auto resumed = ask(make_request(kThreadId, "thread/resume",
                               resume_params(*request_.resume_thread_id, request_.cwd)),
                       kThreadId);
    if (resumed || resumed.error().find("no rollout found") == std::string::npos) return resumed;
    // The stored thread is gone: a new one takes its place.
    return ask(make_request(kNewThreadFallbackId, "thread/start", new_thread_params(request_.cwd)),
               kNewThreadFallbackId);
  }

 private:
  const CodexWriter& writer_;
  CodexOutput& output_;
  const HandshakeRequest& request_;
};

std::optional<std::string> thread_id_of(const Json& response) {
  const auto result = response.find("result");
  if (result == response.end() || !result->is_object()) return std::nullopt;
  const auto thread = result->find("thread");
  if (thread == result->end() || !thread->is_object()) return std::nullopt;
  const auto id = thread->find("id");
  if (id == thread->end() || !id->is_string()) return std::nullopt;
  return id->get<std::string>();
}

}  // namespace

std::expected<HandshakeAnswers, std::string> run_handshake(const CodexWriter& writer,
                                                           CodexOutput& output,
                                                           const HandshakeRequest& request) {
  Exchange exchange(writer, output, request);
  const std::filesystem::path& executable = request.executable;

  if (auto sent = send_json(writer, initialize_request()); !sent) {
    return std::unexpected(sent.error());
  }
  if (auto initialized = wait_for_response(output, kInitializeId, request.response_bound);
      !initialized) {
    tool_compatibility::record_codex_protocol_error(executable, "Initialization failed",
                                                    initialized.error());
    return std::unexpected(initialized.error());
  }
  if (auto sent = send_json(writer, Json::object({{"method", "initialized"}})); !sent) {
    return std::unexpected(sent.error());
  }

  HandshakeAnswers answers;
  auto models = exchange.ask_optional(
      "codex_models",
      make_request(kModelListId, "model/list",
              Json::object({{"includeHidden", false}, {"limit", 100}})),
      kModelListId);
  if (!models) return std::unexpected(models.error());
  answers.models = std::move(*models);

  auto thread = exchange.open_thread();
  if (!thread) {
    tool_compatibility::record_codex_protocol_error(executable, "Thread handshake failed",
                                                    thread.error());
    return std::unexpected(thread.error());
  }
  auto thread_id = thread_id_of(*thread);
  if (!thread_id) {
    tool_compatibility::record_agent_capability("codex", executable, "codex_session",
                                                "unsupported",
                                                "Thread response did not contain an ID.");
    return std::unexpected(std::string("Codex app-server did not return a thread ID"));
  }
  answers.thread_id = std::move(*thread_id);
  answers.thread = std::move(*thread);
  tool_compatibility::record_agent_protocol(
      "codex", executable, "supported", "App-server initialized and a thread opened successfully.");
  tool_compatibility::record_agent_capability("codex", executable, "codex_handshake", "supported",
                                              "App-server initialized during a Codex session.");

  auto rate_limits = exchange.ask_optional(
      "codex_rate_limits", make_request(kRateLimitsId, "account/rateLimits/read", nullptr),
      kRateLimitsId);
  if (!rate_limits) return std::unexpected(rate_limits.error());
  answers.rate_limits = std::move(*rate_limits);

  auto skills = exchange.ask_optional(
      "codex_skills",
      make_request(kSkillsId, "skills/list",
              Json::object({{"cwds", Json::array({request.cwd})}, {"forceReload", false}})),
      kSkillsId);
  if (!skills) return std::unexpected(skills.error());
  answers.skills = std::move(*skills);
  return answers;
}

}  // namespace quorvanta::codex
