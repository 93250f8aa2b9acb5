/*
 * Runs the update cycle and the smaller requests to the service: usage pings and feedback. `check`
 * fetches the manifest, has its record verified and, if the version is newer, keeps both in
 * `announced_`; `install` works on a copy of that, so a successful check must come first. The
 * mutex guards `announced_`, `installing_` and `installed_executable_`, and is not held during
 * network or installation work. Failures travel as sentences for the user, except that `check`
 * puts them in the `reason` of its JSON answer.
 */
#include "updater/updater.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include <fmt/format.h>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/files.hpp"
#include "support/process.hpp"
#include "support/unique_fd.hpp"
#include "updater/http_client.hpp"
#include "updater/install_id.hpp"
#include "updater/installation.hpp"
#include "updater/package_signature.hpp"
#include "updater/signed_release.hpp"

namespace quorvanta::updater {
namespace {

constexpr std::string_view kUpdateService = "the update service";
constexpr std::size_t kMostManifestBytes = 64 * 1024;
constexpr std::size_t kMostAnswerBytes = 16 * 1024;
constexpr std::size_t kMostFeedbackBytes = 10'000;

// Read in both directions: `parse_check_source` turns a word into a value, and `source_name` turns
// a value into the word used in diagnostics and the request header. A new `CheckSource` needs a
// row here, or it is reported as "manual".
constexpr std::array<std::pair<std::string_view, CheckSource>, 4> kSources = {{
    {"manual", CheckSource::Manual},
    {"periodic", CheckSource::Periodic},
    {"startup", CheckSource::Startup},
    {"install", CheckSource::Install},
}};

constexpr std::array<std::string_view, 1> kUsagePingEvents = {"app_start"};

std::string_view source_name(CheckSource source) {
  for (const auto& [name, value] : kSources) {
    if (value == source) return name;
  }
  return "manual";
}

void record_check(CheckSource source, std::string_view outcome) {
  app_diagnostics::log("update_check", fmt::format("source={} outcome={}", source_name(source), outcome));
}

struct CheckAnswer {
  // A view that owns nothing, so assign it string literals, as `check` does.
  std::string_view status;
  std::string current_version;
  std::optional<std::string> version;
  std::optional<std::string> notes;
  std::optional<std::string> package_url;
  std::optional<std::string> reason;

  [[nodiscard]] Json to_json() const {
    Json answer = Json::object();
    answer["status"] = status;
    answer["currentVersion"] = current_version;
    // Absent values are written as null rather than left out, so the answer has the same six
    // members whatever the outcome.
    answer["version"] = version ? Json(*version) : Json(nullptr);
    answer["notes"] = notes ? Json(*notes) : Json(nullptr);
    answer["packageUrl"] = package_url ? Json(*package_url) : Json(nullptr);
    answer["reason"] = reason ? Json(*reason) : Json(nullptr);
    return answer;
  }
};

Json client_description(const std::string& version) {
  Json description = Json::object();
  description["version"] = version;
  description["platform"] = platform_name();
  description["arch"] = architecture_name();
  return description;
}

HttpOptions http_options(const UpdaterConfiguration& configuration, std::chrono::seconds timeout) {
  return HttpOptions{timeout, configuration.trusted_certificates};
}

std::expected<void, std::string> post_json(const std::string& url, const Json& body,
                                           std::vector<std::pair<std::string, std::string>> headers,
                                           const HttpOptions& options, std::string_view service) {
  HttpRequest request;
  request.method = "POST";
  request.url = url;
  request.headers = std::move(headers);
  request.body = support::json::to_compact_text(body);
  auto answer = fetch(request, options, kMostAnswerBytes);
  if (!answer) return std::unexpected(describe_failure(answer.error(), service));
  // Any 2xx status counts as success, for instance 204; the answer's body is not looked at.
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected(fmt::format("{} answered HTTP {}", service, answer->status));
  }
  return {};
}

// Downloads the package into the staging directory, holding the service to
// the size it announced.
std::expected<void, std::string> download_package(const ReleaseManifest& release, const Staging& staging,
                                                  const HttpOptions& options) {
  // O_EXCL makes the open fail if the name already exists, so the download starts from a new file,
  // readable and writable by its owner alone.
  support::UniqueFd fd(::open(staging.package().c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) return std::unexpected("cannot store the update package: " + support::system_error_text(errno));
  std::uint64_t received = 0;
  HttpRequest request;
  request.url = release.package_url;
  auto sent = send(request, options, [&](std::string_view piece) -> std::expected<void, std::string> {
    // Counted before writing, so the piece that crosses the limit is not stored. With 100 bytes
    // announced and 90 received, a piece of 20 makes 110 and is refused whole.
    received += piece.size();
    if (received > release.package_size) {
      return std::unexpected(fmt::format(
          "the update package is refused: it is larger than the {} bytes announced", release.package_size));
    }
    if (auto written = support::files::write_descriptor(fd.get(), piece); !written) {
      return std::unexpected("cannot store the update package: " +
                             support::system_error_text(written.error()));
    }
    return {};
  });
  if (!sent) return std::unexpected(describe_failure(sent.error(), "the update download"));
  if (sent->code != 200) return std::unexpected(fmt::format("the update download answered HTTP {}", sent->code));
  // The callback has already refused an excess, so a difference here means too few bytes arrived.
  if (received != release.package_size) {
    return std::unexpected(fmt::format(
        "the update package is refused: it is truncated ({} of the {} bytes announced)", received,
        release.package_size));
  }
  // Syncing and closing are checked because a write error may surface only then. `release()` gives
  // the descriptor up to this close, so it is not closed a second time; if fsync fails, `fd` still
  // owns it.
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
    return std::unexpected("cannot store the update package: " + support::system_error_text(errno));
  }
  return {};
}

}  // namespace

