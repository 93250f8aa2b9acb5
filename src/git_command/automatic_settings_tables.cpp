#include "git_command/automatic_settings_tables.hpp"

#include <algorithm>
#include <array>

namespace quorvanta::git_command::settings_tables {
namespace {

using namespace std::string_view_literals;

// Settings a repository may name for the system's own work: each starts no
// program, writes no file outside the repository and costs bounded work.
constexpr std::array kHonoured = {
    // --- what `git init`, `git clone` and `git worktree` write
    "core.repositoryformatversion"sv,  // the layout version Git checks
    "core.filemode"sv,                 // whether the executable bit is tracked
    "core.bare"sv,                     // whether there is a working tree
    "core.logallrefupdates"sv,         // writes reflogs inside the repository
    "core.ignorecase"sv,               // how file names compare
    "core.precomposeunicode"sv,        // how file names are spelled
    "core.symlinks"sv,                 // whether links are checked out as links
    "core.autocrlf"sv,                 // line-ending conversion, Git's own code
    "core.eol"sv,                      // line-ending conversion, Git's own code
    "core.safecrlf"sv,                 // a check of that conversion
    "core.quotepath"sv,                // how paths are printed
    "core.checkstat"sv,                // which file times the index compares
    "core.trustctime"sv,               // which file times the index compares
    "core.ignorestat"sv,               // the index trusts its own record
    "core.abbrev"sv,                   // length of shortened object names
    "core.compression"sv,              // zlib level, bounded
    "core.loosecompression"sv,         // zlib level, bounded
    "core.whitespace"sv,               // which whitespace errors are shown
    "core.commentchar"sv,              // a character in messages
    "core.commentstring"sv,            // a text in messages
    "core.warnambiguousrefs"sv,        // a warning
    "core.sparsecheckout"sv,           // written by `git sparse-checkout`
    "core.sparsecheckoutcone"sv,       // written by `git sparse-checkout`
    "core.protecthfs"sv,               // refuses unsafe paths
    "core.protectntfs"sv,              // refuses unsafe paths
    "core.untrackedcache"sv,           // a cache inside the index
    "core.splitindex"sv,               // the index's layout
    "core.preloadindex"sv,             // threads for reading the index
    "core.fscache"sv,                  // Windows only
    "core.longpaths"sv,                // Windows only
    "core.hidedotfiles"sv,             // Windows only
    "core.restrictinheritedhandles"sv,  // Windows only
    "core.unsetenvvars"sv,             // Windows only
    "core.multipackindex"sv,           // reads an index of packs
    "core.commitgraph"sv,              // reads the commit-graph file
    "core.packedrefstimeout"sv,        // a bounded wait for a lock
    "core.filesreflocktimeout"sv,      // a bounded wait for a lock
    "core.sharedrepository"sv,         // modes of files Git creates inside it
    "core.deltabasecachelimit"sv,      // a memory bound
    "core.bigfilethreshold"sv,         // a size bound
    "core.packedgitwindowsize"sv,      // a memory bound
    "core.packedgitlimit"sv,           // a memory bound
    "core.excludesfile"sv,             // reads one more ignore file
    "core.attributesfile"sv,           // reads one more attributes file
    "core.fsmonitorhookversion"sv,     // only with a monitor, which is off
    "core.fsync"sv,                    // how Git flushes its own writes
    "core.fsyncmethod"sv,              // how Git flushes its own writes
    "core.fsyncobjectfiles"sv,         // how Git flushes its own writes
    "core.alternaterefsprefixes"sv,    // which refs of an alternate are read
    "core.checkroundtripencoding"sv,   // a check of Git's own conversion
    "core.notesref"sv,                 // which notes are shown
    "core.usereplacerefs"sv,           // whether replace refs are read
    "core.maxtreedepth"sv,             // a bound
    "extensions.*"sv,                  // repository format extensions Git checks
    "include.path"sv,                  // the included entries are decided one by one
    "includeif.*.path"sv,              // the included entries are decided one by one
    "remote.*.url"sv,                  // its transport is decided per remote
    "remote.*.pushurl"sv,              // its transport is decided per remote
    "remote.*.fetch"sv,                // refspecs
    "remote.*.push"sv,                 // refspecs
    "remote.*.mirror"sv,               // how push works
    "remote.*.tagopt"sv,               // which tags are fetched
    "remote.*.prune"sv,                // prunes refs inside the repository
    "remote.*.prunetags"sv,            // prunes tags inside the repository
    "remote.*.skipdefaultupdate"sv,    // which remotes `remote update` takes
    "remote.*.skipfetchall"sv,         // which remotes `fetch --all` takes
    "remote.*.promisor"sv,             // written by a partial clone
    "remote.*.partialclonefilter"sv,   // written by a partial clone
    "remote.*.serveroption"sv,         // text sent to the server
    "remote.*.followremotehead"sv,     // which HEAD ref is written
    "remote.pushdefault"sv,            // which remote push uses
    "url.*.insteadof"sv,               // rewrites addresses; the result is decided per remote
    "url.*.pushinsteadof"sv,           // rewrites push addresses; push is never automatic
    "branch.*.remote"sv,               // the upstream's remote
    "branch.*.merge"sv,                // the upstream's branch
    "branch.*.rebase"sv,               // how pull integrates
    "branch.*.pushremote"sv,           // where push goes
    "branch.*.description"sv,          // text
    "branch.*"sv,                      // branch.autoSetupMerge, .sort …: defaults for commands
    "submodule.*"sv,                   // read by submodule commands, never run automatically
    "lfs.*"sv,                         // Git LFS's own section, which Git does not read
    "maintenance.*"sv,                 // Git's own housekeeping inside the repository
    "gc.*"sv,                          // Git's own housekeeping inside the repository
    "pack.*"sv,                        // how Git packs objects inside the repository
    "repack.*"sv,                      // how Git packs objects inside the repository
    "index.*"sv,                       // the index's format
    "splitindex.*"sv,                  // the index's format
    "feature.*"sv,                     // groups of the settings above
    "fetch.prune"sv,                   // prunes refs inside the repository
    "fetch.prunetags"sv,               // prunes tags inside the repository
    "fetch.output"sv,                  // how fetch prints
    "fetch.negotiationalgorithm"sv,    // which commits are offered
    "fetch.parallel"sv,                // a bound on parallel fetches
    "fetch.writecommitgraph"sv,        // writes the commit-graph inside the repository
    "fetch.fsckobjects"sv,             // checks received objects
    "fetch.*.*"sv,                     // fetch.fsck.<check>: which object checks warn
    "fetch.unpacklimit"sv,             // loose or packed objects
    "fetch.showforcedupdates"sv,       // a check of what fetch wrote
    "remotes.*"sv,                     // groups of remotes by name
    "help.*"sv,                        // help's display; autocorrect is neutralised
    "credential.*.usehttppath"sv,      // how helpers are asked
    "fsck.*"sv,                        // which object checks warn
    "transfer.fsckobjects"sv,          // checks received objects
    "transfer.hiderefs"sv,             // which refs are advertised
    "transfer.unpacklimit"sv,          // loose or packed objects
    "transfer.advertisesid"sv,         // a session id
    "transfer.credentialsinurl"sv,     // warns about credentials in addresses
    "protocol.version"sv,              // the wire protocol version
    "uploadpack.*"sv,                  // how this repository serves a fetch (hooks: user's files only)
    "uploadpackfilter.*"sv,            // how this repository serves a fetch
    "uploadarchive.*"sv,               // how this repository serves an archive
    "receive.*"sv,                     // how this repository receives a push
    "commitgraph.*"sv,                 // the commit-graph file's format
    "sparse.*"sv,                      // sparse index behaviour
    "checkout.*"sv,                    // defaults of checkout, workers bounded
    "clone.*"sv,                       // defaults of clone, never automatic
    "init.*"sv,                        // defaults of init, never automatic
    "worktree.*"sv,                    // defaults of `git worktree add`
    "safe.*"sv,                        // Git honours it only from the user's own files
    "trace2.*"sv,                      // Git reads it only from the user's own files
    "user.*"sv,                        // identity
    "author.*"sv,                      // identity
    "committer.*"sv,                   // identity
    "i18n.*"sv,                        // encodings
    "gui.*"sv,                         // read by git gui only
    "guitool.*"sv,                     // read by git gui only, never run automatically
    "advice.*"sv,                      // hints
    "color.*"sv,                       // colours
    "column.*"sv,                      // layout
    "pretty.*"sv,                      // named formats
    "pull.*"sv,                        // defaults of pull, never automatic
    "push.*"sv,                        // defaults of push, never automatic
    "rebase.*"sv,                      // defaults of rebase, never automatic
    "merge.*"sv,                       // merge defaults; drivers are neutralised below
    "mergetool.*"sv,                   // read by mergetool only, never run automatically
    "difftool.*"sv,                    // read by difftool only, never run automatically
    "commit.*"sv,                      // defaults of commit; signing programs are neutralised
    "tag.*"sv,                         // defaults of tag; signing programs are neutralised
    "status.*"sv,                      // what status shows
    "diff.*.binary"sv,                 // whether a driver's files show as binary
    "diff.*.cachetextconv"sv,          // decided with the driver's textconv below
    "diff.*"sv,                        // diff display defaults; programs and regexes below
    "log.*"sv,                         // log display defaults; signatures below
    "grep.*"sv,                        // grep defaults
    "blame.*"sv,                       // blame display defaults
    "notes.*"sv,                       // which notes are shown and kept
    "stash.*"sv,                       // stash display defaults
    "rerere.*"sv,                      // recorded resolutions inside the repository
    "revert.*"sv,                      // defaults of revert
    "am.*"sv,                          // defaults of am, never automatic
    "apply.*"sv,                       // whitespace handling of apply
    "format.*"sv,                      // text of format-patch
    "mailinfo.*"sv,                    // defaults of mailinfo
    "mailmap.*"sv,                     // reads a mailmap file or blob
    "versionsort.*"sv,                 // tag order
    "showbranch.*"sv,                  // defaults of show-branch
    "add.*"sv,                         // defaults of add
    "interactive.*"sv,                 // read by `add -p` only, never run automatically
    "alias.*"sv,                       // automatic runs name Git's own commands, which no alias replaces
    "sendemail.*"sv,                   // read by send-email only, never run automatically
    "imap.*"sv,                        // read by imap-send only, never run automatically
    "tar.*"sv,                         // read by archive only, never run automatically
    "gitcvs.*"sv,                      // read by cvsserver only
    "gitweb.*"sv,                      // read by gitweb only
    "instaweb.*"sv,                    // read by instaweb only
    "web.*"sv,                         // read by help --web only
    "browser.*"sv,                     // read by help --web only
    "man.*"sv,                         // read by help only
    "completion.*"sv,                  // shell completion
    "fastimport.*"sv,                  // read by fast-import only
    "lsrefs.*"sv,                      // how this repository serves a listing
    "credential.*.username"sv,         // a name offered to helpers
    "credential.username"sv,           // a name offered to helpers
    "credential.usehttppath"sv,        // how helpers are asked
    "credentialcache.*"sv,             // the cache helper's own settings
    "credentialstore.*"sv,             // the store helper's own settings
    "gpg.format"sv,                    // which signature program; the programs are neutralised
    "gpg.ssh.allowedsignersfile"sv,    // reads a file for checking signatures
    "gpg.ssh.revocationfile"sv,        // reads a file for checking signatures
    "gpg.mintrustlevel"sv,             // how a signature is judged
    "fsmonitor.*"sv,                   // the built-in monitor's settings; the monitor is off
    "http.version"sv,                  // HTTP version
    "http.*.version"sv,                // HTTP version
    "http.sslversion"sv,               // TLS version
    "http.*.sslversion"sv,             // TLS version
    "http.sslbackend"sv,               // TLS library
    "http.pinnedpubkey"sv,             // a stricter check of the server
    "http.*.pinnedpubkey"sv,           // a stricter check of the server
    "http.lowspeedlimit"sv,            // a bound
    "http.*.lowspeedlimit"sv,          // a bound
    "http.lowspeedtime"sv,             // a bound
    "http.*.lowspeedtime"sv,           // a bound
    "http.postbuffer"sv,               // a buffer size
    "http.*.postbuffer"sv,             // a buffer size
    "http.maxrequests"sv,              // a bound
    "http.minsessions"sv,              // a bound
    "http.useragent"sv,                // text sent to the server
    "http.*.useragent"sv,              // text sent to the server
    "http.followredirects"sv,          // Git's own redirect rules
    "http.*.followredirects"sv,        // Git's own redirect rules
    "http.emptyauth"sv,                // how authentication starts
    "http.*.emptyauth"sv,              // how authentication starts
    "http.extraheader"sv,              // text sent to the server
    "http.*.extraheader"sv,            // text sent to the server
    "http.noepsv"sv,                   // FTP only
    "http.proxyauthmethod"sv,          // how a proxy is asked
    "http.sslcertpasswordprotected"sv,  // prompts, which automatic runs never show
    "http.sslkeypasswordprotected"sv,   // prompts, which automatic runs never show
    "http.schannelcheckrevoke"sv,      // Windows only
    "http.schannelusesslcainfo"sv,     // Windows only
};

// Settings that name a program, write a file or cost unbounded work: for
// the system's own runs the user's own value, else this one.
constexpr std::array kNeutralised = {
    Neutralised{"filter.*.clean", ""},                 // an empty command is no filter
    Neutralised{"filter.*.smudge", ""},                // an empty command is no filter
    Neutralised{"filter.*.process", ""},               // an empty command is no filter
    Neutralised{"filter.*.required", "false"},         // without its command the read would fail
    Neutralised{"diff.*.textconv", "cat"},             // the content as it is
    Neutralised{"diff.*.command", std::nullopt},       // diff runs get --no-ext-diff
    Neutralised{"diff.external", std::nullopt},        // diff runs get --no-ext-diff
    Neutralised{"diff.*.funcname", "^[[:alpha:]$_].*"},   // Git's default: bounded
    Neutralised{"diff.*.xfuncname", "^[[:alpha:]$_].*"},  // Git's default: bounded
    Neutralised{"diff.*.wordregex", "[^[:space:]]+"},     // Git's default: bounded
    Neutralised{"diff.wordregex", "[^[:space:]]+"},       // Git's default: bounded
    Neutralised{"diff.renamelimit", "1000"},           // Git's default bound
    Neutralised{"merge.renamelimit", "1000"},          // Git's default bound
    Neutralised{"status.renamelimit", "1000"},         // Git's default bound
    Neutralised{"diff.submodule", "short"},            // no Git run inside a submodule
    Neutralised{"status.submodulesummary", "false"},   // no Git run inside a submodule
    Neutralised{"submodule.recurse", "false"},         // no Git run inside a submodule
    Neutralised{"fetch.recursesubmodules", "false"},   // no Git run inside a submodule
    Neutralised{"merge.*.driver", "git merge-file %A %O %B"},  // Git's own text merge
    Neutralised{"branch.*.mergeoptions", ""},          // no signing or strategy of its own
    Neutralised{"gpg.program", "gpg"},                 // the system's program
    Neutralised{"gpg.openpgp.program", "gpg"},         // the system's program
    Neutralised{"gpg.ssh.program", "ssh-keygen"},      // the system's program
    Neutralised{"gpg.x509.program", "gpgsm"},          // the system's program
    Neutralised{"gpg.ssh.defaultkeycommand", ""},      // no command
    Neutralised{"log.showsignature", "false"},         // no signature program per commit
    Neutralised{"core.fsmonitor", "false"},            // no monitor
    Neutralised{"core.askpass", ""},                   // no prompt program
    Neutralised{"core.editor", ":"},                   // Git's no-op editor
    Neutralised{"sequence.editor", ":"},               // Git's no-op editor
    Neutralised{"core.pager", "cat"},                  // Git's no-op pager
    Neutralised{"pager.*", "false"},                   // no pager
    Neutralised{"help.autocorrect", "0"},              // never runs a guessed command
    Neutralised{"core.alternaterefscommand", "true"},  // lists no refs of an alternate
    Neutralised{"ssh.variant", "auto"},                // Git's default
    Neutralised{"protocol.allow", "never"},            // GIT_ALLOW_PROTOCOL decides
    Neutralised{"protocol.*.allow", "never"},          // GIT_ALLOW_PROTOCOL decides
    Neutralised{"remote.*.receivepack", "git-receive-pack"},  // Git's own
    // Git keeps the first upload-pack it reads: fetches and listings name
    // --upload-pack, other runs go without local transports (names_upload_pack).
    Neutralised{"remote.*.uploadpack", std::nullopt},
    Neutralised{"remote.*.proxy", ""},                 // Git: empty means no proxy
    Neutralised{"http.cookiefile", ""},                // no cookie file
    Neutralised{"http.*.cookiefile", ""},              // no cookie file
    Neutralised{"http.savecookies", "false"},          // writes no file
    Neutralised{"http.*.savecookies", "false"},        // writes no file
    Neutralised{"http.sslverify", "true"},             // the server is checked
    Neutralised{"http.*.sslverify", "true"},           // the server is checked
};

// `git help --config`'s sections, and the few newer Git versions add.
constexpr std::array kGitSections = {
    "add"sv,         "advice"sv,           "alias"sv,      "am"sv,          "apply"sv,
    "attr"sv,        "author"sv,           "blame"sv,      "branch"sv,      "browser"sv,
    "bundle"sv,      "checkout"sv,         "clean"sv,      "clone"sv,       "color"sv,
    "column"sv,      "commit"sv,           "commitgraph"sv, "committer"sv,  "completion"sv,
    "core"sv,        "credential"sv,       "credentialcache"sv, "credentialstore"sv,
    "diff"sv,        "difftool"sv,         "extensions"sv, "fastimport"sv,  "feature"sv,
    "fetch"sv,       "filter"sv,           "format"sv,     "fsck"sv,        "fsmonitor"sv,
    "gc"sv,          "gitcvs"sv,           "gitweb"sv,     "gpg"sv,         "grep"sv,
    "gui"sv,         "guitool"sv,          "help"sv,       "http"sv,        "i18n"sv,
    "imap"sv,        "include"sv,          "includeif"sv,  "index"sv,       "init"sv,
    "instaweb"sv,    "interactive"sv,      "log"sv,        "lsrefs"sv,      "mailinfo"sv,
    "mailmap"sv,     "maintenance"sv,      "man"sv,        "merge"sv,       "mergetool"sv,
    "notes"sv,       "pack"sv,             "pager"sv,      "pretty"sv,      "promisor"sv,
    "protocol"sv,    "pull"sv,             "push"sv,       "rebase"sv,      "receive"sv,
    "reftable"sv,    "remote"sv,           "remotes"sv,    "repack"sv,      "rerere"sv,
    "revert"sv,      "safe"sv,             "sendemail"sv,  "sendpack"sv,    "sequence"sv,
    "showbranch"sv,  "sparse"sv,           "splitindex"sv, "ssh"sv,         "stash"sv,
    "status"sv,      "submodule"sv,        "tag"sv,        "tar"sv,         "trace2"sv,
    "transfer"sv,    "uploadarchive"sv,    "uploadpack"sv, "uploadpackfilter"sv,
    "url"sv,         "user"sv,             "versionsort"sv, "web"sv,        "worktree"sv,
};

}  // namespace

std::span<const std::string_view> honoured() { return kHonoured; }
std::span<const Neutralised> neutralised() { return kNeutralised; }

bool git_reads_section(std::string_view section) {
  return std::ranges::find(kGitSections, section) != kGitSections.end();
}

}  // namespace quorvanta::git_command::settings_tables
