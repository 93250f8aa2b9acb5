/*
 * Checks GitHub access over SSH by running git ls-remote against a probe address and judging its
 * output. check_setup_ssh first makes sure Git does not rewrite that address, then runs the probe
 * and compares the configured key before and after it. With no key configured, it also hands the
 * command a temporary log path, and identify_system_ssh_key searches that log for the accepted key
 * and matches it to a public key by fingerprint. The outcome is recorded as a capability of the
 * Git program used. A refused login is a normal SshCheck with authenticated false; the error side
 * is for checks that could not be completed.
 */
#include "onboarding/ssh_check.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "git_authentication/git_authentication.hpp"
#include "onboarding/bounded_output.hpp"
#include "onboarding/setup_snapshot.hpp"
#include "onboarding/ssh_keys.hpp"
#include "process_environment/process_environment.hpp"
#include "support/base64.hpp"
#include "support/text_lines.hpp"
#include "support/unique_fd.hpp"
#include "support/utf8.hpp"
#include "tool_compatibility/observations.hpp"
#include "tool_configuration/tool_configuration.hpp"

namespace quorvanta::onboarding {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kIdentityLogLimit = 65'536;
constexpr std::string_view kAcceptsKey = "debug1: Server accepts key: ";

constexpr char kRewritten[] =
    "Git rewrites the GitHub SSH URL. Verify access using your existing Git configuration, or remove the "
    "rewrite before running this check.";
constexpr char kKeyUnavailable[] =
    "The selected key or OpenSSH is unavailable. Select a key again or use system SSH setup.";
constexpr char kKeyChanged[] = "The selected SSH key changed during the check. Check again to verify the new selection.";
constexpr char kWorks[] = "GitHub SSH authentication works for Quorvanta.";
constexpr char kHostKey[] =
    "GitHub's host key is not trusted yet. Verify its fingerprint against GitHub's documentation before adding "
    "it to known_hosts.";
constexpr char kPublicKeyRefused[] = "GitHub did not accept the key. Add the public key to your GitHub account, then check again.";
constexpr char kUnverified[] =
    "Could not verify GitHub SSH access. Check your connection, SSH configuration, and GitHub account, then retry.";

constexpr char kSshSupported[] =
    "Git authenticated over SSH and returned a validated GitHub HEAD advertisement. Access to individual private "
    "repositories is separate.";
constexpr char kSshUnverified[] =
    "GitHub SSH access could not be verified. Retry setup after checking the key, host trust, and network.";
constexpr char kIdentitySupported[] = "Matched the key used by OpenSSH to a local public key.";
constexpr char kIdentityUnverified[] =
    "System SSH access works, but the public key used by the connection could not be identified.";

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// stat follows links, so a key reached through a symbolic link is accepted.
bool names_regular_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The configured key, copied under the configuration's lock.
std::expected<std::optional<std::filesystem::path>, std::string> configured_key() {
  auto state = tool_configuration::state();
  if (!state) return std::unexpected(state.error());
  auto guard = state->get().lock();
  if (guard.was_poisoned()) return std::unexpected(std::string(kPoisonedLock));
  return guard->config.github_ssh_key;
}

// The temporary file that OpenSSH's verbose log goes to: created here,
// exclusively, private and under an unpredictable name, and removed with
// this object whatever way the check ends.
class IdentityLog {
 public:
  static std::optional<IdentityLog> create() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quorvanta-ssh-identity-XXXXXX").string();
    // mkostemp replaces the X characters in place, so `pattern` holds the real file name
    // afterwards. The descriptor is closed at once because the log is later reopened by path.
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    return IdentityLog(pattern);
  }
  // The source's path is emptied, so its destructor does not unlink the file that the new object
  // now owns.
  IdentityLog(IdentityLog&& other) noexcept : path_(std::exchange(other.path_, std::string())) {}
  IdentityLog& operator=(IdentityLog&&) = delete;
  IdentityLog(const IdentityLog&) = delete;
  IdentityLog& operator=(const IdentityLog&) = delete;
  ~IdentityLog() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  [[nodiscard]] const std::string& path() const { return path_; }

