/*
 * Builds the updater's settings in layers and checks the result. The caller passes defaults, such
 * as those from built_in_configuration, to load_configuration, which lays the settings file over
 * them when it exists. The address and key are checked after the merge, so defaults and file
 * values meet the same rules. Problems travel as plain text, and load_configuration adds the path
 * of the settings file to them.
 */
#include "updater/configuration.hpp"

#include <cerrno>

#include "support/base64.hpp"
#include "support/files.hpp"
#include "support/json.hpp"

#ifndef QUORVANTA_UPDATE_SERVICE_URL
#define QUORVANTA_UPDATE_SERVICE_URL ""
#endif
#ifndef QUORVANTA_UPDATE_PUBLIC_KEY
#define QUORVANTA_UPDATE_PUBLIC_KEY ""
#endif

namespace quorvanta::updater {
namespace {

constexpr std::size_t kPublicKeyBytes = 32;

constexpr std::string_view kHttps = "https://";

std::expected<std::string, std::string> checked_service_url(const std::string& given) {
  if (given.empty()) return given;
  // The length test refuses a bare scheme with nothing after it. The comparison is case-sensitive,
  // so an upper-case scheme is refused too.
  if (given.size() <= kHttps.size() || given.compare(0, kHttps.size(), kHttps) != 0) {
    return std::unexpected("the update service address must begin with https:// (" + given + ")");
  }
  // Trailing slashes are dropped, so an ending of "/api//" becomes "/api".
  std::string url = given;
  while (url.ends_with('/')) url.pop_back();
  return url;
}

// Decodes the key only to check its form and length; the result is still the base64 text. An empty
// key passes unchecked.
std::expected<std::string, std::string> checked_public_key(const std::string& key) {
  if (key.empty()) return key;
  auto bytes = support::base64::decode(key);
  if (!bytes) return std::unexpected("the update signing key is not valid base64: " + bytes.error());
  if (bytes->size() != kPublicKeyBytes) {
    return std::unexpected(std::string("the update signing key is not a 32-byte Ed25519 public key"));
  }
  return key;
}

// Stops at the first bad setting, when earlier ones may already be applied, so the caller must
// drop the configuration on failure.
std::expected<void, std::string> apply_file(UpdaterConfiguration& configuration,
                                            const Json& document) {
  if (!document.is_object()) return std::unexpected(std::string("it is not a JSON object"));
  for (const auto& [key, value] : document.items()) {
    if (!value.is_string()) return std::unexpected("`" + key + "` is not a string");
    auto text = value.get<std::string>();
    if (key == "serviceUrl") {
      configuration.service_url = std::move(text);
    } else if (key == "publicKey") {
      configuration.public_key = std::move(text);
    } else if (key == "channel") {
      if (text.empty()) return std::unexpected(std::string("`channel` is empty"));
      configuration.channel = std::move(text);
    } else if (key == "trustedCertificates") {
      // An empty value keeps the default here, whereas an empty `serviceUrl` or `publicKey`
      // replaces it.
      if (!text.empty()) configuration.trusted_certificates = std::filesystem::path(text);
    } else {
      // Unknown names are errors, so a misspelt setting is reported and not silently ignored.
      return std::unexpected("`" + key + "` is not a setting of the updater");
    }
  }
  return {};
}

}  // namespace

UpdaterConfiguration built_in_configuration() {
  UpdaterConfiguration configuration;
  configuration.service_url = QUORVANTA_UPDATE_SERVICE_URL;
  configuration.public_key = QUORVANTA_UPDATE_PUBLIC_KEY;
  return configuration;
}

std::expected<UpdaterConfiguration, std::string> load_configuration(
    const std::filesystem::path& configuration_directory, UpdaterConfiguration defaults) {
  const auto path = configuration_directory / kConfigurationFileName;
  auto fail = [&path](const std::string& problem) {
    return std::unexpected("the update settings in " + path.string() + " cannot be used: " + problem);
  };
  UpdaterConfiguration configuration = std::move(defaults);
  std::error_code error;
  // The settings file is optional: without it the defaults go straight to the checks below. The
  // error_code overload keeps a failed lookup from throwing.
  if (std::filesystem::exists(path, error)) {
    auto text = support::files::read_all(path);
    if (!text) return fail(text.error());
    auto document = support::json::parse_strict(*text);
    if (!document) return fail(document.error());
    if (auto applied = apply_file(configuration, *document); !applied) return fail(applied.error());
  }
  auto url = checked_service_url(configuration.service_url);
  if (!url) return fail(url.error());
  // Stores the checked form, which no longer has trailing slashes.
  configuration.service_url = std::move(*url);
  auto key = checked_public_key(configuration.public_key);
  if (!key) return fail(key.error());
  configuration.public_key = std::move(*key);
  return configuration;
}

}  // namespace quorvanta::updater
