// orvane-publish: builds and checks the update folder that launchers download from.
#include "tools/publish/builder.h"
#include "tools/publish/checker.h"
#include "tools/publish/progress.h"
#include "tools/publish/signing.h"
#include "update/download.h"
#include "update/manifest.h"
#include "util/errors.h"
#include "util/utf8_locale.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <CLI/CLI.hpp>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using namespace orvane::publish;

// ExitProblems covers both a check that found problems and an Error raised while a command runs.
// ExitUsage is kept for what is wrong on the command line itself, the values of --expires and
// --key included.
constexpr int ExitOk = 0, ExitProblems = 1, ExitUsage = 2;

// Raised by the first Ctrl-C or SIGTERM: the build stops its packers and removes their partial
// archives; a second signal ends the program at once.
std::atomic<bool> StopRequested{false};
// A signal handler may touch an atomic only when it needs no lock, otherwise it could deadlock
// with the thread it interrupted. This makes the build fail where bool would need one.
static_assert(std::atomic<bool>::is_always_lock_free);

// Does nothing but set the flag, since printing, allocating or throwing is not allowed in a signal
// handler. The build gets at the flag through BuildOptions::stop.
extern "C" void OnStopSignal(int) {
    StopRequested.store(true);
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    // The first delivery puts the default action back, so the same signal sent again kills the
    // process. The reset is per signal: SIGINT and SIGTERM each have their own.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// Decodes with the local encoding, the counterpart of toLocal8Bit in Print, so that names go in
// and come out by the same rule.
QString Q(const std::string& text) {
    return QString::fromLocal8Bit(text.c_str());
}

QStringList Q(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& t : texts)
        list.append(Q(t));
    return list;
}

// The text is passed as an argument to "%s", never as the format, so a percent sign in a path is
// harmless. The encoded temporary lives until fprintf returns.
void Print(std::FILE* out, const QString& text) {
    std::fprintf(out, "%s\n", text.toLocal8Bit().constData());
}

// Prints the summary only once BuildUpdateFolder has returned; an error from it passes straight
// through to main.
int RunBuild(const BuildOptions& options) {
    ConsoleProgress progress(stdout);
    const BuildSummary summary = BuildUpdateFolder(options, &progress);
    // Warnings go to stderr and leave the exit code at ExitOk.
    for (const QString& warning : summary.warnings)
        Print(stderr, QStringLiteral("warning: %1").arg(warning));
    for (const QString& removed : summary.removed)
        Print(stdout, QStringLiteral("removed %1").arg(removed));
    Print(stdout, QStringLiteral("%1 files (%2): %3 packed (%4), %5 unchanged, %6 archives removed")
                      .arg(summary.files)
                      .arg(FormatBytes(double(summary.bytes)))
                      .arg(summary.packed.size())
                      .arg(FormatBytes(double(summary.packedBytes)))
                      .arg(summary.unchanged.size())
                      .arg(summary.removed.size()));
    return ExitOk;
}

