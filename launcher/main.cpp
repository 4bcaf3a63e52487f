#include "branding/branding_check.h"
#include "game/options_dialog.h"
#include "launcher/error_box.h"
#include "launcher/main_window.h"
#include "launcher/settings.h"
#include "launcher/single_instance.h"
#include "launcher/termination_signals.h"
#ifdef Q_OS_WIN
#include "launcher/text_news_panel.h"
#else
#include "launcher/web_news_browser.h"
#endif
#include "launcher/window_placement.h"
#include "update/net/download.h"
#include "util/errors.h"
#include "util/run_log.h"
#include "util/state_folder.h"
#include "util/translations.h"
#include "util/utf8_locale.h"
#include "util/version.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QScreen>

#include <clocale>
#include <cstdio>
#include <exception>
#include <optional>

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

// The main window's size at 1x.
constexpr QSize kWindowSize(800, 599);

QScreen* ScreenUnderPointer() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The toolkit's scale that lets the whole window fit on the screen under the pointer, when the one it
// chose (QT_SCALE_FACTOR, the screen's own) does not: the factor to multiply QT_SCALE_FACTOR by.
std::optional<qreal> ScaleToFit() {
    const QScreen* screen = ScreenUnderPointer();
    if (!screen)
        return std::nullopt;
    const qreal ratio = screen->devicePixelRatio();
    const QSize pixels = (QSizeF(screen->availableGeometry().size()) * ratio).toSize();
    if (const auto lowered = orvane::LoweredRatio(kWindowSize, pixels, ratio))
        return *lowered / ratio;
    return std::nullopt;
}

void RaiseWindow(QWidget& window) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
}

// The socket that raises the running launcher is used only in a folder no other user can open: one who
// made it first would learn of every start, or keep the window from being raised.
bool SocketFolderIsPrivate(const QString& runtimeDir) {
    try {
        orvane::RequirePrivateFolder(runtimeDir);
        return true;
    } catch (const orvane::Error& error) {
        Warn(error.message());
        return false;
    }
}

// Makes the application. The toolkit takes its scale when the application is made: a window too large
// for the screen at that scale is shown at a lower one by making the application again.
void MakeApplication(std::optional<QApplication>& app, int& argc, char** argv) {
    app.emplace(argc, argv);
    const auto factor = ScaleToFit();
    if (!factor)
        return;
    const QByteArray before = qgetenv("QT_SCALE_FACTOR");
    const double scale = before.isEmpty() ? 1.0 : before.toDouble();
    app.reset();
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale * *factor));
    app.emplace(argc, argv);
    // programs the launcher starts choose their own scale
    if (before.isEmpty())
        qunsetenv("QT_SCALE_FACTOR");
    else
        qputenv("QT_SCALE_FACTOR", before);
}

// The run log of this game folder, opened only under the lock: a later start must not move the running
// launcher's log aside. One that cannot be opened records nothing; the launcher runs all the same.
void OpenRunLog(std::optional<orvane::RunLog>& log, const orvane::LauncherPaths& paths, const QString& key) {
    try {
        log.emplace(paths.stateDir, key);
    } catch (const orvane::Error& error) {
        Warn(error.message());
        log.emplace();
    }
    for (const QString& password : orvane::ProxyPasswords(ProxySettingsFromEnvironment()))
        log->addSecret(password);
}

// The operator's pictures from the branding folder beside the launcher when they all fit, else the
// built-in ones; the log says which, and why.
orvane::Look ChooseLook(const QString& gameDir, orvane::RunLog& log) {
    try {
        orvane::BrandingReport report =
            orvane::CheckBrandingFolder(gameDir + u'/' + QString::fromLatin1(orvane::BrandingFolderName));
        if (const QString line = orvane::BrandingLogLine(report); !line.isEmpty())
            log.write(line);
        return orvane::Look(std::move(report.branding));
    } catch (const std::exception& error) {
        // no thread to read with, no memory to decode in: the launcher runs with its own look
        log.write(QStringLiteral("branding: the built-in look is used: ") +
                  QString::fromLocal8Bit(error.what()));
        return orvane::Look();
    }
}

