/*
 * Installs packages over a real directory tree and runs the installed program to see which version
 * is there. Most tests announce a package on an UpdateService, call `check`, which records the
 * offer, and then `install`, which downloads, verifies, unpacks and swaps the tree. Success means
 * the new program runs; refusal means the old one still does and nothing remains beside it. The
 * last test drives the staging step directly in a child process, so that it can be killed partway.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "support/process.hpp"
#include "updater/installation.hpp"
#include "updater/release_record.hpp"
#include "updater/update_service_fixture.hpp"

namespace quorvanta::updater {
namespace {

using quorvanta::testing::read_file;
using testing::installation_entries;
using testing::make_package;
using testing::TarEntry;
using testing::UpdateService;

// What the installed "quorvanta" prints when started.
std::string run_installed(const std::filesystem::path& installation) {
  support::ProcessSpec spec;
  // The program is really started, so a lost execute bit shows up as well as wrong content.
  spec.program = installation / "quorvanta";
  auto output = support::run_process(spec);
  // A failed start is returned as text, so that a comparison prints the cause.
  return output ? output->stdout_bytes : "did not start: " + output.error();
}

// Lists the installation itself along with whatever lies beside it, so a lone "quorvanta" means no
// staging directory was left. The names are sorted because directory order is unspecified.
std::vector<std::string> siblings(const std::filesystem::path& installation) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(installation.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  std::ranges::sort(names);
  return names;
}

// An installation with 96 KiB of incompressible bytes: a package well past its
// first pages. `tampered` changes one bit in the middle of those bytes before
// the package is packed, so the result is a sound archive that only the
// signature can tell apart.
std::string large_package(bool tampered = false) {
  std::vector<TarEntry> entries = installation_entries("large");
  std::string noise(96 * 1024, '\0');
  // A fixed, nonzero seed gives the same bytes on each call, so the two variants differ by exactly
  // the flipped bit. With a zero state this generator would produce nothing but zeros.
  std::uint32_t state = 2463534242u;
  for (char& byte : noise) {
    state ^= state << 13, state ^= state >> 17, state ^= state << 5;
    byte = static_cast<char>(state);
  }
  // Flips the lowest bit of byte 49152. It happens before packing, so gzip's own check value
  // matches the changed content.
  if (tampered) noise[noise.size() / 2] = static_cast<char>(noise[noise.size() / 2] ^ 0x01);
  entries.push_back({.name = "share/noise", .content = noise});
  return make_package(entries);
}

TEST(UpdateInstall, ReplacesTheInstallationAndKeepsTheOldOneUntilTheNextStart) {
  UpdateService service;
  service.announce("1.2.0", make_package(installation_entries("new")));
  Updater updater(service.settings());
  // `install` acts on the offer this check leaves behind; without it there would be nothing to
  // install.
  ASSERT_EQ(updater.check(CheckSource::Manual)["status"], "available");

  auto installed = updater.install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(installed->dump(), R"({"version":"1.2.0","relaunchReady":true})");
  EXPECT_EQ(run_installed(service.installation()), "new\n");
  EXPECT_EQ(read_file(service.installation() / "share" / "notes.txt"), "new notes\n");
  EXPECT_EQ(updater.installed_executable(), service.installation() / "quorvanta");

  // The old tree waits beside it; the next start clears it away.
  const auto beside = siblings(service.installation());
  ASSERT_EQ(beside.size(), 2u);
  // Relies on the staging directory sorting before "quorvanta", which makes it entry 0. The
  // replaced installation was moved into it as `tree`.
  const auto old_tree = service.installation().parent_path() / beside[0] / "tree";
  // The old tree is still complete enough to run.
  EXPECT_EQ(run_installed(old_tree), "old\n");
  remove_leftover_stagings(service.installation());
  EXPECT_EQ(siblings(service.installation()), std::vector<std::string>{"quorvanta"});
  // A successful install uses up the offer, so a second one needs a new check.
  EXPECT_EQ(updater.install().error(), "no update is available: check for updates first");
}

TEST(UpdateInstall, RefusedPackagesChangeNothing) {
  const testing::SigningKey stranger;
  const std::string good = make_package(installation_entries("new"));
  // Adds one bad entry to an otherwise good installation, so the refusal can be put down to that
  // entry.
  auto with = [](std::vector<TarEntry> entries, TarEntry extra) {
    entries.push_back(std::move(extra));
    return make_package(entries);
  };
  // For `signature`, none and an empty string differ: none lets the service key sign the package,
  // while an empty string publishes no usable signature and gives "it is not signed".
  struct Case {
    const char* name;
    std::string package;
    std::optional<std::string> signature;  // none: signed by the configured key
    quorvanta::testing::CannedResponse download;
    const char* error;
    std::string signed_instead = {};  // when set, the configured key signed these bytes instead
    std::string recorded_sha256 = {};  // when set, the signed release record names this digest
  };
  const std::string large = large_package();
  const std::string flipped = large_package(true);
  // The longer and truncated rows download something other than what was announced, and the
  // cut-off row promises the full length but sends 40 bytes. The prefix row gives the harmless
  // name "x" a prefix of "..", so the path must be judged after the two are joined to "../x". The
  // row that is no archive stops its expected text at "it " and leaves the exact cause open.
  std::vector<Case> cases = {
      {"unsigned", good, "", {}, "the update package is refused: it is not signed"},
      {"signed by another key", good, stranger.sign(good), {},
       "the update package is refused: its signature does not match the configured key"},
      {"one bit changed in the middle of 64 KiB and more, packed again", flipped, std::nullopt, {},
       "the update package is refused: its signature does not match the configured key", large},
      {"longer than announced", good, {}, {.body = good + "x"},
       "the update package is refused: it is larger than the"},
      {"truncated", good, {}, {.body = good.substr(0, good.size() / 2)},
       "the update package is refused: it is truncated"},
      {"cut off by the service", good, {}, {.body = good.substr(0, 40), .announced_length = good.size()},
       "the update package is refused: it is truncated (40 of the"},
      {"parent path", with(installation_entries("new"), {.name = "../x", .content = "x"}), {}, {},
       "the update package is refused: it holds a path that leaves its directory: ../x"},
      {"parent path further in", with(installation_entries("new"), {.name = "a/../../x", .content = "x"}), {}, {},
       "the update package is refused: it holds a path that leaves its directory: a/../../x"},
      {"parent path in the name prefix", with(installation_entries("new"), {.name = "x", .content = "x", .prefix = ".."}),
       {}, {}, "the update package is refused: it holds a path that leaves its directory: ../x"},
      {"absolute path", with(installation_entries("new"), {.name = "/tmp/x", .content = "x"}), {}, {},
       "the update package is refused: it holds an absolute path: /tmp/x"},
      {"symbolic link", with(installation_entries("new"), {.name = "lib", .type = '2', .link_target = "/etc"}),
       {}, {}, "the update package is refused: it holds a link: lib"},
      {"hard link", with(installation_entries("new"), {.name = "copy", .type = '1', .link_target = "quorvanta"}),
       {}, {}, "the update package is refused: it holds a link: copy"},
      {"no executable", make_package({{.name = "readme", .content = "hi"}}), {}, {},
       "the update package is refused: it holds no executable quorvanta at its top"},
      {"not an archive", "plain bytes", {}, {}, "the update package is refused: it "},
      {"another package's digest in the record", good, {}, {},
       "the update package is refused: its SHA-256 differs from the one in the signed release record", {},
       testing::sha256_hex(make_package(installation_entries("other")))},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateService service;
    // Done here and not in the table, because the key belongs to the service made for this row. It
    // must precede `announce`, which publishes the signature.
    if (!c.signed_instead.empty()) c.signature = service.key().sign(c.signed_instead);
    service.announce("1.2.0", c.package, c.signature);
    if (!c.recorded_sha256.empty()) {
      // Version and size stay right and the record is signed again, so the check succeeds and the
      // wrong digest can come to light only once the package is downloaded.
      ReleaseRecord record = UpdateService::record_of("1.2.0", c.package);
      record.sha256 = c.recorded_sha256;
      service.publish_record(record);
    }
    // Replaces the download after `announce`, so the announced size and signature still describe
    // the good package. Rows with an empty body keep the package as announced.
    if (!c.download.body.empty()) {
      c.download.content_type = "application/gzip";
      service.answer("/packages/update.tar.gz", c.download);
    }
    Updater updater(service.settings());
    // Every row is checked whatever an earlier one found.
    const Json checked = updater.check(CheckSource::Manual);
    EXPECT_EQ(checked["status"], "available") << checked.dump();
    if (checked["status"] != "available") continue;
    auto installed = updater.install();
    EXPECT_FALSE(installed);
    if (installed) continue;
    EXPECT_TRUE(installed.error().starts_with(c.error)) << installed.error();
    EXPECT_EQ(run_installed(service.installation()), "old\n");
    EXPECT_EQ(read_file(service.installation() / "share" / "notes.txt"), "old notes\n");
    // The staging directory must be gone at once after a refusal, unlike after a success, where it
    // keeps the old tree.
    EXPECT_EQ(siblings(service.installation()), std::vector<std::string>{"quorvanta"});
    EXPECT_FALSE(std::filesystem::exists(service.installation() / "x"));
    // Nothing was installed, so there is no new executable to relaunch.
    EXPECT_FALSE(updater.installed_executable());
  }
}

// An old release, properly signed, announced as "99.0.0": its signed record
// says what it is, so it is never offered, and replayed whole it is not newer.
TEST(UpdateInstall, AnOldSignedReleaseIsNotInstalledOverANewerOne) {
  const std::string old_package = make_package(installation_entries("older"));
  UpdateService service;
  service.announce("99.0.0", old_package);
  // Signed with the service's own key, so the mismatch with the announced version is the one thing
  // left to refuse.
  service.publish_record(UpdateService::record_of("1.0.0", old_package));
  Updater updater(service.settings());
  const Json relabelled = updater.check(CheckSource::Manual);
  EXPECT_EQ(relabelled["status"], "failed");
  EXPECT_EQ(relabelled["reason"],
            "the update service's release record is refused: its version \"1.0.0\" differs from the announced "
            "\"99.0.0\"");
  EXPECT_EQ(testing::install_refusal(updater), "no update is available: check for updates first");

  // Now announcement and record agree and the record holds, but 1.0.0 is older than the running
  // 1.1.3, so the answer is "current" and not "failed".
  service.announce("1.0.0", old_package);
  EXPECT_EQ(updater.check(CheckSource::Manual)["status"], "current");
  EXPECT_EQ(testing::install_refusal(updater), "no update is available: check for updates first");
  EXPECT_EQ(run_installed(service.installation()), "old\n");
  EXPECT_EQ(siblings(service.installation()), std::vector<std::string>{"quorvanta"});
}

// The signature holds for the whole package, not its first pages.
TEST(UpdateInstall, ALargeSignedPackageInstalls) {
  UpdateService service;
  const std::string large = large_package();
  // Guards the test itself: if the package compressed below 64 KiB, it would no longer cover a
  // large one.
  ASSERT_GE(large.size(), 64u * 1024u);
  service.announce("1.2.0", large);
  Updater updater(service.settings());
  ASSERT_EQ(updater.check(CheckSource::Manual)["status"], "available");
  auto installed = updater.install();
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(run_installed(service.installation()), "large\n");
}

TEST(UpdateInstall, RefusesPackagesOverTheSizeLimitBeforeDownloading) {
  UpdateService service;
  const std::string package = make_package(installation_entries("new"));
  service.announce("1.2.0", package);
  auto settings = service.settings();
  // One byte below the real size, the closest value that must still be refused.
  settings.max_package_bytes = package.size() - 1;
  Updater updater(settings);
  updater.check(CheckSource::Manual);
  EXPECT_EQ(updater.install().error(),
            "the update package is refused: it is larger than " + std::to_string(package.size() - 1) + " bytes");
  // The size is known from the check, so the refusal comes without asking for the package.
  EXPECT_EQ(service.server().requests().size(), 1u);  // latest.json only

  // Unpacked content is held to its own limit.
  settings.max_package_bytes = package.size();
  // The package limit now equals the package size and lets it through, so unpacking is reached.
  // The script alone has 19 bytes ("#!/bin/sh" and "echo new", each with a newline), which is past
  // 10.
  settings.unpack_limits.max_total_bytes = 10;
  Updater small(settings);
  small.check(CheckSource::Manual);
  EXPECT_TRUE(small.install().error().starts_with("the update package is refused: its content is larger than 10 bytes"));
  EXPECT_EQ(run_installed(service.installation()), "old\n");
}

TEST(UpdateInstall, AnInstallKilledHalfWayLeavesTheOldInstallationStarting) {
  UpdateService service;
  std::vector<TarEntry> entries = installation_entries("new");
  // Adds enough entries for the stop at the tenth callback to fall well before the end.
  for (int index = 0; index < 50; ++index) {
    entries.push_back({.name = "share/file" + std::to_string(index), .content = std::string(1000, 'n')});
  }
  const std::string package = make_package(entries);
  auto staging = Staging::create(service.installation());
  ASSERT_TRUE(staging);
  // Puts the package where a finished download would lie, so no service request is needed.
  quorvanta::testing::write_file(staging->package(), package);

  // The child sends one byte through this pipe once it has stopped, so the parent kills it at a
  // known point and not after a guessed delay.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The installing process: it stops in the middle of unpacking and waits to be killed.
    ::close(ready[0]);
    // Counted in the child's own memory; the parent's copy does not change.
    int unpacked = 0;
    (void)install_staged_package(*staging, service.installation(), service.key().sign(package), service.key().public_key(),
                                 {}, [&](std::string_view) {
                                   if (++unpacked == 10) {
                                     (void)::write(ready[1], "x", 1);
                                     // `pause` returns after a handled signal, hence the loop: the
                                     // child must stay put until it is killed.
                                     for (;;) ::pause();
                                   }
                                 });
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  // Blocks until the child reports. If the child ends early, this returns 0 and the test fails
  // instead of hanging, because the parent has closed its own write end.
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Confirms that the child was killed and did not finish by itself, which would make the checks
  // below meaningless.
  ASSERT_TRUE(WIFSIGNALED(status));

  // Checked before any cleanup: unpacking goes on in the staging tree, so the installation is
  // untouched at this point.
  EXPECT_EQ(run_installed(service.installation()), "old\n");
  EXPECT_TRUE(std::filesystem::exists(staging->tree() / "share" / "file0"));  // it was half way
  // The same call that clears an old tree after a success also clears a half-unpacked one.
  remove_leftover_stagings(service.installation());
  EXPECT_EQ(siblings(service.installation()), std::vector<std::string>{"quorvanta"});
  EXPECT_EQ(run_installed(service.installation()), "old\n");
}

}  // namespace
}  // namespace quorvanta::updater
