#pragma once
// The updater service: the update check, installing an announced update,
// and the interface's other outbound messages (usage pings and feedback).
// Every message goes only to the configured service (see configuration.hpp)
// and carries nothing from the user's repositories. Methods block on the
// network; the window layer calls them off its main thread.

#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "support/json.hpp"
#include "updater/configuration.hpp"
#include "updater/package_archive.hpp"
#include "updater/release_manifest.hpp"
#include "updater/release_record.hpp"

namespace quorvanta::updater {

inline constexpr char kUsagePingsFileName[] = "usage-pings-enabled";

struct UpdaterSettings {
  std::filesystem::path configuration_directory;
  // The application's directory, which an update replaces.
  std::filesystem::path installation_directory;
  std::string current_version = QUORVANTA_VERSION;
  // Used in place of the build's values when set (tests).
  std::optional<UpdaterConfiguration> built_in;
  std::chrono::seconds timeout{30};
  std::uint64_t max_package_bytes = std::uint64_t{512} << 20;
  UnpackLimits unpack_limits;
};

// Where an update check came from; sent as "x-quorvanta-update-check-source".
enum class CheckSource { Manual, Periodic, Startup, Install };
std::optional<CheckSource> parse_check_source(std::string_view word);

// The events a usage ping may report.
bool is_usage_ping_event(std::string_view event);

// "linux" and the processor family this build is for ("x86_64", "aarch64").
std::string_view platform_name();
std::string_view architecture_name();

class Updater {
 public:
  explicit Updater(UpdaterSettings settings);

  // Asks the service for the newest release, believing its version only as
  // the signed release record states it. Answers
  //   {"status": "notConfigured"|"current"|"available"|"failed", "currentVersion",
  //    "version", "notes", "packageUrl", "reason"}
  // with null where a value does not apply. Contacts nothing when no service
  // and key are configured. Records `update_check` in the diagnostics log.
  Json check(CheckSource source);

  // Installs the release that the last check announced. Answers
  // {"version", "relaunchReady": true}; the error is a sentence for the user,
  // and after an error the installation is unchanged.
  std::expected<Json, std::string> install();

  // The executable to start for a relaunch: the installed update's, once one is installed.
  [[nodiscard]] std::optional<std::filesystem::path> installed_executable() const;

  // {"updatesConfigured", "serviceConfigured", "usagePings"} for the settings view.
  Json state() const;

  // Pings are off until the user turns them on; the choice is kept in the
  // configuration directory.
  std::expected<void, std::string> set_usage_pings(bool enabled);
  [[nodiscard]] bool usage_pings_enabled() const;

  // Sends the ping when pings are on and a service is configured; answers
  // whether it was sent.
  std::expected<bool, std::string> send_usage_ping(std::string_view event);

  // Sends the user's own text to the service's feedback address.
  std::expected<void, std::string> send_feedback(std::string_view message);

 private:
  // Read afresh for every request, so a changed settings file counts at once.
  std::expected<UpdaterConfiguration, std::string> current_configuration() const;
  // A release the service announced, with the record that vouches for it.
  struct Announced {
    ReleaseManifest manifest;
    ReleaseRecord record;
  };
  std::expected<Json, std::string> download_and_install(const Announced& release,
                                                        const UpdaterConfiguration& configuration);

  UpdaterSettings settings_;
  mutable std::mutex mutex_;
  std::optional<Announced> announced_;
  std::optional<std::filesystem::path> installed_executable_;
  bool installing_ = false;
};

}  // namespace quorvanta::updater