// The window and the options dialog, placed and connected, until the window closes.
int RunWindows(const orvane::LauncherPaths& paths, orvane::RunLog& log, orvane::RaiseRequests* raiseRequests,
               orvane::TerminationSignals* termination) {
    orvane::NetworkLibrary network;
    const QString gameDir = QFileInfo(paths.exePath).absolutePath();
    const orvane::Look look = ChooseLook(gameDir, log);
    if (look.branding().picture(QStringLiteral("icon.png")))
        QApplication::setWindowIcon(look.icon());
    orvane::MainWindow mainWindow(paths, look);
#ifdef Q_OS_WIN
    // no browser engine in the Windows build: simple HTML and pictures, fetched by the launcher
    mainWindow.setNewsBrowserMaker(orvane::MakeTextNewsBrowser);
#else
    mainWindow.setNewsBrowserMaker(orvane::MakeWebNewsBrowser);
#endif
    const QString title = orvane::LoadSettings(gameDir + u'/').windowTitle;
    if (!title.isEmpty())
        mainWindow.setWindowTitle(title);
    orvane::OptionsDialog optionsDialog(look);
    // a broken option file is reported, and the dialog is there all the same
    if (const auto error = optionsDialog.creationError())
        orvane::ShowErrorBox(nullptr, *error);
    mainWindow.setOptionsDialog(&optionsDialog);
    QObject::connect(&mainWindow, &orvane::MainWindow::closed, qApp, &QCoreApplication::quit);
    if (raiseRequests != nullptr) {
        QObject::connect(raiseRequests, &orvane::RaiseRequests::raiseRequested, &mainWindow, [&] {
            log.write(QStringLiteral("single instance: a later start raised the window"));
            RaiseWindow(mainWindow);
        });
    }
    if (const QScreen* screen = ScreenUnderPointer())
        mainWindow.move(orvane::PlaceWindow(mainWindow.size(), screen->availableGeometry()));
    // asked to end by the system or the session: closed as by the exit button, the close logged
    if (termination != nullptr) {
        QObject::connect(termination, &orvane::TerminationSignals::received, &mainWindow, [&](int number) {
            log.write(QStringLiteral("close: %1 received").arg(orvane::SignalName(number)));
            mainWindow.close();
        });
    }
    mainWindow.show();
    mainWindow.activateWindow();
    const int status = QApplication::exec();
    log.write(QStringLiteral("close: status %1").arg(status));
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // the launcher reads no command line: the toolkit gets the program's name only
    int appArgc = argc > 0 ? 1 : 0;
    std::optional<QApplication> app;
    MakeApplication(app, appArgc, argv);
    // after the toolkit has taken the environment's locale, before any library reads a name: item
    // names outside ASCII need UTF-8 characters
    orvane::SetLocaleWithUtf8Characters();
    orvane::InstallTranslations(*app, QStringLiteral("orvane"));
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));
    // from here on a termination request waits in a pipe until the window can close as by its exit
    // button
    std::optional<orvane::TerminationSignals> termination;
    try {
        termination.emplace();
    } catch (const orvane::Error& error) {
        Warn(error.message());
    }

    orvane::LauncherPaths paths = orvane::LauncherPaths::FromEnvironment();
#ifdef ORVANE_DEMO_BUILD
    // the demo's own build also trusts the key the demo made when it published
    if (const QString demoKey = qEnvironmentVariable("ORVANE_DEMO_UPDATE_KEY"); !demoKey.isEmpty())
        paths.updateKeys.append(demoKey);
#endif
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
    const bool privateSocket = SocketFolderIsPrivate(paths.runtimeDir);
    if (lock && !lock->held()) {
        // a launcher that does not answer (hung, or still starting) is not joined by a second one
        if (privateSocket)
            orvane::AskToRaise(names.serverName, kRaiseTimeoutMs);
        return 0;
    }
    std::optional<orvane::RunLog> log;
    OpenRunLog(log, paths, key);
    paths.log = &*log;

    // listening before the start is logged: from that line on, a later start reaches this one
    std::optional<orvane::RaiseRequests> raiseRequests;
    QString listenError;
    if (lock && privateSocket) {
        try {
            raiseRequests.emplace(names.serverName);
        } catch (const orvane::Error& error) {
            listenError = error.message();
        }
    }
    log->write(
        QStringLiteral("start: Orvane %1, game folder %2, process %3")
            .arg(orvane::OrvaneVersion(), gameDir, QString::number(QCoreApplication::applicationPid())));
    if (!listenError.isEmpty())
        log->write(QStringLiteral("single instance: a later start cannot raise this window: ") + listenError);
    return RunWindows(paths, *log, raiseRequests ? &*raiseRequests : nullptr,
                      termination ? &*termination : nullptr);
}
