#include "game/options_dialog.h"
#include "launcher/error_box.h"
#include "launcher/main_window.h"
#include "update/download.h"
#include "util/utf8_locale.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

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

    orvane::NetworkLibrary network;
    orvane::MainWindow mainWindow;
    orvane::OptionsDialog optionsDialog;
    // a broken option file is reported, and the dialog is there all the same
    if (const auto error = optionsDialog.creationError())
        orvane::ShowErrorBox(nullptr, *error);
    mainWindow.setOptionsDialog(&optionsDialog);
    QObject::connect(&mainWindow, &orvane::MainWindow::closed, &app, &QCoreApplication::quit);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        mainWindow.move(area.x() + (area.width() - mainWindow.width()) / 2,
                        area.y() + (area.height() - mainWindow.height()) / 2);
    }
    mainWindow.show();
    mainWindow.activateWindow();
    return QApplication::exec();
}
