// orvane-publish: builds and checks the update folder that launchers download from.
#include "tools/publish/build/build_options.h"
#include "tools/publish/build/builder.h"
#include "tools/publish/cli/commands.h"
#include "tools/publish/push/push.h"
#include "tools/publish/sign/signing.h"
#include "update/manifest/manifest.h"
#include "update/net/download.h"
#include "util/errors.h"
#include "util/translations.h"
#include "util/utf8_locale.h"
#include "util/version.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using namespace orvane::publish;

// Raised by the first Ctrl-C or SIGTERM: a build stops its packers and removes their partial archives,
// a check its transfer and its temporary folder; a second signal ends the program at once.
std::atomic<bool> StopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnStopSignal(int) {
    StopRequested.store(true);
}

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

QString Q(const std::string& text) {
    return QString::fromLocal8Bit(text.c_str());
}

QStringList Q(const std::vector<std::string>& texts) {
    QStringList list;
    for (const std::string& t : texts)
        list.append(Q(t));
    return list;
}

// Letters to insert, delete or change to turn one word into the other.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first word that is no option, when it names no subcommand: the message naming the nearest one.
std::optional<QString> UnknownSubcommand(int argc, char** argv, const std::vector<std::string>& known) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.starts_with('-'))
            continue;
        if (std::find(known.begin(), known.end(), word) != known.end())
            return std::nullopt;
        const auto nearest = std::min_element(known.begin(), known.end(), [&](const auto& a, const auto& b) {
            return EditDistance(word, a) < EditDistance(word, b);
        });
        return QCoreApplication::translate(
                   "Usage",
                   "unknown command '%1'; did you mean '%2'? (orvane-publish --help lists the commands)")
            .arg(Q(word), Q(*nearest));
    }
    return std::nullopt;
}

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
    if (files.count(QStringLiteral("-")) > 1)
        throw Error(QCoreApplication::translate("Sign", "Standard input can give one key only"));
    std::vector<SigningKey> keys;
    for (const QString& file : files)
        keys.push_back(ReadKey(file, outDir));
    return keys;
}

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
        throw Error(QCoreApplication::translate("Sign", "Cannot read %1: %2").arg(path, file.errorString()));
    Manifest manifest = Manifest::parse(file.readAll());
    file.close();
    for (const FileEntry& entry : manifest.files) {
        if (!entry.usable() || !entry.hashes)
            throw Error(
                QCoreApplication::translate("Sign", "%1 cannot be signed as it is (%2): run build again")
                    .arg(entry.key(),
                         entry.usable() ? QCoreApplication::translate("Sign", "no SHA-256") : entry.problem));
    }
    if (manifest.self && (!manifest.self->usable() || !manifest.self->hashes))
        throw Error(QCoreApplication::translate("Sign", "IAM cannot be signed as it is: run build again"));
    const std::optional<qint64> previous = manifest.release.serial;
    SignManifest(manifest, Pointers(keys), previous, expiresIn, QDateTime::currentDateTimeUtc());
    WriteManifestFile(path, manifest.text());
    Print(stdout, QCoreApplication::translate("Sign", "signed %1: serial %2%3, %4 signatures")
                      .arg(path)
                      .arg(*manifest.release.serial)
                      .arg(manifest.release.expires ? QCoreApplication::translate("Sign", ", expires ") +
                                                          ManifestTimeText(*manifest.release.expires)
                                                    : QString())
                      .arg(manifest.signatures.size()));
    return ExitOk;
}

// A text of the command-line help in the user's language, for CLI11.
std::string Help(const char* english) {
    return QCoreApplication::translate("Usage", english).toStdString();
}

