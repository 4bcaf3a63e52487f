// One launch pass of the real update session in a process of its own, so that a test can measure
// from outside what the pass took (its peak resident set) while it met a hostile archive, or kill it
// at any moment.
//   orvane_pass [options] <game folder> <updates url> [<update key, base64> <state folder> [<log folder>]]
// Options: --agent <User-Agent> (else "orvane-test"), --mirror <address> (any number, in order),
// --state <state folder> (for a list without a key).
// Prints "failed <file>: <reason>" for every entry that failed, "error: <text>" for a pass that ended
// before its files, and "ok" for a pass that ended with neither. Exit status 0 when the pass ended, 2 on
// wrong arguments.
#include "update/crypto/ed25519.h"
#include "update/net/download.h"
#include "update/pass/update_session.h"
#include "util/run_log.h"
#include "util/utf8_locale.h"

#include <QCoreApplication>

#include <cstdio>
#include <optional>

namespace {

constexpr const char* Usage =
    "usage: orvane_pass [--agent <name>] [--mirror <address>]... [--state <folder>] "
    "<game folder> <updates url> [<update key> <state folder> [<log folder>]]\n";

// Takes the options out of `arguments` into `config`; false on one without its value.
bool TakeOptions(QStringList& arguments, orvane::SessionConfig& config) {
    while (!arguments.isEmpty() && arguments.front().startsWith(QStringLiteral("--"))) {
        const QString option = arguments.takeFirst();
        if (arguments.isEmpty())
            return false;
        const QString value = arguments.takeFirst();
        if (option == QStringLiteral("--agent"))
            config.userAgent = value;
        else if (option == QStringLiteral("--mirror"))
            config.mirrors << value;
        else if (option == QStringLiteral("--state"))
            config.stateDir = value;
        else
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // item names are read as the launcher reads them
    orvane::SetLocaleWithUtf8Characters();
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    orvane::SessionConfig config;
    config.userAgent = QStringLiteral("orvane-test");
    if (!TakeOptions(arguments, config) ||
        (arguments.size() != 2 && arguments.size() != 4 && arguments.size() != 5)) {
        std::fputs(Usage, stderr);
        return 2;
    }
    config.gameDir = arguments[0];
    config.updatesUrl = arguments[1];
    config.launcherName = QStringLiteral("orvane");
    config.hostsFile = arguments[0] + QStringLiteral("etc/hosts");
    config.transfers.retry.firstDelayMs = 10;
    if (arguments.size() >= 4) {
        const std::optional<orvane::PublicKey> key = orvane::PublicKey::fromBase64(arguments[2].toLatin1());
        if (!key) {
            std::fprintf(stderr, "not an update key: %s\n", qPrintable(arguments[2]));
            return 2;
        }
        config.updateKeys = {*key};
        config.stateDir = arguments[3];
    }
    // the run log, "<log folder>/pass.log", when asked for
    std::optional<orvane::RunLog> log;
    if (arguments.size() == 5) {
        log.emplace(arguments[4], QStringLiteral("pass"));
        config.log = &*log;
    }
    const orvane::NetworkLibrary network;
    orvane::UpdateSession session(config);
    QObject::connect(
        &session, &orvane::UpdateSession::passFinished, &app, [&app](const orvane::PassResult& result) {
            if (!result.error.isEmpty())
                std::printf("error: %s\n", qPrintable(result.error));
            for (const orvane::FailedEntry& failure : result.failures)
                std::printf("failed %s: %s\n", qPrintable(failure.name), qPrintable(failure.reason));
            if (result.error.isEmpty() && result.failures.isEmpty())
                std::printf("ok\n");
            std::fflush(stdout);
            app.quit();
        });
    session.startLaunchPass();
    return app.exec();
}
