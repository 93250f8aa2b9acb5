#include "git_command/automatic_settings_tables.hpp"

#include <array>

namespace quorvanta::git_command::settings_tables {
namespace {

using namespace std::string_view_literals;

// Every variable Git knows (`git help --config`), and the few it reads
// without listing them, has one entry here or in kNeutralised, or is decided
// with its value in automatic_settings.cpp. A pattern is "section.variable",
// "section.subsection.variable" with "*" for any subsection, or "section.*"
// for a whole section; a section is given whole only where the reason holds
// for every variable it may ever hold. A URL-scoped key (http.<url>.<name>,
// credential.<url>.<name>) is judged as the key without its URL.
//
// Honoured: the setting starts no program, writes no file outside the
// repository and costs bounded work on the program's own runs.
constexpr std::array kHonoured = {
    // --- the repository's layout and format, as `git init`, `git clone`
    // and `git worktree` write it
    "core.repositoryformatversion"sv,  // the layout version Git checks
    "core.bare"sv,                     // whether there is a working tree
    "core.filemode"sv,                 // whether the executable bit is tracked
    "core.symlinks"sv,                 // whether links are checked out as links
    "core.ignorecase"sv,               // how file names compare
    "core.precomposeunicode"sv,        // how file names are spelled
    "core.logallrefupdates"sv,         // writes reflogs inside the repository
    "core.sharedrepository"sv,         // modes of files Git creates inside it
    "core.createobject"sv,             // how Git writes objects inside the repository
    "core.prefersymlinkrefs"sv,        // how Git writes HEAD inside the repository
    "core.worktree"sv,                 // where the working tree is; named when it is another repository's
    "core.sparsecheckout"sv,           // written by `git sparse-checkout`
    "core.sparsecheckoutcone"sv,       // written by `git sparse-checkout`
    "extensions.objectformat"sv,       // the object format Git checks
    "extensions.worktreeconfig"sv,     // whether config.worktree is read
    "extensions.partialclone"sv,       // (unlisted) a partial clone's promisor remote
    "extensions.preciousobjects"sv,    // (unlisted) forbids pruning
    "extensions.noop"sv,               // (unlisted) a test extension
    "extensions.refstorage"sv,         // the refs' format, checked by Git 2.45 and later
    "include.path"sv,                  // the included entries are decided one by one
    "includeif.*.path"sv,              // the included entries are decided one by one
    // --- the index, the working tree and how files are compared
    "core.autocrlf"sv,                 // line-ending conversion, Git's own code
    "core.eol"sv,                      // line-ending conversion, Git's own code
    "core.safecrlf"sv,                 // a check of that conversion
    "core.checkroundtripencoding"sv,   // a check of Git's own conversion
    "core.checkstat"sv,                // which file times the index compares
    "core.trustctime"sv,               // which file times the index compares
    "core.ignorestat"sv,               // the index trusts its own record
    "core.untrackedcache"sv,           // a cache inside the index
    "core.splitindex"sv,               // the index's layout
    "core.preloadindex"sv,             // threads for reading the index, as many as cores
    "core.protecthfs"sv,               // refuses unsafe paths
    "core.protectntfs"sv,              // refuses unsafe paths
    "core.excludesfile"sv,             // reads one more ignore file
    "core.attributesfile"sv,           // reads one more attributes file
    "core.whitespace"sv,               // which whitespace errors are shown
    "core.fsmonitorhookversion"sv,     // only with a monitor, which is off
    "core.bigfilethreshold"sv,         // a size above which files are not compared
    "index.recordendofindexentries"sv,  // the index's format
    "index.recordoffsettable"sv,       // the index's format
    "index.sparse"sv,                  // the index's format
    "index.version"sv,                 // the index's format
    "index.skiphash"sv,                // the index's format (Git 2.40 and later)
    "splitindex.maxpercentchange"sv,   // the index's format
    "splitindex.sharedindexexpire"sv,  // when shared index files inside it are removed
    "sparse.expectfilesoutsideofpatterns"sv,  // sparse checkout behaviour
    "fsmonitor.allowremote"sv,         // the built-in monitor's settings; the monitor is off
    "fsmonitor.socketdir"sv,           // the built-in monitor's settings; the monitor is off
    "checkout.defaultremote"sv,        // which remote a checkout guesses
    "checkout.guess"sv,                // whether a checkout guesses a remote branch
    "checkout.thresholdforparallelism"sv,  // when workers start; their number is capped
    // --- objects, packs and housekeeping: the program's own runs never
    // start housekeeping (gc.auto=0, maintenance.auto=false) nor pack
    "core.compression"sv,              // zlib level, bounded
    "core.loosecompression"sv,         // zlib level, bounded
    "core.deltabasecachelimit"sv,      // a memory bound
    "core.packedgitwindowsize"sv,      // a memory bound
    "core.packedgitlimit"sv,           // a memory bound
    "core.multipackindex"sv,           // reads an index of packs
    "core.commitgraph"sv,              // reads the commit-graph file
    "core.packedrefstimeout"sv,        // a bounded wait for a lock
    "core.filesreflocktimeout"sv,      // a bounded wait for a lock
    "core.fsync"sv,                    // how Git flushes its own writes
    "core.fsyncmethod"sv,              // how Git flushes its own writes
    "core.fsyncobjectfiles"sv,         // how Git flushes its own writes
    "core.alternaterefsprefixes"sv,    // alternates' refs are never read (core.alternateRefsCommand)
    "core.usereplacerefs"sv,           // whether replace refs are read
    "core.maxtreedepth"sv,             // a bound (Git 2.46 and later)
    "commitgraph.generationversion"sv,  // the commit-graph file's format
    "commitgraph.maxnewfilters"sv,     // a bound on the commit-graph's filters
    "commitgraph.readchangedpaths"sv,  // whether its filters are read
    "pack.*"sv,                        // packing, which the program's own runs never start; threads are capped
    "gc.*"sv,                          // read by gc, which the program's own runs never start
    "maintenance.*"sv,                 // read by maintenance, which the program's own runs never start
    "repack.*"sv,                      // read by repack, which the program's own runs never start
    "fsck.*"sv,                        // read by fsck, which the program never runs
    "feature.*"sv,                     // groups that turn on settings of this table
    // --- what is shown and how
    "core.quotepath"sv,                // how paths are printed
    "core.abbrev"sv,                   // length of shortened object names
    "core.commentchar"sv,              // a character in messages
    "core.commentstring"sv,            // a text in messages (Git 2.45 and later)
    "core.warnambiguousrefs"sv,        // a warning
    "core.notesref"sv,                 // which notes are shown
    "advice.*"sv,                      // hints
    "color.*"sv,                       // colours
    "column.*"sv,                      // layout
    "pretty.*"sv,                      // named formats
    "i18n.*"sv,                        // encodings
    "versionsort.*"sv,                 // tag order
    "mailmap.*"sv,                     // reads a mailmap file or blob
    "notes.*"sv,                       // which notes are shown and kept
    "diff.*.binary"sv,                 // whether a driver's files show as binary
    "diff.*.cachetextconv"sv,          // decided with the driver's textconv
    "diff.algorithm"sv,                // Git's own diff algorithms, bounded
    "diff.colormoved"sv,               // colours
    "diff.colormovedws"sv,             // colours
    "diff.context"sv,                  // lines of context
    "diff.dirstat"sv,                  // what --dirstat shows
    "diff.ignoresubmodules"sv,         // which submodule changes are shown
    "diff.indentheuristic"sv,          // where hunks are cut
    "diff.interhunkcontext"sv,         // where hunks join
    "diff.mnemonicprefix"sv,           // the prefixes of paths
    "diff.noprefix"sv,                 // the prefixes of paths
    "diff.orderfile"sv,                // reads a file of path order
    "diff.relative"sv,                 // which paths are shown
    "diff.renames"sv,                  // whether renames are found; their number is bounded
    "diff.statgraphwidth"sv,           // layout
    "diff.suppressblankempty"sv,       // how blank lines are printed
    "diff.wserrorhighlight"sv,         // colours
    "diff.tool"sv,                     // read by difftool only, which the program never runs on its own
    "diff.guitool"sv,                  // read by difftool only, which the program never runs on its own
    "diff.statnamewidth"sv,            // layout
    "log.abbrevcommit"sv,              // what log shows
    "log.date"sv,                      // what log shows
    "log.decorate"sv,                  // what log shows
    "log.diffmerges"sv,                // what log shows
    "log.excludedecoration"sv,         // what log shows
    "log.follow"sv,                    // what log shows
    "log.graphcolors"sv,               // colours
    "log.initialdecorationset"sv,      // what log shows
    "log.mailmap"sv,                   // what log shows
    "log.showroot"sv,                  // what log shows
    "status.aheadbehind"sv,            // what status shows
    "status.branch"sv,                 // what status shows
    "status.displaycommentprefix"sv,   // what status shows
    "status.relativepaths"sv,          // what status shows
    "status.renames"sv,                // whether renames are found; their number is bounded
    "status.short"sv,                  // what status shows
    "status.showstash"sv,              // what status shows
    "status.showuntrackedfiles"sv,     // what status shows
    "blame.blankboundary"sv,           // what blame shows
    "blame.coloring"sv,                // colours
    "blame.date"sv,                    // what blame shows
    "blame.ignorerevsfile"sv,          // reads a file of commits to skip
    "blame.markignoredlines"sv,        // what blame shows
    "blame.markunblamablelines"sv,     // what blame shows
    "blame.showemail"sv,               // what blame shows
    "blame.showroot"sv,                // what blame shows
    "grep.*"sv,                        // read by grep, which the program never runs on its own
    "stash.*"sv,                       // what stash show prints
    "gpg.format"sv,                    // which signature program; the programs are neutralised
    "gpg.mintrustlevel"sv,             // how a signature is judged
    "gpg.ssh.allowedsignersfile"sv,    // reads a file for checking signatures
    "gpg.ssh.revocationfile"sv,        // reads a file for checking signatures
    // --- branches, merges and the automatic fast-forward
    "branch.*.remote"sv,               // the upstream's remote
    "branch.*.merge"sv,                // the upstream's branch
    "branch.*.rebase"sv,               // how pull integrates
    "branch.*.pushremote"sv,           // where push goes
    "branch.*.description"sv,          // text
    "branch.autosetupmerge"sv,         // read when a branch is created, by a user's action
    "branch.autosetuprebase"sv,        // read when a branch is created, by a user's action
    "branch.sort"sv,                   // the order `git branch` lists
    "merge.*.name"sv,                  // a driver's description
    "merge.*.recursive"sv,             // which driver merges bases; drivers are neutralised
    "merge.autostash"sv,               // the fast-forward runs only on a clean tree
    "merge.branchdesc"sv,              // text of merge messages
    "merge.conflictstyle"sv,           // how conflicts are written
    "merge.defaulttoupstream"sv,       // which branch a merge takes by default
    "merge.directoryrenames"sv,        // Git's own rename handling
    "merge.ff"sv,                      // the fast-forward names --ff-only
    "merge.log"sv,                     // text of merge messages
    "merge.renames"sv,                 // whether renames are found; their number is bounded
    "merge.renormalize"sv,             // line-ending conversion, Git's own code
    "merge.stat"sv,                    // what a merge prints
    "merge.suppressdest"sv,            // text of merge messages
    "merge.verbosity"sv,               // what a merge prints
    "merge.verifysignatures"sv,        // checks signatures with the neutral programs
    "merge.tool"sv,                    // read by mergetool only, which the program never runs on its own
    "merge.guitool"sv,                 // read by mergetool only, which the program never runs on its own
    "rerere.*"sv,                      // recorded resolutions inside the repository
    // --- remotes and the automatic fetch
    "remote.*.url"sv,                  // its transport is decided per remote
    "remote.*.pushurl"sv,              // its transport is decided per remote
    "remote.*.fetch"sv,                // refspecs
    "remote.*.push"sv,                 // refspecs
    "remote.*.mirror"sv,               // how push works
    "remote.*.tagopt"sv,               // which tags are fetched
    "remote.*.prune"sv,                // prunes refs inside the repository
    "remote.*.prunetags"sv,            // prunes tags inside the repository
    "remote.*.skipdefaultupdate"sv,    // which remotes `fetch --all` takes
    "remote.*.skipfetchall"sv,         // which remotes `fetch --all` takes
    "remote.*.promisor"sv,             // written by a partial clone
    "remote.*.partialclonefilter"sv,   // written by a partial clone
    "remote.*.proxyauthmethod"sv,      // how a proxy is asked; the proxy is the user's own
    "remote.*.serveroption"sv,         // text sent to the server (Git 2.49 and later)
    "remote.*.followremotehead"sv,     // which HEAD ref is written (Git 2.49 and later)
    "remote.pushdefault"sv,            // which remote push uses
    "remotes.*"sv,                     // groups of remotes by name
    "url.*.insteadof"sv,               // rewrites addresses; the result is decided per remote
    "url.*.pushinsteadof"sv,           // rewrites push addresses; push is never automatic
    "fetch.prune"sv,                   // prunes refs inside the repository
    "fetch.prunetags"sv,               // prunes tags inside the repository
    "fetch.output"sv,                  // how fetch prints
    "fetch.negotiationalgorithm"sv,    // which commits are offered
    "fetch.parallel"sv,                // a bound on parallel fetches
    "fetch.writecommitgraph"sv,        // writes the commit-graph inside the repository
    "fetch.fsckobjects"sv,             // checks received objects
    "fetch.fsck.*"sv,                  // which object checks warn; skipList reads a list of ids
    "fetch.unpacklimit"sv,             // loose or packed objects
    "fetch.showforcedupdates"sv,       // a check of what fetch wrote
    "transfer.fsckobjects"sv,          // checks received objects
    "transfer.hiderefs"sv,             // which refs are advertised
    "transfer.unpacklimit"sv,          // loose or packed objects
    "transfer.advertisesid"sv,         // a session id
    "transfer.credentialsinurl"sv,     // warns about credentials in addresses
    "protocol.version"sv,              // the wire protocol version
    "bundle.*"sv,                      // a bundle list, downloaded only by `clone --bundle-uri`
    "credential.usehttppath"sv,        // how helpers are asked
    "credential.username"sv,           // a name offered to helpers
    "credential.protectprotocol"sv,    // a stricter check of what helpers answer
    "credential.sanitizeprompt"sv,     // a stricter check of what is shown
    "credentialcache.*"sv,             // the cache helper's own settings
    "credentialstore.*"sv,             // the store helper's own settings
    "http.version"sv,                  // HTTP version
    "http.sslversion"sv,               // TLS version
    "http.sslbackend"sv,               // TLS library
    "http.ssltry"sv,                   // FTP only
    "http.pinnedpubkey"sv,             // a stricter check of the server
    "http.lowspeedlimit"sv,            // a bound
    "http.lowspeedtime"sv,             // a bound
    "http.postbuffer"sv,               // a buffer size
    "http.maxrequests"sv,              // a bound
    "http.minsessions"sv,              // a bound
    "http.useragent"sv,                // text sent to the server
    "http.followredirects"sv,          // Git's own redirect rules
    "http.emptyauth"sv,                // how authentication starts
    "http.extraheader"sv,              // text sent to the server
    "http.noepsv"sv,                   // FTP only
    "http.proxyauthmethod"sv,          // how a proxy is asked; the proxy is the user's own
    "http.sslcertpasswordprotected"sv,  // prompts, which automatic runs never show
    "http.sslkeypasswordprotected"sv,   // prompts, which automatic runs never show
    "http.proxysslcertpasswordprotected"sv,  // prompts, which automatic runs never show
    "http.schannelcheckrevoke"sv,      // Windows only
    "http.schannelusesslcainfo"sv,     // Windows only
    // --- how this repository serves others: read only when another Git
    // fetches from or pushes into it
    "uploadpack.*"sv,                  // serving a fetch (packObjectsHook: the user's own files only)
    "uploadpackfilter.*"sv,            // serving a fetch
    "uploadarchive.*"sv,               // serving an archive
    "lsrefs.*"sv,                      // serving a listing
    "receive.*"sv,                     // receiving a push
    // --- read only by commands the program never runs on its own (its
    // own work reads, fetches, fast-forwards and writes the commit-graph)
    "core.hidedotfiles"sv,             // Windows only
    "core.restrictinheritedhandles"sv,  // Windows only
    "core.unsetenvvars"sv,             // Windows only
    "core.fscache"sv,                  // Windows only
    "core.longpaths"sv,                // Windows only
    "submodule.*"sv,                   // submodule commands; the program's own runs never recurse
    "safe.*"sv,                        // Git honours it only from the user's own files
    "trace2.*"sv,                      // Git reads it only from the user's own files
    "user.*"sv,                        // identity
    "author.*"sv,                      // identity
    "committer.*"sv,                   // identity
    "add.*"sv,                         // add
    "interactive.*"sv,                 // `add -p`
    "alias.*"sv,                       // the program's runs name Git's own commands, which no alias replaces
    "am.*"sv,                          // am
    "apply.*"sv,                       // apply
    "mailinfo.*"sv,                    // mailinfo
    "format.*"sv,                      // format-patch
    "clean.*"sv,                       // clean
    "clone.*"sv,                       // clone
    "init.*"sv,                        // init
    "commit.*"sv,                      // commit; signing programs are neutralised
    "tag.*"sv,                         // tag; signing programs are neutralised
    "pull.*"sv,                        // pull
    "push.*"sv,                        // push
    "rebase.*"sv,                      // rebase
    "revert.*"sv,                      // revert
    "worktree.*"sv,                    // `git worktree add`
    "showbranch.*"sv,                  // show-branch
    "fastimport.*"sv,                  // fast-import
    "tar.*"sv,                         // archive
    "gui.*"sv,                         // git gui
    "guitool.*"sv,                     // git gui
    "mergetool.*"sv,                   // mergetool
    "difftool.*"sv,                    // difftool
    "sendemail.*"sv,                   // send-email
    "imap.*"sv,                        // imap-send
    "gitcvs.*"sv,                      // cvsserver
    "gitweb.*"sv,                      // gitweb
    "instaweb.*"sv,                    // instaweb
    "web.*"sv,                         // help --web
    "browser.*"sv,                     // help --web
    "man.*"sv,                         // help
    "help.*"sv,                        // help; autocorrect is neutralised
    "completion.*"sv,                  // shell completion
};

// Settings that name a program, write a file, reach the user's secrets or
// cost unbounded work: for the program's own runs the user's own value,
// else this one.
constexpr std::array kNeutralised = {
    Neutralised{"filter.*.clean", ""},                 // an empty command is no filter
    Neutralised{"filter.*.smudge", ""},                // an empty command is no filter
    Neutralised{"filter.*.process", ""},               // (unlisted) an empty command is no filter
    Neutralised{"filter.*.required", "false"},         // (unlisted) without its command the read would fail
    Neutralised{"diff.*.textconv", "cat"},             // the content as it is
    Neutralised{"diff.*.command", std::nullopt},       // diff runs get --no-ext-diff
    Neutralised{"diff.external", std::nullopt},        // diff runs get --no-ext-diff
    Neutralised{"diff.*.funcname", "^[[:alpha:]$_].*"},   // (unlisted) Git's default: bounded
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
    Neutralised{"gpg.*.program", "gpg"},               // a format Git does not know
    Neutralised{"gpg.ssh.defaultkeycommand", ""},      // no command
    Neutralised{"log.showsignature", "false"},         // no signature program per commit
    Neutralised{"core.fsmonitor", "false"},            // no monitor
    Neutralised{"core.askpass", ""},                   // no prompt program
    Neutralised{"core.editor", ":"},                   // Git's no-op editor
    Neutralised{"sequence.editor", ":"},               // Git's no-op editor
    Neutralised{"core.pager", "cat"},                  // Git's no-op pager
    Neutralised{"pager.*", "false"},                   // no pager
    Neutralised{"help.autocorrect", "0"},              // never runs a guessed command
    Neutralised{"ssh.variant", "auto"},                // Git's default
    Neutralised{"protocol.allow", "never"},            // GIT_ALLOW_PROTOCOL decides
    Neutralised{"protocol.*.allow", "never"},          // GIT_ALLOW_PROTOCOL decides
    Neutralised{"remote.*.receivepack", "git-receive-pack"},  // Git's own
    // Git keeps the first upload-pack it reads: fetches and listings name
    // --upload-pack, other runs go without local transports (names_upload_pack).
    Neutralised{"remote.*.uploadpack", std::nullopt},
    Neutralised{"remote.*.proxy", ""},                 // Git: empty means no proxy
    Neutralised{"http.cookiefile", ""},                // no cookie file
    Neutralised{"http.savecookies", "false"},          // writes no file
    Neutralised{"http.sslverify", "true"},             // the server is checked
    Neutralised{"http.delegation", "none"},            // no credentials delegated to the server
    Neutralised{"http.sslcipherlist", ""},             // the TLS library's own ciphers
};

constexpr std::array kAlwaysReplaced = {
    Neutralised{"core.hookspath", "/dev/null"},           // no hook can live below a file
    Neutralised{"gc.auto", "0"},                          // no housekeeping after a run
    Neutralised{"maintenance.auto", "false"},             // no housekeeping after a run
    Neutralised{"core.alternaterefscommand", "true"},     // alternates lend objects, not refs to offer
    Neutralised{"diff.autorefreshindex", "false"},        // a diff rewrites no index
};

// Decided with their values or the user's own in automatic_settings.cpp.
constexpr std::array kDecidedByValue = {
    "core.sshcommand"sv,          // the user's own, else ssh; named when a fetch fails
    "core.gitproxy"sv,            // the user's own, else none
    "credential.helper"sv,        // the user's own helpers only
    "remote.*.vcs"sv,             // a remote with a helper is left out of the automatic fetch
    "http.proxy"sv,               // the user's own, else the environment's, else none
    "http.curloptresolve"sv,      // the user's own addresses only
    "http.sslcainfo"sv,           // the user's own, else http(s) remotes are left out
    "http.sslcapath"sv,           // the user's own, else http(s) remotes are left out
    "http.sslcert"sv,             // the user's own, else http(s) remotes are left out
    "http.sslkey"sv,              // the user's own, else http(s) remotes are left out
    "http.proxysslcainfo"sv,      // the user's own, else http(s) remotes are left out
    "http.proxysslcert"sv,        // the user's own, else http(s) remotes are left out
    "http.proxysslkey"sv,         // the user's own, else http(s) remotes are left out
    "checkout.workers"sv,         // capped to the machine's cores
    "index.threads"sv,            // capped to the machine's cores
    "pack.threads"sv,             // capped to the machine's cores
};

}  // namespace

std::span<const std::string_view> honoured() { return kHonoured; }
std::span<const Neutralised> neutralised() { return kNeutralised; }
std::span<const Neutralised> always_replaced() { return kAlwaysReplaced; }
std::span<const std::string_view> decided_by_value() { return kDecidedByValue; }

}  // namespace quorvanta::git_command::settings_tables