std::optional<CheckSource> parse_check_source(std::string_view word) {
  for (const auto& [name, value] : kSources) {
    if (name == word) return value;
  }
  return std::nullopt;
}

bool is_usage_ping_event(std::string_view event) {
  return std::ranges::find(kUsagePingEvents, event) != kUsagePingEvents.end();
}

std::string_view platform_name() { return "linux"; }

// Chosen at compile time, so it names the architecture the program was built for. It goes into the
// request, and the record's `arch` must equal it.
std::string_view architecture_name() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__riscv) && __riscv_xlen == 64
  return "riscv64";
#else
  return "unknown";
#endif
}

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

std::expected<UpdaterConfiguration, std::string> Updater::current_configuration() const {
  // Loaded again for each operation instead of being kept in the object. Settings given by the
  // creator of the `Updater` take the place of the built-in ones.
  return load_configuration(settings_.configuration_directory,
                            settings_.built_in.value_or(built_in_configuration()));
}

Json Updater::check(CheckSource source) {
  // The answer starts as "failed", so the error paths need to add just a reason.
  CheckAnswer answer{"failed", settings_.current_version, {}, {}, {}, {}};
  auto configuration = current_configuration();
  if (!configuration) {
    record_check(source, "error");
    answer.reason = configuration.error();
    return answer.to_json();
  }
  // Updates that are not configured are a status of their own, not a failure, and leave no entry
  // in the diagnostics.
  if (!configuration->updates_configured()) {
    answer.status = "notConfigured";
    return answer.to_json();
  }
  record_check(source, "started");
  // Leaves `announced_` alone: after a failed check, a release announced by an earlier one can
  // still be installed.
  auto fail = [&](std::string reason) {
    record_check(source, "error");
    answer.reason = std::move(reason);
    return answer.to_json();
  };

  auto id = install_id(settings_.configuration_directory);
  if (!id) return fail(id.error());
  HttpRequest request;
  // The values are escaped because they become part of the query; a `+` or `&` in a version would
  // otherwise change its meaning.
  request.url = fmt::format("{}/updates/latest.json?version={}&platform={}&arch={}", configuration->service_url,
                            query_escape(settings_.current_version), query_escape(platform_name()),
                            query_escape(architecture_name()));
  request.headers = {{"x-quorvanta-install-id", *id},
                     {"x-quorvanta-update-check-source", std::string(source_name(source))},
                     {"x-quorvanta-update-channel", configuration->channel}};
  auto response = fetch(request, http_options(*configuration, settings_.timeout), kMostManifestBytes);
  if (!response) return fail(describe_failure(response.error(), kUpdateService));
  if (response->status != 200) return fail(fmt::format("the update service answered HTTP {}", response->status));
  auto release = parse_release_manifest(response->body);
  if (!release) return fail("the update service sent an unreadable answer: " + release.error());
  // The record must name the same channel, platform and architecture that the request sent.
  auto record = verified_release_record(
      *release, {configuration->channel, platform_name(), architecture_name()}, configuration->public_key);
  if (!record) return fail("the update service's release record is refused: " + record.error());

  const auto current = parse_version(settings_.current_version);
  const auto offered = parse_version(record->version);
  // Set whether or not the version is newer, so a "current" answer also tells which release the
  // service offers.
  answer.version = record->version;
  // Taken after the request has finished, so a slow service does not hold up `install` or
  // `installed_executable`.
  std::lock_guard lock(mutex_);
  // The record's version has already been validated by its parser, so `offered` has a value. If
  // the program's own version cannot be parsed, no release counts as newer and the answer is
  // "current".
  if (current && offered && is_newer(*offered, *current)) {
    answer.status = "available";
    // Copied before the manifest is moved into `announced_` below.
    answer.notes = release->notes;
    answer.package_url = release->package_url;
    announced_ = Announced{std::move(*release), std::move(*record)};
    record_check(source, "available");
  } else {
    answer.status = "current";
    // Withdraws an earlier announcement, so `install` asks for a new check instead of using it.
    announced_.reset();
    record_check(source, "not_available");
  }
  return answer.to_json();
}

