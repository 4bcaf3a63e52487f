#pragma once

#include "launcher/settings.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QStringList>

namespace orvane::test {

// A game folder holding the launcher and a home folder with a desktop, both temporary.
struct LauncherFolders {
    LauncherFolders() {
        QDir().mkpath(home.file(QStringLiteral("Desktop")));
        paths.exePath = game.file(QStringLiteral("orvane"));
        paths.home = home.path().chopped(1);
        paths.configHome = home.file(QStringLiteral(".config"));
        paths.dataHome = home.file(QStringLiteral(".local/share"));
    }
    // Everything on the desktop, hidden files too: a left-over temporary file counts.
    QStringList desktop() const {
        return QDir(home.file(QStringLiteral("Desktop"))).entryList(QDir::Files | QDir::Hidden);
    }

    TempDir game;
    TempDir home;
    LauncherPaths paths;
};

} // namespace orvane::test