// Prints each entry with its own problems, then those of the manifest as a whole, then the totals.
// Problems found are output and decide the exit code; only an Error ends the check early.
int RunCheck(const QString& target, const std::vector<PublicKey>& keys) {
    CheckTarget opened = OpenCheckTarget(target);
    CheckReport report = CheckManifest(opened.manifestFile, *opened.archives, keys);
    if (!opened.manifestProblem.isEmpty())
        report.problems.prepend(opened.manifestProblem);
    int counts[4] = {};
    // Taken after the prepend, so a manifest problem is counted too. With that one and two entries
    // having one problem each, the total printed is 3.
    qsizetype problems = report.problems.size();
    for (const CheckedEntry& entry : report.entries) {
        // Negative widths pad on the right, which lines up the columns; 10 is the length of "full
        // check".
        Print(stdout, QStringLiteral("%1  %2  %3").arg(entry.key, -5).arg(entry.list, -10).arg(entry.path));
        for (const QString& problem : entry.problems)
            Print(stdout, QStringLiteral("       problem: %1").arg(problem));
        problems += entry.problems.size();
        // Picks the counter by the entry's list name, in the order the totals are printed below.
        // Whatever is none of the three names lands in slot 3, shown as "self", so a new list name
        // needs a slot of its own.
        counts[entry.list == u"start-up"     ? 0
               : entry.list == u"full check" ? 1
               : entry.list == u"neither"    ? 2
                                             : 3]++;
    }
    for (const QString& problem : report.problems)
        Print(stdout, QStringLiteral("problem: %1").arg(problem));
    Print(stdout, QStringLiteral("release: %1").arg(report.release));
    Print(stdout, QStringLiteral("hosts file: %1").arg(report.hosts));
    Print(stdout, QStringLiteral("%1 start-up, %2 full check, %3 neither, %4 self; %5 problems")
                      .arg(counts[0])
                      .arg(counts[1])
                      .arg(counts[2])
                      .arg(counts[3])
                      .arg(problems));
    return report.clean() && opened.manifestProblem.isEmpty() ? ExitOk : ExitProblems;
}

// Only the public half is printed. The same base64 text is what check takes as --key.
int RunKeygen(const QString& keyFile) {
    const SigningKey key = WriteNewKey(keyFile);
    const QString base64 = QString::fromLatin1(key.publicKey().base64());
    Print(stdout, QStringLiteral("public-key %1").arg(base64));
    Print(stdout, QStringLiteral("key-id %1").arg(QString::fromLatin1(key.publicKey().id())));
    Print(stdout, QStringLiteral("cmake -DORVANE_UPDATE_KEYS=%1").arg(base64));
    return ExitOk;
}

// The keys of --sign-key, "-" (standard input) at most once.
std::vector<SigningKey> ReadKeys(const QStringList& files, const QString& outDir) {
    // Standard input is used up by the first key read from it. Counting before the loop refuses
    // the command before any key is read.
    if (files.count(QStringLiteral("-")) > 1)
        throw Error(QStringLiteral("Standard input can give one key only"));
    std::vector<SigningKey> keys;
    for (const QString& file : files)
        keys.push_back(ReadKey(file, outDir));
    return keys;
}

// The result borrows from `keys`: that vector must outlive the pointers and must not grow
// meanwhile, as growing moves its elements.
std::vector<const SigningKey*> Pointers(const std::vector<SigningKey>& keys) {
    std::vector<const SigningKey*> pointers;
    for (const SigningKey& key : keys)
        pointers.push_back(&key);
    return pointers;
}

// Re-signs the manifest in `outDir` with a new serial (and expiry), leaving its entries as they are.
int RunSign(const QString& outDir, const std::vector<SigningKey>& keys, std::optional<qint64> expiresIn) {
    const QString path = QDir(outDir).filePath(QString::fromLatin1(Manifest::FileName));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    Manifest manifest = Manifest::parse(file.readAll());
    file.close();
    // Every entry must be usable and carry a SHA-256 before anything is signed. The first that
    // fails ends the command with the manifest on disk untouched, because the only write comes
    // after all these tests.
    for (const FileEntry& entry : manifest.files) {
        if (!entry.usable() || !entry.hashes)
            throw Error(QStringLiteral("%1 cannot be signed as it is (%2): run build again")
                            .arg(entry.key(), entry.usable() ? QStringLiteral("no SHA-256") : entry.problem));
    }
    // A manifest without a self entry passes; one that is present meets the same conditions as the
    // files.
    if (manifest.self && (!manifest.self->usable() || !manifest.self->hashes))
        throw Error(QStringLiteral("IAM cannot be signed as it is: run build again"));
    // Copied before SignManifest works on the manifest that holds it; empty when the manifest had
    // no serial so far.
    const std::optional<qint64> previous = manifest.release.serial;
    SignManifest(manifest, Pointers(keys), previous, expiresIn, QDateTime::currentDateTimeUtc());
    WriteManifestFile(path, manifest.text());
    Print(stdout, QStringLiteral("signed %1: serial %2%3, %4 signatures")
                      .arg(path)
                      .arg(*manifest.release.serial)
                      .arg(manifest.release.expires ? QStringLiteral(", expires ") +
                                                          manifest.release.expires->toString(Qt::ISODate)
                                                    : QString())
                      .arg(manifest.signatures.size()));
    return ExitOk;
}

} // namespace

