// orvane-publish: builds and checks the update folder that launchers download from.
#include "tools/publish/brand/brand_command.h"
#include "tools/publish/build/build_options.h"
#include "tools/publish/cli/arguments.h"
#include "tools/publish/cli/commands.h"
#include "tools/publish/cli/signing_commands.h"
#include "tools/publish/grace/grace.h"
#include "tools/publish/push/push.h"
#include "tools/publish/sign/signing.h"
#include "update/net/download.h"
#include "util/errors.h"
#include "util/translations.h"
#include "util/utf8_locale.h"

#include <QApplication>
#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orvane;
using namespace orvane::publish;

// Raised by the first Ctrl-C or SIGTERM: a build stops its packers and removes their partial archives,
// a check its transfer and its temporary folder; a second signal ends the program at once. Global
// because a signal handler can reach nothing else.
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

// The values of the command line that are checked beyond CLI11's rules; a mistake in them is a usage
// error.
struct CheckedValues {
    ConsoleOptions console;
    std::optional<qint64> expiresIn;
    std::vector<PublicKey> trusted;
    qint64 graceSeconds = DefaultGraceSeconds;
    KeyListChange keyList = {}; // keys
};

// A listed signing key stays valid a year unless the operator says otherwise; it always expires, so
// that a key nobody lists again stops counting.
KeyListChange KeyListChangeOf(const Arguments& a) {
    constexpr qint64 DefaultKeySeconds = qint64(365) * 24 * 3600;
    if (a.expires == "never")
        throw Error(QCoreApplication::translate("Usage", "a listed key needs an expiry (365d, 30d, 12h)"));
    return {ParsePublicKeys(Q(a.addKeys)), Q(a.removeKeys), ParsePublicKeys(Q(a.nextRoots)),
            a.expires.empty() ? DefaultKeySeconds : ParseDuration(Q(a.expires))};
}

// A signed list expires 30 days after it is signed unless the operator says otherwise: one that never
// expires lets anyone on the way serve it for ever in place of a newer release. `never` says so.
std::optional<qint64> ExpiryOf(const Arguments& a) {
    constexpr qint64 DefaultExpirySeconds = qint64(30) * 24 * 3600;
    if (a.expires == "never") {
        if (!a.signKeys.empty() && !a.quiet)
            Print(stderr,
                  QCoreApplication::translate("Usage", "warning: the signed list never expires: a "
                                                       "server or mirror can keep serving it in place "
                                                       "of every later release"));
        return std::nullopt;
    }
    if (!a.expires.empty())
        return ParseDuration(Q(a.expires));
    return a.signKeys.empty() ? std::nullopt : std::optional<qint64>(DefaultExpirySeconds);
}

CheckedValues CheckValues(const Arguments& a) {
    CheckedValues values{{a.quiet, ChooseProgressStyle(Q(a.progress), stdout)}, std::nullopt, {}};
    if (a.command == Subcommand::Keys) {
        values.keyList = KeyListChangeOf(a);
        return values;
    }
    values.expiresIn = ExpiryOf(a);
    values.trusted = ParsePublicKeys(Q(a.checkKeys));
    if (!a.grace.empty())
        values.graceSeconds = ParseDuration(Q(a.grace));
    else if (a.keepOld >= 0)
        values.graceSeconds = qint64(a.keepOld) * 86400;
    return values;
}

// The build's options as given, without its signing keys.
BuildOptions BuildOptionsOf(const Arguments& a) {
    BuildOptions options;
    options.gameDir = Q(a.gameDir);
    options.outDir = Q(a.outDir);
    options.startupGlobs = Q(a.startup);
    options.excludeGlobs = Q(a.exclude);
    options.strict = a.strict;
    options.followLinks = a.followLinks;
    options.checksum = a.checksum;
    options.allowPlayerFiles = a.allowPlayerFiles;
    if (a.maxUpdateBytes >= 0)
        options.maxUpdateBytes = a.maxUpdateBytes;
    options.selfFile = Q(a.selfFile);
    options.server = Q(a.server);
    options.modifyHosts = a.modifyHosts;
    options.level = a.level;
    options.threads = a.threads;
    options.patchHistory = a.patchHistory;
    options.patchLevel = a.patchLevel;
    options.fileSizeField = a.sizeField == "file";
    options.packer = a.packer == "7zz"       ? Packer::SevenZip
                     : a.packer == "builtin" ? Packer::Builtin
                                             : Packer::Auto;
    options.stop = &StopRequested;
    return options;
}

