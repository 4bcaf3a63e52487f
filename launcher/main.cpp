#include "game/options_dialog.h"
#include "launcher/error_box.h"
#include "launcher/main_window.h"
#include "launcher/settings.h"
#include "launcher/single_instance.h"
#include "update/download.h"
#include "util/errors.h"
#include "util/run_log.h"
#include "util/state_folder.h"
#include "util/utf8_locale.h"
#include "util/version.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>

#include <clocale>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace {

// how long a later start waits for the running launcher, once to connect and once for its answer
constexpr int kRaiseTimeoutMs = 2000;

void Warn(const QString& message) {
    std::fprintf(stderr, "orvane: %s\n", qUtf8Printable(message));
}

// The passwords of the proxies that the download library takes from the environment.
QStringList ProxySettingsFromEnvironment() {
    QStringList settings;
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        settings += qEnvironmentVariable(name);
    return settings;
}

void RaiseWindow(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

int main(int argc, char** argv) {
    // the launcher reads no command line: the toolkit gets the program's name only
    int appArgc = argc > 0 ? 1 : 0;
    QApplication app(appArgc, argv);
    // after the toolkit has taken the environment's locale, before any library reads a name: item
    // names outside ASCII need UTF-8 characters
    orvane::SetLocaleWithUtf8Characters();
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));

    orvane::LauncherPaths paths = orvane::LauncherPaths::FromEnvironment();
    const QString gameDir = QFileInfo(paths.exePath).absolutePath();
    // an installed copy, or a folder it cannot write to: said at once, instead of failing on the first file
    if (const QString problem = orvane::GameFolderProblem(gameDir); !problem.isEmpty()) {
        Warn(problem);
        orvane::ShowErrorBox(nullptr, problem);
        return 1;
    }
    const QString key = orvane::GameFolderKey(gameDir);
    const orvane::InstanceNames names = orvane::InstanceNamesFor(paths.stateDir, paths.runtimeDir, key);

    // One launcher per game folder. Without a state folder there is no lock to go by: this start runs.
    std::optional<orvane::InstanceLock> lock;
    try {
        orvane::MakeStateFolder(paths.stateDir);
        lock.emplace(names.lockPath);
    } catch (const orvane::Error& error) {
        Warn(error.message());
    }
    if (lock && !lock->held()) {
        // a launcher that does not answer (hung, or still starting) is not joined by a second one
        orvane::AskToRaise(names.serverName, kRaiseTimeoutMs);
        return 0;
    }

    // opened only under the lock: a later start must not move the running launcher's log aside
    std::optional<orvane::RunLog> log;
    try {
        log.emplace(paths.stateDir, key);
    } catch (const orvane::Error& error) {
        Warn(error.message());
        log.emplace();
    }
    for (const QString& password : orvane::ProxyPasswords(ProxySettingsFromEnvironment()))
        log->addSecret(password);
    paths.log = &*log;

    // listening before the start is logged: from that line on, a later start reaches this one
    std::optional<orvane::RaiseRequests> raiseRequests;
    QString listenError;
    if (lock) {
        try {
            raiseRequests.emplace(names.serverName);
        } catch (const orvane::Error& error) {
            listenError = error.message();
        }
    }
    log->write(QStringLiteral("start: Orvane %1, game folder %2, process %3")
                   .arg(orvane::OrvaneVersion(), gameDir, QString::number(::getpid())));
    if (!listenError.isEmpty())
        log->write(QStringLiteral("single instance: a later start cannot raise this window: ") + listenError);

    orvane::NetworkLibrary network;
    orvane::MainWindow mainWindow(paths);
    orvane::OptionsDialog optionsDialog;
    // a broken option file is reported, and the dialog is there all the same
    if (const auto error = optionsDialog.creationError())
        orvane::ShowErrorBox(nullptr, *error);
    mainWindow.setOptionsDialog(&optionsDialog);
    QObject::connect(&mainWindow, &orvane::MainWindow::closed, &app, &QCoreApplication::quit);
    if (raiseRequests) {
        QObject::connect(&*raiseRequests, &orvane::RaiseRequests::raiseRequested, &mainWindow, [&] {
            log->write(QStringLiteral("single instance: a later start raised the window"));
            RaiseWindow(mainWindow);
        });
    }

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        mainWindow.move(area.x() + (area.width() - mainWindow.width()) / 2,
                        area.y() + (area.height() - mainWindow.height()) / 2);
    }
    mainWindow.show();
    mainWindow.activateWindow();
    const int status = QApplication::exec();
    log->write(QStringLiteral("close: status %1").arg(status));
    return status;
}
