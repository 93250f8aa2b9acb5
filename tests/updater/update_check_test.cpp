/*
 * Follows an update check from the settings through the request to the JSON answer, and covers the
 * loading of the updater's configuration. Most check tests announce a version or set a canned
 * response on an UpdateService, build an Updater from its settings and read `status` and `reason`.
 * What the service holds when `check` runs decides the answer, so announcements and record changes
 * come first. The channel setting and the install id live as files in the configuration directory,
 * so they carry over from one Updater to another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "app_diagnostics/app_diagnostics.hpp"
#include "support/diagnostics_capture.hpp"
#include "support/temp_directory.hpp"
#include "updater/install_id.hpp"
#include "updater/release_record.hpp"
#include "updater/update_service_fixture.hpp"

namespace quorvanta::updater {
namespace {

using testing::UpdateService;

TEST(UpdateCheck, ContactsNothingWithoutAServiceAndKey) {
  UpdateService service;
  // Neither set, and a service without a signing key: both count as not configured.
  auto without_key = service.settings();
  // The service address stays valid, so the zero connections below show that a missing key stops
  // the check before any network use.
  without_key.built_in->public_key.clear();
  for (const auto& settings : {service.settings(false), without_key}) {
    Updater updater(settings);
    const Json answer = updater.check(CheckSource::Manual);
    EXPECT_EQ(answer["status"], "notConfigured");
    // Not being configured is a state and not a failure, so no reason is given.
    EXPECT_EQ(answer["reason"], nullptr);
  }
  EXPECT_EQ(service.server().connections(), 0);
  // The install id is not created until it is needed; an unconfigured check leaves no trace on
  // disk.
  EXPECT_FALSE(std::filesystem::exists(service.configuration() / kInstallIdFileName));
}

TEST(UpdateCheck, AsksWithTheNamedQueryKeysAndHeaders) {
  UpdateService service;
  service.announce("1.1.3", "package");
  // Written before the Updater is built. The channel travels in a header, not in the query string.
  quorvanta::testing::write_file(service.configuration() / "updates.json", R"({"channel": "beta"})");
  Updater updater(service.settings());
  // Both answers are ignored on purpose, as this test is about the requests alone.
  updater.check(CheckSource::Manual);
  updater.check(CheckSource::Startup);

  const auto requests = service.server().requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/updates/latest.json?version=1.1.3&platform=linux&arch=" +
                                std::string(architecture_name()));
  const std::string id = quorvanta::testing::read_file(service.configuration() / kInstallIdFileName);
  // The file holds the bare id: a trailing newline would make it 33 bytes and break the comparison
  // with the header.
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(request.headers.at("x-quorvanta-install-id"), id);
  EXPECT_EQ(request.headers.at("x-quorvanta-update-check-source"), "manual");
  EXPECT_EQ(request.headers.at("x-quorvanta-update-channel"), "beta");
  // The id is kept: the second check sends the same one.
  EXPECT_EQ(requests[1].headers.at("x-quorvanta-install-id"), id);
  EXPECT_EQ(requests[1].headers.at("x-quorvanta-update-check-source"), "startup");

  struct stat info {};
  ASSERT_EQ(::stat((service.configuration() / kInstallIdFileName).c_str(), &info), 0);
  // The mask drops the file-type bits; what remains must let the owner alone read and write the
  // id.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(UpdateCheck, TellsCurrentFromNewer) {
  struct Case {
    const char* offered;
    const char* status;
  };
  for (const Case& c : {Case{"1.1.3", "current"}, Case{"1.1.3.0", "current"}, Case{"1.0.9", "current"},
                        Case{"1.1.10", "available"}, Case{"2", "available"}}) {
    SCOPED_TRACE(c.offered);
    UpdateService service;
    service.announce(c.offered, "package");
    Updater updater(service.settings());
    const Json answer = updater.check(CheckSource::Manual);
    EXPECT_EQ(answer["status"], c.status);
    EXPECT_EQ(answer["currentVersion"], "1.1.3");
    EXPECT_EQ(answer["version"], c.offered);
    if (std::string(c.status) == "available") {
      EXPECT_EQ(answer["notes"], std::string("What changed in ") + c.offered);
      EXPECT_EQ(answer["packageUrl"], service.server().base_url() + "/packages/update.tar.gz");
    } else {
      EXPECT_EQ(answer["packageUrl"], nullptr);
      // Nothing was announced, so there is nothing to install.
      EXPECT_EQ(testing::install_refusal(updater), "no update is available: check for updates first");
    }
  }
}

// The version offered, and the package's size, come from the signed release
// record; an answer whose record does not hold offers nothing to install.
TEST(UpdateCheck, RefusesAReleaseRecordThatDoesNotHold) {
  const testing::SigningKey stranger;
  // Thirteen bytes long, which is where the announced "13" in the size row comes from; the edited
  // record says 14.
  const std::string package = "package bytes";
  const ReleaseRecord fair = UpdateService::record_of("1.2.0", package);
  // Edits a copy, so each row departs from the fair record in its own way and `fair` stays intact.
  auto changed = [&](auto edit) {
    ReleaseRecord record = fair;
    edit(record);
    return canonical_text(record);
  };
  // The defaults describe a record signed by the service key, so a row names just what differs.
  // Designated initializers must follow the order of these fields.
  struct Case {
    const char* name;
    std::string text;
    bool signed_by_stranger = false;
    std::optional<std::string> signed_instead = std::nullopt;  // the service key signed these bytes instead
    bool left_out = false;
    const char* reason;
  };
  const std::string fair_text = canonical_text(fair);
  std::string uppercase_digest = fair_text;
  // Skips the 7 characters of "sha256=" and puts an uppercase letter where the digest, written in
  // lowercase, begins.
  uppercase_digest.replace(uppercase_digest.find("sha256=") + 7, 1, "A");
  // Rows without a signing option carry a valid signature, so their refusal comes from the
  // content. The row changed after signing names 1.3.0, which also differs from the announced
  // 1.2.0, yet the signature is what gets reported: it is checked before the fields are compared.
  const std::vector<Case> cases = {
      {.name = "left out", .text = fair_text, .left_out = true, .reason = "it is missing"},
      {.name = "signed by another key", .text = fair_text, .signed_by_stranger = true,
       .reason = "its signature does not match the configured key"},
      {.name = "changed after signing", .text = changed([](ReleaseRecord& r) { r.version = "1.3.0"; }),
       .signed_instead = fair_text, .reason = "its signature does not match the configured key"},
      {.name = "another version", .text = changed([](ReleaseRecord& r) { r.version = "1.0.0"; }),
       .reason = "its version \"1.0.0\" differs from the announced \"1.2.0\""},
      {.name = "another size", .text = changed([](ReleaseRecord& r) { r.size += 1; }),
       .reason = "its size \"14\" differs from the announced \"13\""},
      {.name = "another channel", .text = changed([](ReleaseRecord& r) { r.channel = "beta"; }),
       .reason = "its channel \"beta\" differs from this installation's \"stable\""},
      {.name = "another platform", .text = changed([](ReleaseRecord& r) { r.platform = "windows"; }),
       .reason = "its platform \"windows\" differs from this installation's \"linux\""},
      {.name = "another arch", .text = changed([](ReleaseRecord& r) { r.arch = "sparc"; }),
       .reason = "its arch \"sparc\" differs from this installation's \""},
      {.name = "not the canonical text", .text = uppercase_digest,
       .reason = "`sha256` is not 64 lowercase hexadecimal digits"},
      {.name = "a line more", .text = fair_text + "notes=x\n", .reason = "it goes on after `sha256`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateService service;
    service.announce("1.2.0", package);
    // Must follow `announce`, which publishes a fitting record of its own that this call replaces.
    // A null signer stands for the row with no record.
    service.publish_record_text(c.text, c.left_out ? nullptr : c.signed_by_stranger ? &stranger : &service.key(),
                                c.signed_instead);
    Updater updater(service.settings());
    const Json answer = updater.check(CheckSource::Manual);
    EXPECT_EQ(answer["status"], "failed");
    // Even the announced 1.2.0 is withheld, so a caller cannot show a version that no accepted
    // record backs.
    EXPECT_EQ(answer["version"], nullptr);
    // Reading a null as a string would throw; the empty text makes the next expectation fail with
    // a message instead.
    const std::string reason = answer["reason"].is_string() ? answer["reason"].get<std::string>() : "";
    // A prefix is enough, and the arch row depends on it: that text stops at the opening quote
    // because this machine's architecture varies.
    EXPECT_TRUE(reason.starts_with(std::string("the update service's release record is refused: ") + c.reason))
        << answer["reason"];
    EXPECT_EQ(testing::install_refusal(updater), "no update is available: check for updates first");
  }
}

// The channel the record must name is the one this installation follows.
TEST(UpdateCheck, ARecordForTheConfiguredChannelHolds) {
  UpdateService service;
  service.announce("1.2.0", "package");
  ReleaseRecord beta = UpdateService::record_of("1.2.0", "package");
  beta.channel = "beta";
  service.publish_record(beta);
  // With no channel configured the installation follows "stable", so a correctly signed beta
  // record is refused.
  EXPECT_EQ(Updater(service.settings()).check(CheckSource::Manual)["status"], "failed");
  quorvanta::testing::write_file(service.configuration() / "updates.json", R"({"channel": "beta"})");
  // The service is unchanged since the failed check; the local setting alone makes the same record
  // acceptable.
  EXPECT_EQ(Updater(service.settings()).check(CheckSource::Manual)["status"], "available");
}

TEST(UpdateCheck, FailuresGiveTheReason) {
  struct Case {
    const char* name;
    quorvanta::testing::CannedResponse response;
    const char* reason;
  };
  // The stalled row waits out the time limit, so it takes about 2 seconds. The last rows drop or
  // spoil one field at a time, so the reason can be traced to that field.
  const std::vector<Case> cases = {
      {"time-out", {.stall = true}, "the update service did not answer within 2 seconds"},
      {"server error", {.status = 503, .body = "busy"}, "the update service answered HTTP 503"},
      {"not JSON", {.body = "<html>"}, "the update service sent an unreadable answer: it is not JSON"},
      {"no version", {.body = R"({"url": "https://x/p", "size": 1})"},
       "the update service sent an unreadable answer: `version` is missing"},
      {"bad version", {.body = R"({"version": "1.2-beta", "url": "https://x/p", "size": 1})"},
       "the update service sent an unreadable answer: `version` is not a version number: 1.2-beta"},
      {"plain http package", {.body = R"({"version": "1.2", "url": "http://x/p", "size": 1})"},
       "the update service sent an unreadable answer: `url` is not an https:// address: http://x/p"},
      {"no size", {.body = R"({"version": "1.2", "url": "https://x/p"})"},
       "the update service sent an unreadable answer: `size` is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateService service;
    // No release is announced and these bodies hold no release record, so the reasons tested here
    // are the ones found before a record is looked at.
    service.answer("/updates/latest.json", c.response);
    Updater updater(service.settings());
    const Json answer = updater.check(CheckSource::Manual);
    EXPECT_EQ(answer["status"], "failed");
    EXPECT_TRUE(answer["reason"].get<std::string>().starts_with(c.reason)) << answer["reason"];
  }
}

TEST(UpdateCheck, UnreachableAndUntrustedServicesFail) {
  UpdateService service;
  // A newer version is on offer, so a check that got through by mistake would say "available" and
  // not "failed".
  service.announce("9.0", "package");

  auto unreachable = service.settings();
  unreachable.built_in->service_url = "https://127.0.0.1:" + std::to_string(quorvanta::testing::closed_local_port());
  const Json refused = Updater(unreachable).check(CheckSource::Manual);
  EXPECT_EQ(refused["status"], "failed");
  EXPECT_TRUE(refused["reason"].get<std::string>().starts_with("could not reach the update service: "))
      << refused["reason"];

  // The system's store does not know the test authority.
  auto untrusted = service.settings();
  // The address is still the working one; trust in its certificate is all that changes.
  untrusted.built_in->trusted_certificates.reset();
  const Json rejected = Updater(untrusted).check(CheckSource::Manual);
  EXPECT_EQ(rejected["status"], "failed");
  EXPECT_TRUE(rejected["reason"].get<std::string>().starts_with("could not reach the update service: "))
      << rejected["reason"];
  // The handshake failed, so no request was read.
  EXPECT_TRUE(service.server().requests().empty());
}

TEST(UpdateCheck, RecordsEachCheckInTheDiagnosticsLog) {
  UpdateService service;
  // Set up before the first check so that its "started" line is captured too.
  const quorvanta::testing::DiagnosticsCapture log(service.configuration());
  service.announce("1.2.0", "package");
  Updater updater(service.settings());
  updater.check(CheckSource::Manual);
  // Replaces the announcement at the same path, so the second check meets a server error.
  service.answer("/updates/latest.json", {.status = 500});
  updater.check(CheckSource::Periodic);
  // Adds nothing to the list below: an unconfigured check is not logged.
  Updater(service.settings(false)).check(CheckSource::Manual);

  std::vector<std::string> events;
  // Drops everything up to the first space, a part the expected lines leave out. A line without a
  // space would stay whole, since `npos + 1` wraps to 0.
  for (const auto& line : log.lines("update_check")) events.push_back(line.substr(line.find(' ') + 1));
  // The log says `error` where the answer's status says "failed".
  EXPECT_EQ(events, (std::vector<std::string>{
                        "update_check source=manual outcome=started",
                        "update_check source=manual outcome=available",
                        "update_check source=periodic outcome=started",
                        "update_check source=periodic outcome=error",
                    }));
}

TEST(UpdaterConfiguration, FileOverridesTheBuildAndRefusesWhatCannotBeUsed) {
  quorvanta::testing::TempDirectory directory;
  UpdaterConfiguration built;
  built.service_url = "https://updates.example";
  // 43 characters and one `=` decode to 32 bytes (44 / 4 * 3 - 1), the length an Ed25519 public
  // key must have.
  built.public_key = std::string(43, 'A') + "=";
  // There is no `updates.json` yet, so the built-in values stand.
  EXPECT_EQ(load_configuration(directory.path(), built)->service_url, "https://updates.example");

  struct Case {
    const char* file;
    const char* problem;  // empty: loads
  };
  // `AAAA` is valid base64 but only 3 bytes long, so it fails on length, apart from the row that
  // fails on decoding. A name the updater does not know is an error, so a misspelt setting does
  // not pass unnoticed.
  for (const Case& c : {
           Case{R"({"serviceUrl": "https://mine.example/"})", ""},
           Case{R"({"serviceUrl": "http://mine.example"})", "must begin with https://"},
           Case{R"({"publicKey": "AAAA"})", "not a 32-byte Ed25519 public key"},
           Case{R"({"publicKey": "not base64!"})", "not valid base64"},
           Case{R"({"serviceUrl": 7})", "`serviceUrl` is not a string"},
           Case{R"({"endpoint": "https://x"})", "`endpoint` is not a setting of the updater"},
           Case{"{", "cannot be used"},
       }) {
    SCOPED_TRACE(c.file);
    quorvanta::testing::write_file(directory / "updates.json", c.file);
    auto loaded = load_configuration(directory.path(), built);
    if (std::string(c.problem).empty()) {
      ASSERT_TRUE(loaded) << loaded.error();
      // The trailing slash is dropped, so a path can be appended without doubling it.
      EXPECT_EQ(loaded->service_url, "https://mine.example");
      // Settings override one by one: a file that names just the service keeps the built-in key.
      EXPECT_EQ(loaded->public_key, built.public_key);
    } else {
      ASSERT_FALSE(loaded);
      EXPECT_NE(loaded.error().find(c.problem), std::string::npos) << loaded.error();
    }
  }
}

}  // namespace
}  // namespace quorvanta::updater