int Build(const Arguments& a, const CheckedValues& values) {
    BuildOptions options = BuildOptionsOf(a);
    if (a.dryRun)
        return RunDryRun(options, values.console);
    // every key is read before anything is packed
    const std::vector<SigningKey> keys = ReadKeys(Q(a.signKeys), Q(a.outDir));
    const QStringList warnings = CheckSigningKeys(Q(a.outDir), keys, values.expiresIn);
    PrintWarnings(warnings, values.console);
    options.signingKeys = Pointers(keys);
    options.expiresIn = values.expiresIn;
    options.graceSeconds = values.graceSeconds;
    CatchStopSignals();
    return RunBuild(options, values.console);
}

int Push(const Arguments& a, const CheckedValues& values) {
    PushOptions options;
    options.outDir = Q(a.outDir);
    options.destination = Q(a.destination);
    options.endpoint = Q(a.endpoint);
    options.region = Q(a.region);
    options.accessKey = qgetenv("AWS_ACCESS_KEY_ID");
    options.secretKey = qgetenv("AWS_SECRET_ACCESS_KEY");
    options.graceSeconds = values.graceSeconds;
    options.jobs = a.uploads;
    options.stop = &StopRequested;
    CatchStopSignals();
    return RunPush(options, values.console);
}

int RunSubcommand(const Arguments& a, const CheckedValues& values) {
    switch (a.command) {
    case Subcommand::Keygen:
        return RunKeygen(Q(a.keyFile), a.signingKey);
    case Subcommand::Keys:
        return RunKeys(Q(a.outDir), ReadKeys(Q(a.rootKeys), Q(a.outDir)), values.keyList, a.quiet);
    case Subcommand::Sign:
        return RunSign(Q(a.outDir), ReadKeys(Q(a.signKeys), Q(a.outDir)), values.expiresIn);
    case Subcommand::Build:
        return Build(a, values);
    case Subcommand::Push:
        return Push(a, values);
    case Subcommand::Prune:
        return RunPrune(Q(a.outDir), values.graceSeconds, values.console);
    case Subcommand::Brand:
        return RunBrand(Q(a.brandDir), Q(a.previewFile), a.quiet);
    case Subcommand::Check:
        break;
    }
    CatchStopSignals();
    return RunCheck(Q(a.target), values.console, &StopRequested, values.trusted, Q(a.origin));
}

int RunCommandLine(int argc, char** argv) {
    const std::variant<Arguments, int> parsed = ParseArguments(argc, argv);
    if (const int* status = std::get_if<int>(&parsed))
        return *status;
    const Arguments& arguments = std::get<Arguments>(parsed);
    CheckedValues values;
    try {
        values = CheckValues(arguments);
    } catch (const orvane::Error& e) {
        PrintError(e.message());
        return ExitUsage;
    }
    try {
        return RunSubcommand(arguments, values);
    } catch (const orvane::Error& e) {
        PrintError(e.message());
        return ExitProblems;
    }
}

// The application: widgets for the command that draws windows (offscreen unless the environment names
// a platform: no display is needed), the core alone for the others.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
    if (!NeedsWidgets(argc, argv))
        return std::make_unique<QCoreApplication>(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // the preview's scale is the command's, not the environment's
    qputenv("QT_SCALE_FACTOR", QByteArray::number(PreviewRatio(argc, argv)));
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace

int main(int argc, char** argv) {
    const std::unique_ptr<QCoreApplication> app = MakeApplication(argc, argv);
    const orvane::NetworkLibrary network; // for check against an address
    // after Qt has taken the environment's locale, before any library reads a name: item names outside
    // ASCII need UTF-8 characters, also where the environment says LC_ALL=C
    SetLocaleWithUtf8Characters();
    // the user's language; the manifest's and the downloads' texts come from the launcher's translation
    InstallTranslations(*app, {QStringLiteral("publish"), QStringLiteral("orvane")});
    try {
        return RunCommandLine(argc, argv);
    } catch (const std::exception& e) {
        // beyond our own errors: memory that ran out, a thread or a process the system would not start
        PrintError(QString::fromLocal8Bit(e.what()));
        return ExitProblems;
    }
}
