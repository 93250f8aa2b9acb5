#pragma once
// Where the maker's service is and which key signs its update packages. Both
// come from the build (QUORVANTA_UPDATE_SERVICE_URL, QUORVANTA_UPDATE_PUBLIC_KEY,
// empty unless the packager sets them) and from `updates.json` in the
// configuration directory, whose members override the build's values one by
// one. Nothing is built in: with no service address the updater contacts nobody.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quorvanta::updater {

inline constexpr char kConfigurationFileName[] = "updates.json";

struct UpdaterConfiguration {
  // The service's base address, https only, without a trailing "/".
  std::string service_url;
  // The Ed25519 public key of update packages: 32 bytes in base64.
  std::string public_key;
  std::string channel = "stable";
  // A PEM file of the certificates the service's TLS certificate must chain
  // to, in place of the system's store (for a service with its own authority).
  std::optional<std::filesystem::path> trusted_certificates;

  [[nodiscard]] bool has_service() const { return !service_url.empty(); }
  [[nodiscard]] bool updates_configured() const { return has_service() && !public_key.empty(); }
};

// The build's values.
UpdaterConfiguration built_in_configuration();

// The build's values with the file's members applied. A missing file is fine;
// an unreadable or malformed one, or a value this program cannot use, is an
// error naming the file and the problem.
std::expected<UpdaterConfiguration, std::string> load_configuration(
    const std::filesystem::path& configuration_directory,
    UpdaterConfiguration defaults = built_in_configuration());

}  // namespace quorvanta::updater
