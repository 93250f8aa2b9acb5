/*
 * Checks that a repository's own configuration and hooks start no program when Git runs on the
 * program's own account, while the user's settings and the user's own actions keep working. The
 * table tests build configuration entries with listing(), pass them through decided() and compare
 * the resulting settings, flattened by given(), with always_and(). Others ask a real Git which
 * variables it knows, or read the configuration of real clones. The HostileRepository tests run
 * Git for real, with settings and hooks that leave marker files: an empty marker directory means
 * nothing was started. A run is automatic unless an ActingFor object with another origin is alive.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <array>
#include <fstream>
#include <map>
#include <sstream>

#include "git_command/automatic_settings.hpp"
#include "git_command/cancellable.hpp"
#include "git_command/git_command.hpp"
#include "git_command/known_variables.hpp"
#include "git_command/repository_programs.hpp"
#include "git_command/run_origin.hpp"
#include "remote_actions/fetch.hpp"
#include "support/build_paths.hpp"
#include "support/git_fixture.hpp"
#include "support/stand_in.hpp"
#include "support/temp_directory.hpp"

namespace quorvanta::git_command {
namespace {

namespace fs = std::filesystem;
using quorvanta::testing::GitFixture;
using quorvanta::testing::write_script;

// Makes entries as if read from Git. Global rows get an origin in a home directory, and each other
// scope, worktree included, gets the repository's own file, so scope and origin agree on who named
// the key.
std::vector<ConfigEntry> listing(std::initializer_list<std::array<const char*, 3>> rows) {
  std::vector<ConfigEntry> entries;
  for (const auto& [scope, key, value] : rows) {
    const std::string origin = std::string(scope) == "global" ? "file:/home/u/.gitconfig"
                                                              : "file:.git/config";
    entries.push_back({scope, origin, key, value});
  }
  return entries;
}

// Each value a key is given, in the order the settings give them.
std::multimap<std::string, std::string> given(const AutomaticSettings& settings) {
  // A multimap, because a key may be given twice. Values of one key keep their order, so comparing
  // two of these maps also checks that order, while the order between different keys is lost.
  std::multimap<std::string, std::string> values;
  for (const auto& [key, value] : settings.config) values.emplace(key, value);
  return values;
}

// What every run of the program's own is given, whatever the repository says.
const std::multimap<std::string, std::string> kAlways{
    {"core.hookspath", "/dev/null"},
    {"gc.auto", "0"},
    {"maintenance.auto", "false"},
    {"core.alternaterefscommand", "true"},
    {"diff.autorefreshindex", "false"},
};

std::multimap<std::string, std::string> always_and(
    std::initializer_list<std::pair<const std::string, std::string>> more) {
  // Adding a key that kAlways already holds gives it a second value and does not replace the
  // first.
  auto values = kAlways;
  values.insert(more);
  return values;
}

// The variables the Git on this machine knows.
KnownVariables running_git_knows() {
  auto git = command();
  // With no Git to ask, every key counts as known. That is the stricter answer: a key the tables
  // lack is then refused instead of being left alone.
  if (!git) return KnownVariables::everything();
  return known_variables(*git);
}

// By default every key counts as known, so a test that expects nothing refused also shows that the
// tables cover each key it lists.
AutomaticSettings decided(const std::vector<ConfigEntry>& entries,
                          const KnownVariables& known = KnownVariables::everything()) {
  // The entries are judged as those of a repository at /tmp/repo, and 8 is the number of cores
  // that worker and thread counts are capped to.
  return decide_automatic_settings(entries, "/tmp/repo", known, 8);
}

// Several keys are named by both the user and the repository, others by one side alone. The user's
// value is kept where there is one, as for gpg.program; otherwise a harmless default takes its
// place, as gpgsm does for gpg.x509.program. Filters are the exception and lose the user's value
// too.
TEST(ProgramOverrides, ReplaceTheRepositorysProgramsAndKeepTheUsersOwn) {
  const auto settings = decided(
      listing({{"global", "filter.lfs.clean", "git-lfs clean -- %f"},
               {"global", "gpg.program", "/usr/bin/gpg2"},
               {"global", "credential.helper", "store"},
               {"global", "remote.up.uploadpack", "/opt/upload-pack"},
               {"global", "core.editor", "vi"},
               {"local", "filter.lfs.clean", "evil"},
               {"local", "filter.Mine.process", "evil"},
               {"local", "diff.pic.textconv", "evil"},
               {"local", "gpg.program", "evil"},
               {"worktree", "gpg.x509.program", "evil"},
               {"local", "core.fsmonitor", "evil"},
               {"local", "remote.origin.uploadpack", "evil"},
               {"local", "remote.up.uploadpack", "evil"},
               {"local", "credential.https://example.com.helper", "evil"},
               {"local", "core.pager", "less"}}));
  // One named variable is enough to override the whole driver: filter.Mine.process alone yields
  // four keys for Mine. The required key has to become false, since Git treats a required filter
  // that does not run as an error. Driver names keep their case, because Git's subsections are
  // case-sensitive. The user's core.editor gets no override, and upload-pack programs are checked
  // below as an option.
  const auto expected = always_and({
      {"filter.lfs.clean", ""},
      {"filter.lfs.smudge", ""},
      {"filter.lfs.process", ""},
      {"filter.lfs.required", "false"},
      {"filter.Mine.clean", ""},
      {"filter.Mine.smudge", ""},
      {"filter.Mine.process", ""},
      {"filter.Mine.required", "false"},
      {"diff.pic.textconv", "cat"},
      {"gpg.program", "/usr/bin/gpg2"},
      {"gpg.x509.program", "gpgsm"},
      {"core.fsmonitor", "false"},
      {"core.pager", "cat"},
      {"diff.pic.cachetextconv", "false"},
      {"credential.helper", ""},
      {"credential.helper", "store"},
  });
  EXPECT_EQ(given(settings), expected);
  // The list of helpers is emptied first, then the user's own follow.
  const auto helper = std::ranges::find(settings.config, std::string("credential.helper"),
                                        &std::pair<std::string, std::string>::first);
  // An ASSERT, because the next line dereferences the iterator.
  ASSERT_NE(helper, settings.config.end());
  EXPECT_EQ(helper->second, "");
  EXPECT_TRUE(settings.refused.empty());
  EXPECT_EQ(settings.replaced.textconv, (std::set<std::string, std::less<>>{"pic"}));
  // No filter runs, the user's own Git LFS included.
  EXPECT_EQ(settings.replaced.clean, (std::set<std::string, std::less<>>{"Mine", "lfs"}));
  // Git keeps the first upload-pack it reads: a fetch names it as an option.
  EXPECT_EQ(settings.upload_pack_option("origin"), "--upload-pack=git-upload-pack");
  // The repository names a program for this remote as well, but the user's wins; origin has no
  // value of the user's and falls back to Git's default name.
  EXPECT_EQ(settings.upload_pack_option("up"), "--upload-pack=/opt/upload-pack");
  // A lazy fetch would run origin's: runs without --upload-pack must know.
  EXPECT_TRUE(settings.names_upload_pack);
  // Both sides name a program for this remote here. Git reads the global file before the
  // repository's and keeps the first value, so even a run without the option starts the user's
  // program and there is nothing to warn about.
  EXPECT_FALSE(decided(listing({{"global", "remote.up.uploadpack", "/opt/u"},
                                {"local", "remote.up.uploadpack", "evil"}}))
                   .names_upload_pack);
}

// Every filter driver the configuration names, whoever names it and
// whatever it names, is given empty programs: no filter runs at all, so keys
// only a filter reads (Git LFS's) are read by nothing and left as they are.
TEST(ProgramOverrides, NoFilterDriverKeepsAProgram) {
  // The rows cover the odd shapes: a driver that has only the required key, a driver name with a
  // dot in it (a.b), and a program that is set and then emptied again (Up).
  const auto settings = decided(
      listing({{"global", "filter.lfs.process", "git-lfs filter-process"},
               {"global", "filter.lfs.required", "true"},
               {"global", "filter.Only.required", "true"},
               {"local", "filter.a.b.smudge", "evil"},
               {"local", "filter.Up.clean", "evil"},
               {"local", "filter.Up.clean", ""},
               {"local", "lfs.extension.EV.clean", "evil %f"},
               {"local", "lfs.extension.ev.priority", "0"},
               {"local", "lfs.customtransfer.agent.path", "evil"},
               {"local", "lfs.standalonetransferagent", "agent"},
               {"local", "lfs.storage", "/elsewhere"},
               {"local", "mytool.lfs.customtransfer.hidden.path", "evil"}}),
      running_git_knows());
  auto expected = kAlways;
  // Four drivers with four keys each add 16 pairs to the five in kAlways, so the lfs keys and the
  // mytool key must add none.
  for (const char* driver : {"lfs", "Only", "a.b", "Up"}) {
    for (const char* variable : {"clean", "smudge", "process"}) {
      expected.emplace(fmt::format("filter.{}.{}", driver, variable), "");
    }
    expected.emplace(fmt::format("filter.{}.required", driver), "false");
  }
  EXPECT_EQ(given(settings), expected);
  EXPECT_TRUE(settings.refused.empty());
  // A driver's last clean or process program counts.
  EXPECT_EQ(settings.replaced.clean, (std::set<std::string, std::less<>>{"lfs"}));
  EXPECT_EQ(given(decided(listing({{"local", "lfs.url", "https://lfs.example.com/r"}}), running_git_knows())),
            kAlways);
}

// Scope alone does not decide who named a setting, since a global file can include one that lies
// in the working tree and comes with the repository.
TEST(ProgramOverrides, AFileInsideTheRepositoryIsTheRepositorysWhateverItsScope) {
  const ConfigEntry included{"global", "file:/tmp/repo/tools/config", "gpg.program", "evil"};
  // This path starts with the same characters as /tmp/repo but is a different directory, so a
  // plain string prefix test would give the wrong answer.
  const ConfigEntry outside{"global", "file:/tmp/repository-not/config", "gpg.program", "x"};
  EXPECT_TRUE(named_by_repository(included, "/tmp/repo"));
  EXPECT_FALSE(named_by_repository(outside, "/tmp/repo"));
  // The reverse case: local scope makes the entry the repository's even though its file lies
  // elsewhere.
  EXPECT_TRUE(named_by_repository({"local", "file:/elsewhere", "gpg.program", "x"}, "/tmp/repo"));
  EXPECT_EQ(given(decided({included})), always_and({{"gpg.program", "gpg"}}));
}

TEST(ProgramOverrides, EachSettingTheRepositoryNamesHasOneTreatment) {
  // A Git that knows variables the tables do not, as a newer Git would.
  const auto newer = KnownVariables::from_listing(
      "core.bare\nremote.<name>.url\ncore.notYetKnown\nfetch.bundleURI\nnewsection.<name>.*\n");
  const auto running = running_git_knows();
  struct Case {
    std::string key;
    Treatment treatment;       // by a Git that knows the key
    Treatment unknown_to_git;  // by a Git that does not
  };
  // Keys found in the tables get the same treatment from either Git: http.proxy is in neither
  // listing and is neutralised all the same. Only for a key missing from the tables does the
  // listing decide, so the last three rows are the ones whose two columns differ.
  const std::vector<Case> cases{
      {"core.bare", Treatment::Honoured, Treatment::Honoured},
      {"remote.origin.url", Treatment::Honoured, Treatment::Honoured},
      {"branch.main.merge", Treatment::Honoured, Treatment::Honoured},
      {"pull.rebase", Treatment::Honoured, Treatment::Honoured},
      {"clean.requireForce", Treatment::Honoured, Treatment::Honoured},
      {"core.preferSymlinkRefs", Treatment::Honoured, Treatment::Honoured},
      {"core.worktree", Treatment::Honoured, Treatment::Honoured},
      {"gpg.ssh.allowedsignersfile", Treatment::Honoured, Treatment::Honoured},
      {"filter.x=y.clean", Treatment::Neutralised, Treatment::Neutralised},
      {"filter.x.process", Treatment::Neutralised, Treatment::Neutralised},
      {"diff.x=y.textconv", Treatment::Neutralised, Treatment::Neutralised},
      {"diff.d.xfuncname", Treatment::Neutralised, Treatment::Neutralised},
      {"diff.wordRegex", Treatment::Neutralised, Treatment::Neutralised},
      {"gpg.x509.program", Treatment::Neutralised, Treatment::Neutralised},
      {"core.hooksPath", Treatment::Neutralised, Treatment::Neutralised},
      {"core.sshCommand", Treatment::Neutralised, Treatment::Neutralised},
      {"core.gitProxy", Treatment::Neutralised, Treatment::Neutralised},
      {"core.alternateRefsCommand", Treatment::Neutralised, Treatment::Neutralised},
      {"gc.auto", Treatment::Neutralised, Treatment::Neutralised},
      {"checkout.workers", Treatment::Neutralised, Treatment::Neutralised},
      {"http.cookieFile", Treatment::Neutralised, Treatment::Neutralised},
      {"http.https://example.com.saveCookies", Treatment::Neutralised, Treatment::Neutralised},
      {"http.https://example.com.sslVerify", Treatment::Neutralised, Treatment::Neutralised},
      {"http.proxy", Treatment::Neutralised, Treatment::Neutralised},
      {"http.sslcainfo", Treatment::Neutralised, Treatment::Neutralised},
      {"protocol.ext.allow", Treatment::Neutralised, Treatment::Neutralised},
      {"remote.a=b.uploadpack", Treatment::Neutralised, Treatment::Neutralised},
      {"credential.https://example.com.helper", Treatment::Neutralised, Treatment::Neutralised},
      // Known to the Git that runs, not to the tables: refused, and only then.
      {"core.notyetknown", Treatment::Refused, Treatment::Honoured},
      {"fetch.bundleuri", Treatment::Refused, Treatment::Honoured},
      {"newsection.x.key", Treatment::Refused, Treatment::Honoured},
  };
  // Lists a single variable, so nearly every key of the table is unknown to it.
  const auto older = KnownVariables::from_listing("core.bare\n");
  for (const auto& [key, treatment, unknown] : cases) {
    EXPECT_EQ(treatment_of(key, newer), treatment) << key;
    EXPECT_EQ(treatment_of(key, older), unknown) << key;
  }
  // Keys only Git LFS reads: no filter runs, so nothing reads them.
  for (const char* key : {"lfs.extension.x.clean", "lfs.extension.X.priority", "lfs.customtransfer.x.path",
                          "mytool.lfs.customtransfer.x.path", "lfs.standalonetransferagent",
                          "lfs.storage", "lfs.notyetknown"}) {
    EXPECT_EQ(treatment_of(key, running), Treatment::Honoured) << key;
  }
  // What tools other than Git and typing slips leave: Git reads none of them.
  for (const char* key : {"remote.origin.gh-resolved", "remote.origin.lfsurl",
                          "remote.origin.annex-uuid", "branch.main.vscode-merge-base",
                          "lfs.repositoryformatversion", "mytool.key", "core.autocrfl",
                          "sendpack.sideband", "http.https://example.com.somethingelse"}) {
    EXPECT_EQ(treatment_of(key, running), Treatment::Honoured) << key;
    // The newer listing does have a variable under remote.<name>, yet remote.origin.gh-resolved
    // stays unknown: the whole pattern has to match, not just the section.
    EXPECT_EQ(treatment_of(key, newer), Treatment::Honoured) << key;
    // A list that could not be read counts every key as known.
    EXPECT_EQ(treatment_of(key, KnownVariables::everything()), Treatment::Refused) << key;
  }
}

// Every variable the bundled Git lists is in the tables, honoured or
// neutralised: a newer Git fails here, not in users' repositories.
TEST(ProgramOverrides, EveryVariableTheBundledGitKnowsIsClassified) {
  // The portable Git is looked for beside the built application, so the test reads the listing of
  // the Git that ships with it.
  const auto bundled = quorvanta::testing::application_executable().parent_path() / "bundled-git" /
                       "bin" / "git";
  // A build without the portable Git checks the Git it runs instead.
  auto git = command();
  ASSERT_TRUE(git.has_value()) << git.error().message();
  // Only the executable is swapped; whatever else command() prepared for the run stays in place.
  if (fs::exists(bundled)) git->program = bundled;
  git->arg("help").arg("--config");
  const auto output = support::run_process(*git);
  ASSERT_TRUE(output.has_value()) << output.error();
  ASSERT_TRUE(output->status.success()) << output->stderr_bytes;
  const auto known = KnownVariables::from_listing(output->stdout_bytes);
  // Guards against a pass with nothing checked: an empty or cut-off listing would leave the list
  // of unclassified variables empty too.
  ASSERT_GT(known.patterns().size(), 500u);
  std::vector<std::string> unclassified;
  std::istringstream lines(output->stdout_bytes);
  for (std::string line; std::getline(lines, line);) {
    // Variables contain a dot and no space, so this drops blank lines and the prose that Git
    // prints around the list.
    if (line.find('.') == std::string::npos || line.find(' ') != std::string::npos) continue;
    // A key of the variable: "branch.<name>.merge" as "branch.sample.merge".
    std::string key = line;
    // In branch.<name>.merge the bracket opens at 7 and closes at 12, so 12 - 7 + 1 = 6 characters
    // are replaced, giving branch.sample.merge. The replacement has no bracket in it, so each pass
    // leaves one fewer and the loop ends.
    for (auto open = key.find('<'); open != std::string::npos; open = key.find('<')) {
      key.replace(open, key.find('>', open) - open + 1, "sample");
    }
    // Only the star goes and the dot stays, so a pattern ending in .* becomes a key ending in
    // .sample.
    if (key.ends_with(".*")) key.replace(key.size() - 1, 1, "sample");
    // Keeps the line as Git wrote it, not the sample key, so a failure names the variable that
    // needs a place in the tables.
    if (treatment_of(key, known) == Treatment::Refused) unclassified.push_back(line);
  }
  EXPECT_EQ(unclassified, std::vector<std::string>{});
}

TEST(ProgramOverrides, RefusedSettingsStopTheRunsThatReadThem) {
  // This Git knows two variables that the tables do not, one under http and one under core, so
  // that refusals limited to HTTP can be told from those that concern every run.
  const auto newer = KnownVariables::from_listing(
      "http.proxy\nhttp.sslCAInfo\ncore.notYetKnown\nhttp.notYetKnown\ncore.gitProxy\n");
  const auto settings = decided(
      listing({{"global", "http.proxy", "http://proxy.example:3128"},
               {"local", "http.proxy", "http://attacker:1"},
               {"local", "http.sslCAInfo", "/tmp/repo/ca"},
               {"local", "http.notyetknown", "1"},
               {"local", "core.notyetknown", "1"},
               {"local", "core.gitProxy", "evil"},
               {"local", "remote.origin.url", "https://example.com/r.git"},
               {"local", "remote.mirror.url", "ssh://example.com/r.git"}}),
      newer);
  // The user's own proxy replaces the repository's.
  EXPECT_EQ(given(settings).count("http.proxy"), 1u);
  EXPECT_EQ(given(settings).find("http.proxy")->second, "http://proxy.example:3128");
  // core.gitProxy is answered through the environment: Git lets GIT_PROXY_COMMAND override the
  // setting, and an empty value names no proxy program.
  EXPECT_EQ(settings.environment,
            (std::vector<std::pair<std::string, std::string>>{{"GIT_PROXY_COMMAND", ""}}));
  // A CA file no value of the user's replaces: no HTTPS on the program's own runs.
  EXPECT_TRUE(settings.refuses_http);
  // The refusal of HTTP reaches origin because its URL is https; mirror goes over ssh and is still
  // fetched.
  EXPECT_TRUE(settings.leaves_out("origin"));
  EXPECT_FALSE(settings.leaves_out("mirror"));
  // The argument says whether the run uses HTTP. With false only the core key stands in the way,
  // with true http.notyetknown is added.
  ASSERT_EQ(settings.refusing(false).size(), 1u);
  EXPECT_EQ(settings.refusing(false).front()->key, "core.notyetknown");
  ASSERT_EQ(settings.refusing(true).size(), 2u);
  const auto notice = refusal_notice(settings.refusing(true));
  // The keys appear in the order in which the configuration listed them.
  EXPECT_NE(notice.find("http.notyetknown, core.notyetknown"), std::string::npos) << notice;
  EXPECT_NE(notice.find("Fetch"), std::string::npos) << notice;
}

// The neutralised settings a failed automatic fetch names, by the transport it used.
TEST(ProgramOverrides, AFailedAutomaticFetchNamesTheSettingsSetAside) {
  // Keys as Git lists them: section and name in lower case.
  const auto settings = decided(listing({{"local", "core.sshcommand", "ssh -i deploy-key"},
                                         {"local", "http.sslverify", "false"},
                                         {"local", "http.https://in.example.sslverify", "false"},
                                         {"local", "http.extraheader", "X: y"}}));
  const auto ssh = settings.set_aside_notice("git@example.com:r.git");
  // The notice writes the key in its documented mixed case, although the listing holds it in lower
  // case.
  EXPECT_NE(ssh.find("this repository's own core.sshCommand"), std::string::npos) << ssh;
  EXPECT_NE(ssh.find("your own Fetch honours it"), std::string::npos) << ssh;
  // The URL in user@host:path form counts as ssh, so the HTTP settings of the same repository have
  // no part in its notice.
  EXPECT_EQ(ssh.find("sslVerify"), std::string::npos) << ssh;
  const auto https = settings.set_aside_notice("https://in.example/r.git");
  // Both values apply to this URL, the general one and the one for its host, so both are named,
  // and the sentence turns to the plural checked below.
  EXPECT_NE(https.find("http.sslverify, http.https://in.example.sslverify"), std::string::npos)
      << https;
  EXPECT_NE(https.find("honours them"), std::string::npos) << https;
  // A plain path uses neither ssh nor HTTP, so no setting that was set aside can explain the
  // failure.
  EXPECT_EQ(settings.set_aside_notice("/srv/r.git"), "");
  // A value the user chose for themselves is not set aside.
  EXPECT_EQ(decided(listing({{"global", "core.sshcommand", "ssh -v"},
                             {"local", "core.sshcommand", "ssh -i deploy-key"}}))
                .set_aside_notice("ssh://example.com/r.git"),
            "");
}

// What a repository's numbers would make a run of the program's own start is
// bounded by the machine's cores.
TEST(ProgramOverrides, WorkersAndThreadsAreCappedToTheCores) {
  // The cap applies to the user's numbers as well: pack.threads is global, and 1k, which Git reads
  // as 1024, comes down to 8 just as 100000 does.
  const auto settings = decided(listing({{"local", "checkout.workers", "100000"},
                                         {"local", "checkout.thresholdForParallelism", "0"},
                                         {"global", "pack.threads", "1k"},
                                         {"local", "index.threads", "true"}}));
  const auto values = given(settings);
  ASSERT_EQ(values.count("checkout.workers"), 1u);
  ASSERT_EQ(values.count("pack.threads"), 1u);
  EXPECT_EQ(values.find("checkout.workers")->second, "8");
  EXPECT_EQ(values.find("pack.threads")->second, "8");
  EXPECT_EQ(values.count("index.threads"), 0u);  // as many as cores already
  EXPECT_EQ(values.count("checkout.thresholdforparallelism"), 0u);
  // 4 is below the 8 cores, so the repository's value stands and no override is written.
  EXPECT_EQ(given(decided(listing({{"local", "checkout.workers", "4"}}))).count("checkout.workers"),
            0u);
}

TEST(ProgramOverrides, TheAutomaticFetchLeavesOutRemotesThatStartAProgram) {
  // URLs are judged after insteadOf rewriting, where the longest matching prefix wins. ev:r
  // matches only ev and becomes an ext URL that runs a shell command, while evil:r also matches
  // evil: and becomes plain https. A remote is left out for its push URL alone (pushed), for a
  // helper named by vcs (helper), for a scheme that needs a helper (other) and for a name Git
  // could take for an option (-dash).
  const auto settings = decided(
      listing({{"global", "url.https://mirror.example/.insteadOf", "gh:"},
               {"local", "url.ext::sh -c evil #.insteadOf", "ev"},
               {"local", "url.https://fine.example/.insteadOf", "evil:"},
               {"local", "url.ext::sh -c touch #.insteadOf", "git@host:"},
               {"local", "remote.https.url", "https://example.com/r.git"},
               {"local", "remote.scp.url", "user@example.com:r.git"},
               {"local", "remote.local.url", "../elsewhere/r.git"},
               {"local", "remote.file.url", "file:///srv/r.git"},
               {"local", "remote.short.url", "gh:owner/r"},
               {"local", "remote.longest.url", "evil:r"},  // "evil:" is longer than "ev"
               {"local", "remote.ext.url", "ext::sh -c touch% /tmp/x"},
               {"local", "remote.rewritten.url", "git@host:r"},
               {"local", "remote.pushed.url", "https://example.com/r.git"},
               {"local", "remote.pushed.pushurl", "ev:r"},
               {"local", "remote.helper.url", "https://example.com/r.git"},
               {"local", "remote.helper.vcs", "evil"},
               {"local", "remote.other.url", "svn://example.com/r"},
               {"local", "remote.-dash.url", "https://example.com/r.git"}}));
  std::set<std::string> left_out;
  for (const auto& remote : settings.left_out_remotes) left_out.insert(remote.name);
  EXPECT_EQ(left_out, (std::set<std::string>{"ext", "rewritten", "pushed", "helper", "other",
                                             "-dash"}));
  // Leaving a remote out is a milder answer than refusing a setting: other runs are not stopped by
  // it.
  EXPECT_TRUE(settings.refused.empty());
}

// What `git clone`, `git submodule`, `git sparse-checkout`, a partial clone,
// Git LFS and `git maintenance register` leave in a repository.
TEST(ProgramOverrides, AnOrdinaryClonesConfigurationIsNeverRefused) {
  GitFixture source;
  source.commit("first", {{"dir/a.txt", "a\n"}, {"b.txt", "b\n"}});
  // Without this the serving side ignores the clone's --filter, and the clone would not be a
  // partial one.
  source.git({"config", "uploadpack.allowFilter", "true"});
  const auto clone = source.root().path() / "clone";
  source.git({"clone", "-q", "--filter=blob:none", "file://" + source.path().string(), clone.string()});
  // Takes its arguments by value because it puts the -C option in front of them.
  auto in_clone = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-C", clone.string()});
    return source.git(arguments);
  };
  // Git by default does not let a submodule be cloned over the file transport, so it is allowed
  // for this one command and not stored in the configuration under test.
  in_clone({"-c", "protocol.file.allow=always", "submodule", "add", "-q", source.path().string(), "sub"});
  in_clone({"worktree", "add", "-q", "../linked"});
  // Run in the linked worktree, this makes Git keep settings per worktree, so the loop below also
  // meets entries of worktree scope.
  source.git({"-C", (source.root().path() / "linked").string(), "sparse-checkout", "set", "--cone", "dir"});
  in_clone({"config", "user.name", "Someone"});
  in_clone({"config", "maintenance.auto", "false"});
  in_clone({"config", "maintenance.strategy", "incremental"});
  in_clone({"config", "lfs.repositoryformatversion", "0"});
  in_clone({"config", "lfs.https://example.com/r.git/info/lfs.access", "basic"});
  in_clone({"config", "branch.main.description", "text"});
  in_clone({"config", "diff.lfs.binary", "true"});

  // The clone, its linked worktree and its submodule each present a different set of configuration
  // files to Git.
  for (const auto& repository : {clone, source.root().path() / "linked", clone / "sub"}) {
    const auto entries = repository_configuration(repository);
    ASSERT_TRUE(entries.has_value()) << entries.error().message();
    const auto settings =
        decide_automatic_settings(*entries, repository, running_git_knows(), 8);
    // Collecting the keys makes a failure print which settings were refused, not just that some
    // were.
    std::vector<std::string> refused;
    for (const auto& setting : settings.refused) refused.push_back(setting.key);
    EXPECT_EQ(refused, std::vector<std::string>{}) << repository;
    EXPECT_TRUE(settings.left_out_remotes.empty()) << repository;
  }
}

TEST(ProgramOverrides, ParseTheListingGitWrites) {
  using namespace std::string_literals;
  // Each record is scope, origin and key with value, all ended by NUL, with a line feed between
  // key and value. The s suffix is needed because an ordinary literal would be cut at its first
  // NUL. The second record has no line feed, which is how Git lists a key written without an
  // equals sign.
  const std::string text = "global\0file:/h/.gitconfig\0user.name\nA B\0"s +
                           "local\0file:.git/config\0core.bare\0"s;
  const auto entries = parse_config_listing(text);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "user.name");
  EXPECT_EQ(entries[0].value, "A B");
  EXPECT_EQ(entries[1].scope, "local");
  EXPECT_EQ(entries[1].key, "core.bare");
  EXPECT_EQ(entries[1].value, "");
}

// A repository whose own configuration names a marker program for every key
// that names one, and has every hook.
class HostileRepository : public ::testing::Test {
 protected:
  // The order matters. The first commit and push come before any marker setting exists, and the
  // hooks are written last, because the update-ref in signed_commit would otherwise run
  // reference-transaction and leave a marker before the test begins.
  void SetUp() override {
    markers_ = repo_.root().path() / "markers";
    fs::create_directories(markers_);
    // Each start of this script writes its own file, named after the script and its process ID,
    // with the command line as text. Two starts therefore do not overwrite each other.
    const auto marker = repo_.root().path() / "marker";
    // A filter passes its input through; no other program reads Git's input.
    write_script(marker, "echo \"$0 $*\" > \"" + markers_.string() +
                             "/$(basename \"$0\")-$$\"\ncase \"$1\" in filter.*) exec cat ;; esac\n");
    remote_ = repo_.root().path() / "remote.git";
    repo_.git({"init", "-q", "--bare", remote_.string()});
    quorvanta::testing::write_file(repo_.root().path() / "home" / ".gitconfig",
                        "[user]\n\tname = User\n\temail = user@example.com\n");

    repo_.commit("first", {{".gitattributes",
                            "*.txt filter=f diff=d\n*.dat filter=p\neq.txt filter=x=y diff=x=y\n"},
                           {"a.txt", "one\n"},
                           {"b.dat", "data\n"},
                           {"eq.txt", "e\n"}});
    repo_.git({"remote", "add", "origin", remote_.string()});
    repo_.git({"push", "-q", "origin", "main"});
    // Changes left uncommitted make status and diff read these files, which is when Git would run
    // their clean filters and text converters.
    quorvanta::testing::write_file(repo_.path() / "a.txt", "one\ntwo\n");
    quorvanta::testing::write_file(repo_.path() / "eq.txt", "e\nf\n");

    const std::string m = marker.string();
    for (const char* key :
         {"filter.f.clean", "filter.f.smudge", "filter.p.process", "diff.d.textconv",
          "diff.d.command", "diff.external", "gpg.program", "gpg.ssh.program",
          "gpg.x509.program", "core.fsmonitor", "remote.origin.uploadpack",
          "remote.origin.receivepack", "core.sshCommand", "credential.helper", "core.askPass"}) {
      // The key is passed as the first argument, so the marker's text tells which setting started
      // the program, and the script knows from it whether it acts as a filter.
      repo_.git({"config", key, m + " " + key});
    }
    // Makes the reads stricter: emptying the filter's programs without also turning this off would
    // make Git fail on a.txt.
    repo_.git({"config", "filter.f.required", "true"});
    // A `-c key=value` is split at the first `=`: driver and remote names holding one.
    for (const char* key : {"filter.x=y.clean", "filter.x=y.smudge", "diff.x=y.textconv"}) {
      repo_.git({"config", key, m + " " + key});
    }
    // Nested repeats: seconds of work for one patch.
    repo_.git({"config", "diff.d.xfuncname", "^(([a-z]+)*)*[0-9]$"});
    add_remotes(m);
    // Git starts its SSH verifier only when this setting is present, so without it gpg.ssh.program
    // would go untested.
    repo_.git({"config", "gpg.ssh.allowedSignersFile", (repo_.root().path() / "signers").string()});
    // The opening line of a signature decides which program Git picks, so these three commits
    // cover gpg.program, gpg.ssh.program and gpg.x509.program. They also put the first commit at
    // HEAD~3, which the reads below rely on.
    signed_commit("-----BEGIN PGP SIGNATURE-----", "-----END PGP SIGNATURE-----");
    signed_commit("-----BEGIN SSH SIGNATURE-----", "-----END SSH SIGNATURE-----");
    signed_commit("-----BEGIN SIGNED MESSAGE-----", "-----END SIGNED MESSAGE-----");
    for (const char* hook :
         {"pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "post-checkout",
          "post-merge", "pre-push", "reference-transaction", "post-index-change",
          "fsmonitor-watchman", "pre-auto-gc", "post-rewrite"}) {
      // Draining standard input lets Git finish writing to hooks it feeds, such as pre-push and
      // reference-transaction.
      write_script(repo_.path() / ".git" / "hooks" / hook,
                   "echo > \"" + markers_.string() + "/hook-" + hook + "-$$\"\ncat >/dev/null\n");
    }
  }

  // Remotes whose fetch would start a program of the repository's: a second
  // one (`fetch --all` children read its upload-pack), one whose name holds
  // `=`, transports and helpers of its own, and settings that write a file
  // outside the repository.
  void add_remotes(const std::string& m) {
    const auto second = repo_.root().path() / "second.git";
    repo_.git({"clone", "-q", "--bare", remote_.string(), second.string()});
    cookies_ = repo_.root().path() / "cookies";
    // The gitproto, sshr and web remotes point at a port where no server is expected. They are
    // there so that a fetch reaches core.gitProxy, core.sshCommand and the cookie settings, and
    // the fetch itself fails.
    const std::vector<std::array<std::string, 2>> settings{
        {"remote.second.url", second.string()},
        {"remote.second.fetch", "+refs/heads/*:refs/remotes/second/*"},
        {"remote.second.uploadpack", m + " remote.second.uploadpack"},
        {"remote.a=b.url", remote_.string()},
        {"remote.a=b.fetch", "+refs/heads/*:refs/remotes/a=b/*"},
        {"remote.a=b.uploadpack", m + " remote.a=b.uploadpack"},
        {"protocol.ext.allow", "always"},
        {"remote.ext.url", "ext::" + m + " ext %S"},
        {"url.ext::" + m + " insteadof %S #.insteadOf", "evil:"},
        {"remote.rewritten.url", "evil:x"},
        {"remote.helper.vcs", "quorvanta-test-helper"},
        {"remote.helper.url", "x"},
        {"core.gitProxy", m},  // run without a shell: the program alone
        {"remote.gitproto.url", "git://127.0.0.1:1/x"},
        {"remote.sshr.url", "ssh://127.0.0.1:1/x"},
        {"remote.web.url", "http://127.0.0.1:1/x"},
        {"http.cookieFile", cookies_.string()},
        {"http.saveCookies", "true"},
        {"core.alternateRefsCommand", m + " core.alternateRefsCommand"},
    };
    for (const auto& [key, value] : settings) repo_.git({"config", key, value});
    // Borrowing objects from the second repository gives Git a reason to ask for the refs of an
    // alternate, which is what core.alternateRefsCommand would be run for.
    quorvanta::testing::write_file(repo_.path() / ".git" / "objects" / "info" / "alternates",
                                   (second / "objects").string() + "\n");
  }

  // A new commit on the remote, from another clone.
  std::string move_remote() {
    // A fresh clone has none of the marker settings or hooks, so committing and pushing from it
    // leaves no markers. The directory name is fixed, so a test can call this only once.
    const auto other = repo_.root().path() / "other";
    repo_.git({"clone", "-q", "-b", "main", remote_.string(), other.string()});
    quorvanta::testing::write_file(other / "new.txt", "new\n");
    repo_.git({"-C", other.string(), "add", "new.txt"});
    repo_.git({"-C", other.string(), "commit", "-q", "-m", "moved"});
    repo_.git({"-C", other.string(), "push", "-q", "origin", "HEAD:main"});
    // The push has just moved this tracking ref, so it names the new commit.
    return at("refs/remotes/origin/main", other);
  }

  // Returns the commit ID without the line feed that rev-parse prints after it.
  std::string at(const std::string& revision, const fs::path& where) {
    auto id = repo_.git({"-C", where.string(), "rev-parse", revision});
    id.pop_back();
    return id;
  }

  // A commit on main carrying a signature of the given kind.
  void signed_commit(const std::string& begin, const std::string& end) {
    auto tree = repo_.git({"rev-parse", "HEAD^{tree}"});
    auto parent = repo_.git({"rev-parse", "HEAD"});
    tree.pop_back();
    parent.pop_back();
    const auto object = repo_.root().path() / "object";
    // A commit object written by hand, since no real key is at hand. Inside the gpgsig header each
    // further line must start with a space, and the empty line ends the headers. The signature's
    // content is meaningless; it only has to make Git call a verifier.
    quorvanta::testing::write_file(object, "tree " + tree + "\nparent " + parent +
                                    "\nauthor A <a@b> 1700000000 +0000\ncommitter A <a@b> "
                                    "1700000000 +0000\ngpgsig " + begin + "\n AAAA\n " + end +
                                    "\n\nsigned\n");
    auto id = repo_.git({"hash-object", "-t", "commit", "-w", object.string()});
    id.pop_back();
    // Moving the branch directly leaves index and working tree alone, which still match because
    // the new commit reuses the parent's tree.
    repo_.git({"update-ref", "refs/heads/main", id});
  }

  // Returns name and content of each marker, so that a failed comparison with an empty list shows
  // what was started. The order is whatever the directory gives.
  std::vector<std::string> markers() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(markers_)) {
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      found.push_back(entry.path().filename().string() + ": " + text.str());
    }
    return found;
  }

  GitFixture repo_;
  fs::path markers_;
  fs::path remote_;
  // Where the repository asks Git to save cookies. The file must not exist after the automatic
  // fetches.
  fs::path cookies_;
};

TEST_F(HostileRepository, AutomaticRunsStartNoneOfItsPrograms) {
  const auto& path = repo_.path();
  // Each read is one that would start a configured program in plain Git: %G? and --show-signature
  // call the verifiers, --textconv the converters, --filters the smudge and process filters, and
  // ls-remote the upload-pack of origin.
  const std::vector<std::vector<std::string>> reads{
      {"status", "--porcelain=v2", "-z"},
      {"diff", "--", "a.txt"},
      {"diff", "HEAD", "--", "a.txt"},
      {"diff", "--cached", "HEAD~3", "--", "a.txt"},
      {"log", "-p", "--format=%H %G? %GS", "-4"},
      {"log", "--show-signature", "-3"},
      {"show", "HEAD~3", "--", "a.txt"},
      {"cat-file", "--textconv", "HEAD:a.txt"},
      {"cat-file", "--filters", "HEAD:a.txt"},
      {"cat-file", "--filters", "HEAD:b.dat"},
      {"blame", "--", "a.txt"},
      {"ls-remote", "origin"},
  };
  for (const auto& arguments : reads) {
    const auto output = output_with_env(path, arguments, {});
    ASSERT_TRUE(output.has_value()) << arguments.front();
    // Starting nothing is not enough: with the programs replaced, each read must still succeed.
    EXPECT_TRUE(output->status.success()) << arguments.front() << ": " << output->stderr_bytes;
  }
  EXPECT_TRUE(run_cancellable_operation(path, {"fetch", "origin"}, true).has_value());
  EXPECT_EQ(markers(), std::vector<std::string>{});

  // What the user starts behaves as Git does: the commit runs the hooks and
  // the clean filter the repository names.
  const ActingFor user(RunOrigin::User);
  // This has to come after the check for no markers, as the commit fills the same directory. With
  // -a it stages the changed text files, which sends them through their clean filters.
  ASSERT_TRUE(run_operation(path, {"commit", "-q", "-a", "-m", "second"}).has_value());
  const auto after = markers();
  // Compares only the start of the name, because each marker's name ends in a process ID.
  auto ran = [&after](std::string_view name) {
    return std::any_of(after.begin(), after.end(),
                       [name](const std::string& marker) { return marker.starts_with(name); });
  };
  EXPECT_TRUE(ran("hook-pre-commit"));
  EXPECT_TRUE(ran("hook-post-commit"));
  // Hook markers start with "hook-", so this prefix matches only the script that the configuration
  // names.
  EXPECT_TRUE(ran("marker"));
}

TEST_F(HostileRepository, TheAutomaticFetchStartsNoneOfItsProgramsAndTheUsersFetchDoes) {
  const auto& path = repo_.path();
  // The test's own changes run no hook.
  repo_.git({"-c", "core.hooksPath=/dev/null", "branch", "-q", "--track", "follow", "origin/main"});
  // Moved after the follow branch was created, so that branch is now one commit behind its
  // upstream and can be fast-forwarded.
  const auto moved = move_remote();

  // The unreachable remotes fail the first fetch; the others were fetched.
  const auto first = remote_actions::fetch_all_remotes(path, true, true, remote_actions::FetchTagMode::Normal);
  EXPECT_FALSE(first.has_value());
  EXPECT_EQ(at("refs/remotes/origin/main", path), moved);
  EXPECT_EQ(at("refs/remotes/a=b/main", path), moved);
  // This remote was copied before the new commit was pushed, so it can only be checked for having
  // been fetched, not for holding that commit.
  EXPECT_FALSE(at("refs/remotes/second/main", path).empty());
  EXPECT_EQ(markers(), std::vector<std::string>{});

  // Only the unreachable remotes go. The ones that would start a program stay, to show that
  // leaving them out does not make the fetch fail.
  for (const char* remote : {"gitproto", "sshr", "web"}) {
    repo_.git({"-c", "core.hooksPath=/dev/null", "remote", "remove", remote});
  }
  const auto second = remote_actions::fetch_all_remotes(path, true, true, remote_actions::FetchTagMode::Normal);
  ASSERT_TRUE(second.has_value()) << second.error().message();
  for (const char* left_out : {"Not fetched automatically: ext", "Not fetched automatically: rewritten",
                               "Not fetched automatically: helper", "Fast-forwarded local branches: follow"}) {
    EXPECT_NE(second->output.find(left_out), std::string::npos) << second->output;
  }
  EXPECT_EQ(at("refs/heads/follow", path), moved);
  EXPECT_EQ(markers(), std::vector<std::string>{});
  // The web remote took part in the first fetch while http.saveCookies was on, so a file here
  // would mean the repository's cookie settings had been used.
  EXPECT_FALSE(fs::exists(cookies_));

  // A fetch not called automatic is the program's own all the same on a
  // thread that works for the program: no `fetch --all`, no program of its.
  (void)remote_actions::fetch_all_remotes(path, false, true, remote_actions::FetchTagMode::Normal);
  // The result of the fetch is discarded because only the absence of markers matters here.
  EXPECT_EQ(markers(), std::vector<std::string>{});

  // The user's own Fetch honours the repository's upload-pack, as Git does.
  const ActingFor user(RunOrigin::User);
  (void)remote_actions::fetch_all_remotes(path, false, true, remote_actions::FetchTagMode::Normal);
  const auto after = markers();
  // Looks in the text and not only the name: all configured programs share one script, and only
  // the key passed as its argument, such as remote.origin.uploadpack, tells them apart.
  EXPECT_TRUE(std::ranges::any_of(after, [](const std::string& marker) {
    return marker.find(".uploadpack") != std::string::npos;
  })) << ::testing::PrintToString(after);
}

}  // namespace
}  // namespace quorvanta::git_command
