#pragma once
// A local update service for the updater's tests: an HTTPS server on
// 127.0.0.1 whose answers each test sets by path, a signing key, and an
// installation directory holding the "old" application.

#include <map>
#include <mutex>
#include <string>

#include "support/https_test_server.hpp"
#include "support/temp_directory.hpp"
#include "updater/package_fixture.hpp"
#include "updater/record_text.hpp"
#include "updater/release_record.hpp"
#include "updater/updater.hpp"

namespace quorvanta::updater::testing {

// Why `updater` refused to install, or "it installed" when it did not refuse.
inline std::string install_refusal(Updater& updater) {
  auto installed = updater.install();
  return installed ? std::string("it installed") : installed.error();
}

class UpdateService {
 public:
  UpdateService()
      : server_(directory_.path(), [this](const quorvanta::testing::ReceivedRequest& request) {
          return respond(request);
        }) {
    quorvanta::testing::write_file(installation() / "quorvanta", "#!/bin/sh\necho old\n");
    std::filesystem::permissions(installation() / "quorvanta", std::filesystem::perms(0755));
    quorvanta::testing::write_file(installation() / "share" / "notes.txt", "old notes\n");
  }

  [[nodiscard]] std::filesystem::path configuration() const { return directory_ / "config"; }
  [[nodiscard]] std::filesystem::path installation() const { return directory_ / "install" / "quorvanta"; }
  [[nodiscard]] const quorvanta::testing::HttpsTestServer& server() const { return server_; }
  [[nodiscard]] const SigningKey& key() const { return key_; }

  // The service's answer for a path (the part of the target before any "?").
  void answer(const std::string& path, quorvanta::testing::CannedResponse response) {
    std::lock_guard lock(mutex_);
    responses_[path] = std::move(response);
  }

  // latest.json announcing `version` with `package` (signed by the test key
  // unless a signature is given; "" leaves it out) at /packages/update.tar.gz,
  // and the release record of the two, signed by the test key.
  void announce(const std::string& version, const std::string& package,
                std::optional<std::string> signature = std::nullopt) {
    Json manifest = Json::object();
    manifest["version"] = version;
    manifest["notes"] = "What changed in " + version;
    manifest["url"] = server_.base_url() + "/packages/update.tar.gz";
    manifest["size"] = package.size();
    const std::string signed_by = signature.value_or(key_.sign(package));
    if (!signed_by.empty()) manifest["signature"] = signed_by;
    {
      std::lock_guard lock(mutex_);
      manifest_ = std::move(manifest);
    }
    publish_record(record_of(version, package));
    answer("/packages/update.tar.gz", {.body = package, .content_type = "application/gzip"});
  }

  // The record a service on the default channel publishes for `package` as `version`.
  [[nodiscard]] static ReleaseRecord record_of(const std::string& version, const std::string& package) {
    return ReleaseRecord{version, "stable", std::string(platform_name()), std::string(architecture_name()),
                         package.size(), sha256_hex(package)};
  }

  // Puts `text` in latest.json as the record, with `signer`'s signature of
  // `signed_text` (the text itself unless given); no signer leaves both out.
  void publish_record_text(const std::string& text, const SigningKey* signer,
                           std::optional<std::string> signed_text = std::nullopt) {
    std::lock_guard lock(mutex_);
    manifest_.erase("record");
    manifest_.erase("recordSignature");
    if (signer != nullptr) {
      manifest_["record"] = text;
      manifest_["recordSignature"] = signer->sign(signed_text.value_or(text));
    }
    responses_["/updates/latest.json"] = {.body = manifest_.dump()};
  }

  void publish_record(const ReleaseRecord& record) { publish_record_text(canonical_text(record), &key_); }

  // Settings of an updater on this service, configured through the build's values.
  [[nodiscard]] UpdaterSettings settings(bool configured = true) const {
    UpdaterSettings settings;
    settings.configuration_directory = configuration();
    settings.installation_directory = installation();
    settings.current_version = "1.1.3";
    UpdaterConfiguration built_in;
    if (configured) {
      built_in.service_url = server_.base_url();
      built_in.public_key = key_.public_key();
      built_in.trusted_certificates = server_.authority_file();
    }
    settings.built_in = built_in;
    settings.timeout = std::chrono::seconds(2);
    return settings;
  }

 private:
  quorvanta::testing::CannedResponse respond(const quorvanta::testing::ReceivedRequest& request) {
    std::lock_guard lock(mutex_);
    const auto found = responses_.find(request.target.substr(0, request.target.find('?')));
    if (found == responses_.end()) return {.status = 404, .body = "{}"};
    return found->second;
  }

  quorvanta::testing::TempDirectory directory_;
  SigningKey key_;
  std::mutex mutex_;
  std::map<std::string, quorvanta::testing::CannedResponse> responses_;
  Json manifest_ = Json::object();
  quorvanta::testing::HttpsTestServer server_;
};

}  // namespace quorvanta::updater::testing