// Works in three stages: CLI11 fills the local variables, the texts that can still be malformed
// are parsed, then the one chosen subcommand runs. The first two stages fail with ExitUsage, the
// last with ExitProblems.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const orvane::NetworkLibrary network; // for check against an address
    // after Qt has taken the environment's locale, before any library reads a name: item names outside
    // ASCII need UTF-8 characters, also where the environment says LC_ALL=C
    SetLocaleWithUtf8Characters();

    CLI::App cli{"Builds and checks the update folder that Orvane launchers download from.\n"
                 "Exit codes: 0 ok, 1 problems found or failure, 2 usage."};
    cli.name("orvane-publish");
    // Exactly one subcommand is accepted, which is why the dispatch at the end can take check for
    // granted once the other three are ruled out.
    cli.require_subcommand(1);

    // The options are bound to these variables by reference. build and sign share outDir, signKeys
    // and expires, which cannot clash as only one of them runs.
    std::string gameDir, outDir, selfFile, server, target;
    std::vector<std::string> startup, exclude;
    bool modifyHosts = false;
    int level = 6;
    unsigned threads = 0;
    std::string packer = "auto";
    CLI::App* build =
        cli.add_subcommand("build", "Pack every file of GAME_DIR into OUT_DIR and write OUT_DIR/updates.lst");
    build->add_option("GAME_DIR", gameDir, "The game folder as players should have it")
        ->required()
        ->check(CLI::ExistingDirectory);
    build->add_option("OUT_DIR", outDir, "The update folder to serve (created when missing)")->required();
    build
        ->add_option("--startup", startup,
                     "Files checked at every start (flag c), a glob on the path with / separators, e.g. "
                     "'system/*.exe'; "
                     "case is ignored and a matching folder takes everything in it; repeatable")
        ->allow_extra_args(false);
    build->add_option("--exclude", exclude, "Files left out, a glob as for --startup; repeatable")
        ->allow_extra_args(false);
    build->add_option("--self", selfFile, "The launcher executable, published as the self entry")
        ->check(CLI::ExistingFile);
    // Kept in a variable so that --modify-hosts can require it; giving that flag without --server
    // is a usage error.
    CLI::Option* serverOption = build->add_option(
        "--server", server, "Address the game's login names are pointed at ([misc] Server)");
    build->add_flag("--modify-hosts", modifyHosts, "Let the full check point the login names at --server")
        ->needs(serverOption);
    build->add_option("--level", level, "LZMA2 compression level")
        ->check(CLI::Range(0, 9))
        ->capture_default_str();
    build->add_option("-j,--jobs", threads, "Packing threads (default: one per core)");
    build
        ->add_option("--packer", packer,
                     "auto: the 7zz command for all but small files when it is on the PATH, else the "
                     "built-in packer; 7zz or builtin: that one for every file")
        ->check(CLI::IsMember({"auto", "7zz", "builtin"}))
        ->capture_default_str();

    std::vector<std::string> signKeys, checkKeys;
    std::string expires, keyFile;
    const auto addSigning = [&](CLI::App* command) {
        command
            ->add_option("--sign-key", signKeys,
                         "Private key file (PKCS#8 PEM) to sign the manifest with, - for standard input; "
                         "repeatable, one signature each")
            ->allow_extra_args(false);
        command->add_option("--expires", expires,
                            "The manifest expires this long after now (30d, 12h, 90m); launchers with keys "
                            "then refuse it until it is signed again");
    };
    addSigning(build);

    CLI::App* keygen = cli.add_subcommand("keygen", "Make a new signing key; prints its public half");
    keygen->add_option("KEYFILE", keyFile, "Where the private key goes (never over an existing file)")
        ->required();

    CLI::App* sign = cli.add_subcommand(
        "sign", "Sign OUT_DIR/updates.lst again with a new serial, without packing anything");
    // Unlike for build, the folder must exist already, since there has to be a manifest in it to
    // sign.
    sign->add_option("OUT_DIR", outDir, "The update folder")->required()->check(CLI::ExistingDirectory);
    addSigning(sign);

    CLI::App* check = cli.add_subcommand(
        "check", "Read a manifest as the launcher does and report every problem it would meet");
    check->add_option("TARGET", target, "An update folder, a manifest file, or an http(s) address of either")
        ->required();
    check
        ->add_option("--key", checkKeys,
                     "A public key (base64) the manifest must be signed by, as a launcher built with it; "
                     "repeatable")
        ->allow_extra_args(false);

    try {
        cli.parse(argc, argv);
        // build may go without a key, sign may not. Thrown inside the try, it is reported like any
        // other parse error.
        if (*sign && signKeys.empty())
            throw CLI::ValidationError("--sign-key", "sign needs at least one --sign-key");
    } catch (const CLI::CallForHelp& e) {
        // The help exceptions derive from ParseError, so they must be caught before it; otherwise
        // asking for help would end with ExitUsage.
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        // Called for the message it prints; CLI11's own exit code is dropped in favour of
        // ExitUsage.
        cli.exit(e);
        return ExitUsage;
    }

    // Parsed in a try block of their own, so that a malformed duration or public key counts as a
    // usage error and not as a failed command.
    std::optional<qint64> expiresIn;
    std::vector<PublicKey> trusted;
    try {
        if (!expires.empty())
            expiresIn = ParseDuration(Q(expires));
        trusted = ParsePublicKeys(Q(checkKeys));
    } catch (const orvane::Error& e) {
        Print(stderr, QStringLiteral("orvane-publish: %1").arg(e.message()));
        return ExitUsage;
    }

    try {
        if (*keygen)
            return RunKeygen(Q(keyFile));
        // The keys are a temporary that lives until RunSign has returned, long enough for the
        // pointers taken from them there.
        if (*sign)
            return RunSign(Q(outDir), ReadKeys(Q(signKeys), Q(outDir)), expiresIn);
        if (*build) {
            BuildOptions options;
            options.gameDir = Q(gameDir);
            options.outDir = Q(outDir);
            options.startupGlobs = Q(startup);
            options.excludeGlobs = Q(exclude);
            options.selfFile = Q(selfFile);
            options.server = Q(server);
            options.modifyHosts = modifyHosts;
            options.level = level;
            options.threads = threads;
            options.packer = packer == "7zz"       ? Packer::SevenZip
                             : packer == "builtin" ? Packer::Builtin
                                                   : Packer::Auto;
            options.stop = &StopRequested;
            // every key is read before anything is packed
            const std::vector<SigningKey> keys = ReadKeys(Q(signKeys), Q(outDir));
            // These point into `keys`, which therefore has to stay in scope, unchanged, until
            // RunBuild returns.
            options.signingKeys = Pointers(keys);
            options.expiresIn = expiresIn;
            // Installed only for build and only after the keys are read: Ctrl-C while a key is
            // awaited on standard input still ends the program at once, as it does in the other
            // commands.
            CatchStopSignals();
            return RunBuild(options);
        }
        return RunCheck(Q(target), trusted);
    } catch (const orvane::Error& e) {
        // stdout may be buffered while stderr is not; flushing first keeps the error after the
        // lines printed before it when both go to one place.
        std::fflush(stdout);
        Print(stderr, QStringLiteral("orvane-publish: %1").arg(e.message()));
        // StoppedError derives from Error, so a build that ends with it exits with this code as
        // well.
        return ExitProblems;
    }
}