// CLI11's help as it is, but its left column measured in characters rather than bytes, so that a
// translated label ("REQUIRED") outside ASCII keeps the descriptions in line.
class HelpFormatter final : public CLI::Formatter {
public:
    std::string make_option(const CLI::Option* option, bool positional) const override {
        const qsizetype width = qsizetype(get_column_width());
        const QString name =
            QStringLiteral("  ") +
            QString::fromStdString(make_option_name(option, positional) + make_option_opts(option));
        QString text = name.leftJustified(width);
        if (const QString description = QString::fromStdString(make_option_desc(option));
            !description.isEmpty()) {
            const QString indent(width, u' ');
            if (name.size() >= width)
                text += u'\n' + indent;
            text += QString(description).replace(u'\n', u'\n' + indent);
        }
        return (text + u'\n').toStdString();
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const orvane::NetworkLibrary network; // for check against an address
    // after Qt has taken the environment's locale, before any library reads a name: item names outside
    // ASCII need UTF-8 characters, also where the environment says LC_ALL=C
    SetLocaleWithUtf8Characters();
    // the user's language; the manifest's and the downloads' texts come from the launcher's translation
    InstallTranslations(app, {QStringLiteral("publish"), QStringLiteral("orvane")});

    CLI::App cli{Help(QT_TRANSLATE_NOOP(
        "Usage", "Builds, checks and pushes the update folder that Orvane launchers download from.\n"
                 "Exit codes: 0 ok, 1 problems found or failure, 2 usage."))};
    cli.name("orvane-publish");
    cli.require_subcommand(1);
    // the help's own words, in a formatter the subcommands share; the options' group and the help flag
    // are given to each subcommand as it is made (its help flag again below)
    const auto formatter = std::make_shared<HelpFormatter>();
    cli.formatter(formatter);
    formatter->label("Usage", Help(QT_TRANSLATE_NOOP("Usage", "Usage")));
    formatter->label("OPTIONS", Help(QT_TRANSLATE_NOOP("Usage", "OPTIONS")));
    formatter->label("SUBCOMMAND", Help(QT_TRANSLATE_NOOP("Usage", "SUBCOMMAND")));
    formatter->label("Positionals", Help(QT_TRANSLATE_NOOP("Usage", "Positionals")));
    formatter->label("REQUIRED", Help(QT_TRANSLATE_NOOP("Usage", "REQUIRED")));
    formatter->label("Needs", Help(QT_TRANSLATE_NOOP("Usage", "Needs")));
    cli.option_defaults()->group(Help(QT_TRANSLATE_NOOP("Usage", "Options")));
    cli.set_help_flag("-h,--help", Help(QT_TRANSLATE_NOOP("Usage", "Print this help message and exit")));
    cli.set_version_flag("--version", "orvane-publish " + OrvaneVersion().toStdString(),
                         Help(QT_TRANSLATE_NOOP("Usage", "Display program version information and exit")));

    std::string gameDir, outDir, selfFile, server, target;
    std::vector<std::string> startup, exclude;
    bool modifyHosts = false, strict = false, dryRun = false, quiet = false;
    int level = 6, patchHistory = 3, patchLevel = 19;
    unsigned threads = 0;
    std::string packer = "auto", progress = "auto", sizeField = "archive";
    const auto addConsoleOptions = [&](CLI::App* command) {
        command->add_flag("-q,--quiet", quiet, Help(QT_TRANSLATE_NOOP("Usage", "Print errors only")));
        command
            ->add_option(
                "--progress", progress,
                Help(QT_TRANSLATE_NOOP(
                    "Usage", "auto: a bar on a terminal, lines otherwise; bar, lines or none as named")))
            ->check(CLI::IsMember({"auto", "bar", "lines", "none"}))
            ->capture_default_str();
    };

    CLI::App* build = cli.add_subcommand(
        "build", Help(QT_TRANSLATE_NOOP(
                     "Usage", "Pack every file of GAME_DIR into OUT_DIR and write OUT_DIR/updates.lst")));
    build
        ->add_option("GAME_DIR", gameDir,
                     Help(QT_TRANSLATE_NOOP("Usage", "The game folder as players should have it")))
        ->required();
    build
        ->add_option("OUT_DIR", outDir,
                     Help(QT_TRANSLATE_NOOP(
                         "Usage", "The update folder to serve (created when missing), outside GAME_DIR")))
        ->required();
    build
        ->add_option(
            "--startup", startup,
            Help(QT_TRANSLATE_NOOP(
                "Usage",
                "Files checked at every start (flag c), a glob on the path with / separators, e.g. "
                "'system/*.exe'; * stays within a folder name, ** spans folders, case is ignored and a "
                "matching folder takes everything in it; repeatable")))
        ->allow_extra_args(false);
    build
        ->add_option("--exclude", exclude,
                     Help(QT_TRANSLATE_NOOP(
                         "Usage", "Files left out, a glob as for --startup (e.g. '**/*.bak'); repeatable")))
        ->allow_extra_args(false);
    build->add_flag(
        "--strict", strict,
        Help(QT_TRANSLATE_NOOP("Usage", "A --startup or --exclude glob that matches no file is an error")));
    build->add_flag(
        "-n,--dry-run", dryRun,
        Help(QT_TRANSLATE_NOOP("Usage", "Print each file with its list and the totals; write nothing")));
    build->add_option(
        "--self", selfFile,
        Help(QT_TRANSLATE_NOOP("Usage", "The launcher executable, published as the self entry")));
    CLI::Option* serverOption = build->add_option(
        "--server", server,
        Help(QT_TRANSLATE_NOOP("Usage", "Address the game's login names are pointed at ([misc] Server)")));
    build
        ->add_flag("--modify-hosts", modifyHosts,
                   Help(QT_TRANSLATE_NOOP("Usage", "Let the full check point the login names at --server")))
        ->needs(serverOption);
    build->add_option("--level", level, Help(QT_TRANSLATE_NOOP("Usage", "LZMA2 compression level")))
        ->check(CLI::Range(0, 9))
        ->capture_default_str();
    build->add_option("-j,--jobs", threads,
                      Help(QT_TRANSLATE_NOOP("Usage", "Packing threads (default: one per core)")));
    build
        ->add_option(
            "--packer", packer,
            Help(QT_TRANSLATE_NOOP(
                "Usage", "auto: the 7zz command for all but small files when it is on the PATH, else the "
                         "built-in packer; 7zz or builtin: that one for every file")))
        ->check(CLI::IsMember({"auto", "7zz", "builtin"}))
        ->capture_default_str();
    build
        ->add_option(
            "--patch-history", patchHistory,
            Help(QT_TRANSLATE_NOOP(
                "Usage",
                "Earlier versions of a changed file that patches are made from (kept in OUT_DIR/history); "
                "0 makes none")))
        ->check(CLI::Range(0, 100))
        ->capture_default_str();
    build
        ->add_option("--patch-level", patchLevel,
                     Help(QT_TRANSLATE_NOOP("Usage", "zstd level of the patches")))
        ->check(CLI::Range(1, 22))
        ->capture_default_str();
    build
        ->add_option(
            "--size-field", sizeField,
            Help(QT_TRANSLATE_NOOP(
                "Usage", "What the size field of [files] and [self] holds: archive, the archive's byte "
                         "count (the format's meaning); file, the file's size, which Orvane launchers 1.0 "
                         "require")))
        ->check(CLI::IsMember({"archive", "file"}))
        ->capture_default_str();
    addConsoleOptions(build);

    std::vector<std::string> signKeys, checkKeys;
    std::string expires, keyFile;
    const auto addSigning = [&](CLI::App* command) {
        command
            ->add_option(
                "--sign-key", signKeys,
                Help(QT_TRANSLATE_NOOP(
                    "Usage", "Private key file (PKCS#8 PEM) to sign the manifest with, - for standard input; "
                             "repeatable, one signature each")))
            ->allow_extra_args(false);
        command->add_option(
            "--expires", expires,
            Help(QT_TRANSLATE_NOOP(
                "Usage", "The manifest expires this long after now (30d, 12h, 90m); launchers with keys "
                         "then refuse it until it is signed again")));
    };
    addSigning(build);

    CLI::App* keygen = cli.add_subcommand(
        "keygen", Help(QT_TRANSLATE_NOOP("Usage", "Make a new signing key; prints its public half")));
    keygen
        ->add_option(
            "KEYFILE", keyFile,
            Help(QT_TRANSLATE_NOOP("Usage", "Where the private key goes (never over an existing file)")))
        ->required();

    CLI::App* sign = cli.add_subcommand(
        "sign", Help(QT_TRANSLATE_NOOP(
                    "Usage", "Sign OUT_DIR/updates.lst again with a new serial, without packing anything")));
    sign->add_option("OUT_DIR", outDir, Help(QT_TRANSLATE_NOOP("Usage", "The update folder")))
        ->required()
        ->check(CLI::ExistingDirectory);
    addSigning(sign);

    CLI::App* check = cli.add_subcommand(
        "check",
        Help(QT_TRANSLATE_NOOP(
            "Usage", "Read a manifest as the launcher does and report every problem it would meet")));
    check
        ->add_option("TARGET", target,
                     Help(QT_TRANSLATE_NOOP(
                         "Usage", "An update folder, a manifest file, or an http(s) address of either")))
        ->required();
    check
        ->add_option(
            "--key", checkKeys,
            Help(QT_TRANSLATE_NOOP(
                "Usage", "A public key (base64) the manifest must be signed by, as a launcher built with it; "
                         "repeatable")))
        ->allow_extra_args(false);
    addConsoleOptions(check);

    std::string destination, endpoint, region = "us-east-1";
    int keepOld = 7;
    unsigned uploads = 4;
    CLI::App* push = cli.add_subcommand(
        "push",
        Help(QT_TRANSLATE_NOOP(
            "Usage", "Send OUT_DIR to S3-compatible storage: changed archives first, updates.lst last")));
    push->add_option("OUT_DIR", outDir, Help(QT_TRANSLATE_NOOP("Usage", "A built update folder")))
        ->required();
    push->add_option("DESTINATION", destination, "s3://BUCKET/PREFIX")->required();
    push->add_option("--endpoint", endpoint,
                     Help(QT_TRANSLATE_NOOP("Usage", "The storage's address, e.g. https://s3.example.net")))
        ->required();
    push->add_option("--region", region, Help(QT_TRANSLATE_NOOP("Usage", "The storage's region")))
        ->capture_default_str();
    push->add_option(
            "--keep-old", keepOld,
            Help(QT_TRANSLATE_NOOP(
                "Usage", "Days an archive no manifest names any more stays, for players still fetching it")))
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
    push->add_option("-j,--jobs", uploads, Help(QT_TRANSLATE_NOOP("Usage", "Uploads at the same time")))
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    addConsoleOptions(push);
    push->footer(Help(QT_TRANSLATE_NOOP("Usage", "The storage's key comes from AWS_ACCESS_KEY_ID and "
                                                 "AWS_SECRET_ACCESS_KEY, never the command line.")));

    // a subcommand's help flag is made before it takes the option group
    for (CLI::App* command : {build, keygen, sign, check, push}) {
        command->group(Help(QT_TRANSLATE_NOOP("Usage", "Subcommands")));
        command->get_help_ptr()->group(Help(QT_TRANSLATE_NOOP("Usage", "Options")));
    }

    if (const std::optional<QString> unknown =
            UnknownSubcommand(argc, argv, {"build", "check", "keygen", "push", "sign"})) {
        PrintError(*unknown);
        return ExitUsage;
    }
    try {
        cli.parse(argc, argv);
        if (*sign && signKeys.empty())
            throw CLI::ValidationError(
                "--sign-key", Help(QT_TRANSLATE_NOOP("Usage", "sign needs at least one --sign-key")));
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        cli.exit(e);
        return ExitUsage;
    }

    const ConsoleOptions console{quiet, ChooseProgressStyle(Q(progress), stdout)};
    std::optional<qint64> expiresIn;
    std::vector<PublicKey> trusted;
    try {
        if (!expires.empty())
            expiresIn = ParseDuration(Q(expires));
        trusted = ParsePublicKeys(Q(checkKeys));
    } catch (const orvane::Error& e) {
        PrintError(e.message());
        return ExitUsage;
    }

    try {
        if (*keygen)
            return RunKeygen(Q(keyFile));
        if (*sign)
            return RunSign(Q(outDir), ReadKeys(Q(signKeys), Q(outDir)), expiresIn);
        if (*build) {
            BuildOptions options;
            options.gameDir = Q(gameDir);
            options.outDir = Q(outDir);
            options.startupGlobs = Q(startup);
            options.excludeGlobs = Q(exclude);
            options.strict = strict;
            options.selfFile = Q(selfFile);
            options.server = Q(server);
            options.modifyHosts = modifyHosts;
            options.level = level;
            options.threads = threads;
            options.patchHistory = patchHistory;
            options.patchLevel = patchLevel;
            options.fileSizeField = sizeField == "file";
            options.packer = packer == "7zz"       ? Packer::SevenZip
                             : packer == "builtin" ? Packer::Builtin
                                                   : Packer::Auto;
            options.stop = &StopRequested;
            if (dryRun)
                return RunDryRun(options, console);
            // every key is read before anything is packed
            const std::vector<SigningKey> keys = ReadKeys(Q(signKeys), Q(outDir));
            options.signingKeys = Pointers(keys);
            options.expiresIn = expiresIn;
            CatchStopSignals();
            return RunBuild(options, console);
        }
        CatchStopSignals();
        if (*push) {
            PushOptions options;
            options.outDir = Q(outDir);
            options.destination = Q(destination);
            options.endpoint = Q(endpoint);
            options.region = Q(region);
            options.accessKey = qgetenv("AWS_ACCESS_KEY_ID");
            options.secretKey = qgetenv("AWS_SECRET_ACCESS_KEY");
            options.keepOldDays = keepOld;
            options.jobs = uploads;
            options.stop = &StopRequested;
            return RunPush(options, console);
        }
        return RunCheck(Q(target), console, &StopRequested, trusted);
    } catch (const orvane::Error& e) {
        PrintError(e.message());
        return ExitProblems;
    }
}