std::expected<Json, std::string> Updater::install() {
  std::optional<Announced> release;
  {
    std::lock_guard lock(mutex_);
    // The flag is tested and set under one hold of the lock, so of two simultaneous calls one is
    // refused.
    if (installing_) return std::unexpected(std::string("an update is already being installed"));
    if (!announced_) return std::unexpected(std::string("no update is available: check for updates first"));
    // A copy, because a check running during the download may replace or clear `announced_`.
    release = announced_;
    installing_ = true;
  }
  // Clears the flag on every way out from here, including exceptions. It is created after the
  // block above, so a call refused there does not clear the flag of the installation in progress,
  // and the mutex is free when the destructor locks it.
  struct Finished {
    Updater& updater;
    ~Finished() {
      std::lock_guard lock(updater.mutex_);
      updater.installing_ = false;
    }
  } finished{*this};

  auto configuration = current_configuration();
  if (!configuration) return std::unexpected(configuration.error());
  if (!configuration->updates_configured()) {
    return std::unexpected(std::string("updates are not configured for this installation"));
  }
  return download_and_install(*release, *configuration);
}

std::expected<Json, std::string> Updater::download_and_install(const Announced& release,
                                                               const UpdaterConfiguration& configuration) {
  const ReleaseManifest& manifest = release.manifest;
  // Compared before anything is fetched. The announced size equals the signed one, since
  // `verified_release_record` refused any difference.
  if (manifest.package_size > settings_.max_package_bytes) {
    return std::unexpected(fmt::format("the update package is refused: it is larger than {} bytes",
                                       settings_.max_package_bytes));
  }
  if (!manifest.signature) return std::unexpected(std::string("the update package is refused: it is not signed"));
  // The package is downloaded to and installed from this object's path, so it has to live until
  // the installation step returns.
  auto staging = Staging::create(settings_.installation_directory);
  if (!staging) return std::unexpected(staging.error());
  if (auto downloaded = download_package(manifest, *staging, http_options(configuration, settings_.timeout));
      !downloaded) {
    return std::unexpected(downloaded.error());
  }
  auto digest = package_sha256(staging->package());
  if (!digest) return std::unexpected("the update package is refused: " + digest.error());
  // Ties the downloaded bytes to this very release: an older package signed with the same key has
  // another digest and stops here. Both sides are lowercase, so comparing text is enough.
  if (*digest != release.record.sha256) {
    return std::unexpected(std::string(
        "the update package is refused: its SHA-256 differs from the one in the signed release record"));
  }
  auto executable = install_staged_package(*staging, settings_.installation_directory, *manifest.signature,
                                           configuration.public_key, settings_.unpack_limits);
  if (!executable) return std::unexpected(executable.error());

  // Locked just to publish the result, and released on return, before `Finished` in `install`
  // locks the mutex again.
  std::lock_guard lock(mutex_);
  installed_executable_ = *executable;
  // A further `install` now reports that no update is available until another check announces one.
  announced_.reset();
  Json answer = Json::object();
  answer["version"] = release.record.version;
  answer["relaunchReady"] = true;
  return answer;
}

