#include "tests/support/pass_support.h"

#include "tests/support/testutil.h"

namespace orvane::test {

void SetUpPassState(SharedState& state, const QString& gameFolder, const QString& updatesUrl) {
    state.ExeDir = gameFolder.chopped(1);
    state.AppDir = gameFolder;
    state.SettingsList = QStringList{QStringLiteral("http://news.invalid/"), updatesUrl};
    state.StartupList = QStringList();
    state.FullCheckList = QStringList();
    state.FirstPass = true;
    state.SelfUpdateState = 1;
}

bool RunLaunchPass(Updater& updater, int timeoutMs) {
    updater.GetUpdates();
    return WaitUntil([&] { return !updater.PassRunning(); }, timeoutMs);
}

bool RunFullCheck(Updater& updater, int timeoutMs) {
    updater.ImgBtn2Click();
    return WaitUntil([&] { return !updater.PassRunning(); }, timeoutMs);
}

void WriteManifest(const QString& path, const QStringList& entries, const QString& extra) {
    QString text = QStringLiteral("[files]\nfcount=%1\n").arg(entries.size());
    for (int i = 0; i < entries.size(); ++i)
        text += QStringLiteral("F%1=%2\n").arg(i + 1).arg(entries[i]);
    WriteFile(path, (text + extra).toUtf8());
}

QStringList ArchiveRequests(const QStringList& requests) {
    QStringList archives;
    for (const QString& path : requests) {
        if (path.endsWith(QStringLiteral(".7z")))
            archives.append(path);
    }
    return archives;
}

} // namespace orvane::test
