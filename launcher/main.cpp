#include "errorbox.h"
#include "frm2.h"
#include "unitmain.h"

#include <QApplication>
#include <QIcon>
#include <QScreen>

#include <clocale>

int main(int argc, char** argv) {
    // archive item names outside ASCII need the user's locale
    if (std::setlocale(LC_ALL, "") == nullptr)
        std::setlocale(LC_ALL, "C.UTF-8");
    // the launcher reads no command line: the toolkit gets the program's name only
    int appArgc = argc > 0 ? 1 : 0;
    QApplication app(appArgc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvane"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvane"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/icon.png")));

    orvane::TFMain FMain;
    orvane::TForm1 Form1;
    // a broken option file is reported, and the dialog is there all the same
    if (const auto error = Form1.CreationError())
        orvane::ShowErrorBox(nullptr, *error);
    FMain.SetOptionsDialog(&Form1);
    QObject::connect(&FMain, &orvane::TFMain::Closed, &app, &QCoreApplication::quit);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        FMain.move(area.x() + (area.width() - FMain.width()) / 2,
                   area.y() + (area.height() - FMain.height()) / 2);
    }
    FMain.show();
    FMain.activateWindow();
    return QApplication::exec();
}