std::optional<std::filesystem::path> Updater::installed_executable() const {
  std::lock_guard lock(mutex_);
  return installed_executable_;
}

Json Updater::state() const {
  auto configuration = current_configuration();
  Json answer = Json::object();
  answer["currentVersion"] = settings_.current_version;
  // A configuration that cannot be loaded shows as false here and in the next member; the error
  // text is not passed on.
  answer["updatesConfigured"] = configuration && configuration->updates_configured();
  answer["serviceConfigured"] = configuration && configuration->has_service();
  answer["usagePings"] = usage_pings_enabled();
  return answer;
}

std::expected<void, std::string> Updater::set_usage_pings(bool enabled) {
  const auto& directory = settings_.configuration_directory;
  // The directory may not exist yet when the setting is first saved.
  if (auto made = support::files::create_directories(directory); !made) {
    return std::unexpected("could not keep the usage ping setting: " + made.error());
  }
  const std::string name = kUsagePingsFileName;
  if (auto written = support::files::write_replacing(directory / name, directory / (name + ".tmp"),
                                                     enabled ? "true" : "false");
      !written) {
    return std::unexpected("could not keep the usage ping setting: " + written.error());
  }
  return {};
}

bool Updater::usage_pings_enabled() const {
  auto text = support::files::read_all(settings_.configuration_directory / kUsagePingsFileName);
  // Pings are off unless the file holds exactly "true". A missing or unreadable file means off,
  // and so does "true" followed by a line feed.
  return text && *text == "true";
}

std::expected<bool, std::string> Updater::send_usage_ping(std::string_view event) {
  if (!is_usage_ping_event(event)) return std::unexpected("not a usage ping event: " + std::string(event));
  // Asked before the configuration and the install id are read, so with pings off no request is
  // made. False means nothing was sent and nothing went wrong; true means the service answered
  // with a 2xx status.
  if (!usage_pings_enabled()) return false;
  auto configuration = current_configuration();
  if (!configuration) return std::unexpected(configuration.error());
  if (!configuration->has_service()) return false;
  auto id = install_id(settings_.configuration_directory);
  if (!id) return std::unexpected(id.error());
  Json body = Json::object();
  body["event"] = std::string(event);
  // Adds `version`, `platform` and `arch` beside `event`. A member of the same name would be
  // overwritten, so keep new names distinct.
  body.update(client_description(settings_.current_version));
  auto sent = post_json(configuration->service_url + "/telemetry/ping", body, {{"x-quorvanta-install-id", *id}},
                        http_options(*configuration, settings_.timeout), "the usage service");
  if (!sent) return std::unexpected(sent.error());
  return true;
}

std::expected<void, std::string> Updater::send_feedback(std::string_view message) {
  const auto first = message.find_first_not_of(" \t\r\n");
  // The position found serves just to tell whether there is anything but white space; the message
  // is sent untrimmed.
  if (first == std::string_view::npos) return std::unexpected(std::string("the feedback is empty"));
  // The limit counts bytes, not characters: in UTF-8, 5,001 letters of two bytes each make 10,002
  // and are refused.
  if (message.size() > kMostFeedbackBytes) {
    return std::unexpected(fmt::format("the feedback is longer than {} bytes", kMostFeedbackBytes));
  }
  auto configuration = current_configuration();
  if (!configuration) return std::unexpected(configuration.error());
  if (!configuration->has_service()) {
    return std::unexpected(std::string("feedback is not configured for this installation"));
  }
  Json body = Json::object();
  body["message"] = std::string(message);
  body.update(client_description(settings_.current_version));
  // No extra headers are passed, so unlike a usage ping, feedback does not carry the install id.
  return post_json(configuration->service_url + "/feedback", body, {},
                   http_options(*configuration, settings_.timeout), "the feedback service");
}

}  // namespace quorvanta::updater