  // The log's text; empty when unreadable, not UTF-8 or over the limit.
  [[nodiscard]] std::string text() const {
    support::UniqueFd fd(::open(path_.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return {};
    // The extra byte tells a full log from one that is too long: 65,536 bytes are accepted, while
    // a read that reaches 65,537 gives empty text.
    std::string bytes(kIdentityLogLimit + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const ssize_t count = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return {};
      if (count == 0) break;
      filled += static_cast<std::size_t>(count);
    }
    bytes.resize(filled);
    if (filled > kIdentityLogLimit || !support::utf8::is_valid(bytes)) return {};
    return bytes;
  }

 private:
  explicit IdentityLog(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// What the log claims about the accepted key. The path is unverified text until `identify` has
// checked it against the fingerprint.
struct Candidate {
  std::string path;
  std::string fingerprint;
};

// The key path and fingerprint of a "Server accepts key" line, if well formed.
std::optional<Candidate> accepted_key(std::string_view rest) {
  // Takes the first word that starts with SHA256: as the fingerprint, so words after it are
  // ignored. For "/home/u/my key ED25519 SHA256:..." the path becomes "/home/u/my key".
  std::string_view fingerprint;
  std::size_t search = 0;
  while (search < rest.size()) {
    const auto start = rest.find_first_not_of(" \t\r\f\v", search);
    if (start == std::string_view::npos) break;
    const auto end = rest.find_first_of(" \t\r\f\v", start);
    const auto word = rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (word.starts_with("SHA256:")) {
      fingerprint = word;
      break;
    }
    search = end == std::string_view::npos ? rest.size() : end;
  }
  if (fingerprint.empty()) return std::nullopt;
  // Skips the 7 characters of "SHA256:" and restores the base64 padding that OpenSSH leaves out. A
  // SHA-256 digest has 43 characters without padding; one '=' makes 44, which decodes to 32 bytes.
  std::string encoded(fingerprint.substr(7));
  while (encoded.size() % 4 != 0) encoded += '=';
  auto digest = support::base64::decode(encoded);
  // A fingerprint that already carried '=' is refused, which keeps one spelling for the later
  // comparison.
  if (!digest || digest->size() != 32 || fingerprint.substr(7).find('=') != std::string_view::npos) return std::nullopt;
  auto before = rest.substr(0, rest.find(fingerprint));
  while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.remove_suffix(1);
  // The last word before the fingerprint is the key type, so the cut is made at the last space and
  // spaces within the path survive.
  const auto space = before.rfind(' ');
  if (space == std::string_view::npos) return std::nullopt;
  return Candidate{std::string(before.substr(0, space)), std::string(fingerprint)};
}

// Accepts two wordings of a successful public key login, the second with or without its
// 8-character "debug1: " prefix. A login by another method does not match.
bool decides(std::string_view line) {
  if (line == "debug1: Authentication succeeded (publickey).") return true;
  if (line.starts_with("debug1: ")) line.remove_prefix(8);
  return line.starts_with("Authenticated to ") && line.ends_with(" using \"publickey\".");
}

// Looks for the fingerprint among the public keys that `ssh-add -L` lists. A missing program, a
// failed run or a run past 3 seconds means no identity, not an error. The path stays empty because
// the match comes from the agent and not from a file.
std::optional<SshIdentity> agent_identity(const std::string& fingerprint) {
  const auto ssh_add = git_authentication::ssh_program("ssh-add");
  if (!ssh_add) return std::nullopt;
  auto command = process_environment::background_command(*ssh_add);
  command.arg("-L");
  auto run = bounded_output(std::move(command), 3s);
  if (!run || !run->status.success() || !support::utf8::is_valid(run->stdout_bytes)) return std::nullopt;
  for (const auto line : support::split_lines(run->stdout_bytes)) {
    auto key = parse_public_key(line);
    if (key && has_public_key_fingerprint(*key, fingerprint)) return SshIdentity{*key, std::nullopt};
  }
  return std::nullopt;
}

// Finds the public key behind a candidate, trying files before the agent. A path that is not
// absolute or not a regular file goes straight to the agent.
std::optional<SshIdentity> identify(const Candidate& candidate) {
  const std::filesystem::path path(candidate.path);
  if (path.is_absolute() && names_regular_file(candidate.path)) {
    std::optional<std::string> key;
    const std::string name = path.filename().string();
    const auto dot = name.rfind('.');
    // A path such as "id_ed25519.pub" is itself the public file and is read directly; other names
    // are treated as private keys.
    if (dot != std::string::npos && name.substr(dot + 1) == "pub") {
      key = read_public_key_file(path);
    } else {
      key = read_public_key_file(public_key_path(path));
      // The public file beside a private key may be missing or belong to another key, so a
      // mismatch leads to the public key obtained from the private path.
      if (!key || !has_public_key_fingerprint(*key, candidate.fingerprint)) {
        auto derived = public_key_for_private_path(path);
        key = derived ? std::optional<std::string>(*derived) : std::nullopt;
      }
    }
    // Whatever the source, the key must match the logged fingerprint before its path is reported;
    // otherwise the agent is asked.
    if (key && has_public_key_fingerprint(*key, candidate.fingerprint)) return SshIdentity{*key, candidate.path};
  }
  return agent_identity(candidate.fingerprint);
}

void record(const std::string& git, std::string_view capability, bool supported, std::string_view detail) {
  tool_compatibility::record_agent_capability("git", git, capability, supported ? "supported" : "unverified",
                                              detail);
}

// Searches both the error output and the log. The host key phrase is tested first, so it wins when
// both phrases occur.
std::string failure_message(std::string_view stderr_text, std::string_view log) {
  auto says = [&](std::string_view phrase) {
    return stderr_text.find(phrase) != std::string_view::npos || log.find(phrase) != std::string_view::npos;
  };
  if (says("Host key verification failed")) return kHostKey;
  if (says("Permission denied (publickey)")) return kPublicKeyRefused;
  return kUnverified;
}

}  // namespace

Json SshIdentity::to_json() const {
  Json json = Json::object();
  json["publicKey"] = public_key;
  json["path"] = path ? Json(*path) : Json(nullptr);
  return json;
}

Json SshCheck::to_json() const {
  Json json = Json::object();
  json["authenticated"] = authenticated;
  json["message"] = message;
  json["systemIdentity"] = system_identity ? system_identity->to_json() : Json(nullptr);
  return json;
}

// Accepts exactly one line of an object id, a tab and HEAD. Forty hex digits, a tab and "HEAD"
// pass; a second line, an id of 39 digits or another ref name fails.
bool valid_remote_head(std::string_view text) {
  const auto lines = support::split_lines(text);
  if (lines.size() != 1) return false;
  const auto tab = lines[0].find('\t');
  if (tab == std::string_view::npos) return false;
  const auto id = lines[0].substr(0, tab);
  return (id.size() == 40 || id.size() == 64) && std::ranges::all_of(id, is_hex) && lines[0].substr(tab + 1) == "HEAD";
}

// Keeps the latest accepted key until a line confirms the login, since several keys may be offered
// in one log. A malformed later line clears the candidate, and a log without a confirming line
// gives no identity.
std::optional<SshIdentity> identify_system_ssh_key(std::string_view log) {
  std::optional<Candidate> candidate;
  for (const auto line : support::split_lines(log)) {
    if (line.size() >= kAcceptsKey.size() && line.starts_with(kAcceptsKey)) {
      candidate = accepted_key(line.substr(kAcceptsKey.size()));
    } else if (decides(line)) {
      if (!candidate) return std::nullopt;
      return identify(*candidate);
    }
  }
  return std::nullopt;
}

std::expected<SshCheck, std::string> check_setup_ssh() {
  auto command = process_environment::git_command();
  if (!command) return std::unexpected(command.error());
  // The program path is copied now because `command` is moved into the probe run, while the
  // records need the path afterwards.
  const std::string git = support::utf8::path_text(command->program);
  auto key_before = configured_key();
  if (!key_before) return std::unexpected(key_before.error());

  // A separate command asks for the address, so its arguments do not end up in the probe command.
  // `ls-remote --get-url` prints the address after Git's URL rewriting without contacting the
  // remote.
  auto rewrite = process_environment::git_command();
  if (!rewrite) return std::unexpected(rewrite.error());
  rewrite->arg("ls-remote").arg("--get-url").arg(kSshProbeAddress);
  auto expanded = bounded_output(std::move(*rewrite), 5s);
  if (!expanded) return std::unexpected(expanded.error());
  if (!expanded->status.success() ||
      support::utf8::trim(support::utf8::decode_lossy(expanded->stdout_bytes)) != kSshProbeAddress) {
    return std::unexpected(std::string(kRewritten));
  }

  if (*key_before && !git_authentication::selected_key_available()) return std::unexpected(std::string(kKeyUnavailable));
  if (auto prepared = process_environment::configure_automatic_git(*command); !prepared) {
    return std::unexpected(prepared.error());
  }
  // A log is made only when no key is configured. If it cannot be created, the check goes on and
  // merely cannot name the key.
  std::optional<IdentityLog> log = *key_before ? std::nullopt : IdentityLog::create();
  if (log) command->set_env("QUORVANTA_SETUP_SSH_IDENTITY_LOG", log->path());
  command->arg("ls-remote").arg(kSshProbeAddress).arg("HEAD");
  auto run = bounded_output(std::move(*command), 15s);
  if (!run) return std::unexpected(run.error());

  auto key_after = configured_key();
  if (!key_after) return std::unexpected(key_after.error());
  // A selection changed during the run makes the result belong to neither key for certain, so this
  // returns before anything is recorded.
  if (*key_after != *key_before) return std::unexpected(std::string(kKeyChanged));
  // The text must be read before the reset, which deletes the file.
  const std::string log_text = log ? log->text() : std::string();
  log.reset();

  SshCheck check;
  // A successful exit alone does not count; the output must also be a well-formed HEAD line.
  if (run->status.success() && valid_remote_head(support::utf8::decode_lossy(run->stdout_bytes))) {
    record(git, "git_github_ssh", true, kSshSupported);
    // With a configured key the log text is empty, so this gives no identity, and the identity
    // capability is not recorded below.
    check.system_identity = identify_system_ssh_key(log_text);
    if (!*key_before) {
      record(git, "git_github_ssh_system_identity", check.system_identity.has_value(),
             check.system_identity ? kIdentitySupported : kIdentityUnverified);
    }
    check.authenticated = true;
    check.message = kWorks;
    return check;
  }
  record(git, "git_github_ssh", false, kSshUnverified);
  check.message = failure_message(support::utf8::decode_lossy(run->stderr_bytes), log_text);
  return check;
}

}  // namespace quorvanta::onboarding
