/*
 * Replaces the launcher with the one the manifest's self entry names. CheckSelfUpdate compares the
 * installed file's checksum with the listed one; when they differ it downloads and unpacks the
 * archive, checks the delivered .New file and leaves the swap to a batch script, which can end the
 * running launcher before deleting and renaming. WriteUpdateBat writes that script from the lines
 * of UpdateBatText. ButtonsBack restores the window's buttons on each way out except a stop after
 * the download.
 */
#include "update/selfupdate.h"

#include "update/crc.h"
#include "util/errors.h"
#include "util/ini.h"
#include "update/manifest.h"
#include "util/runfile.h"
#include "util/text.h"
#include "update/unpack.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace orvane {

namespace {

// The folder as the script names it: no trailing "/", except the root keeps its own.
QString FolderWithoutSlash(QString dir) {
    // Keeps at least one character: "/opt/app//" gives "/opt/app", while "/" stays "/".
    while (dir.size() > 1 && dir.endsWith(u'/'))
        dir.chop(1);
    return dir;
}

// A line break would add commands to the script, a double quote would end its quoted paths early.
bool BreaksScript(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'"')
            return true;
    }
    return false;
}

// However the check ends, the buttons come back; not once the window is closing.
class ButtonsBack final {
public:
    explicit ButtonsBack(ControlSurface& surface) : surface_(surface) {}
    // Runs during an exception too, so a failed download or unpack also gives the buttons back.
    ~ButtonsBack() {
        if (!armed_)
            return;
        surface_.SetPlayVisible(true);
        surface_.SetFullCheckEnabled(true);
        surface_.Repaint();
    }
    Q_DISABLE_COPY_MOVE(ButtonsBack)
    void Disarm() { armed_ = false; }

private:
    ControlSurface& surface_;
    bool armed_ = true;
};

} // namespace

QByteArray UpdateBatText(const QString& exeDir, const QString& name, bool withNewFile) {
    const QString dir = FolderWithoutSlash(exeDir);
    QStringList lines{QStringLiteral("@echo off"), QStringLiteral("taskkill /IM %1 /F").arg(name),
                      QStringLiteral("ping 127.0.0.1 -n 1 > nul")};
    // Without a new file the script just ends the launcher and starts it again; the deletes must
    // stay out then, as nothing would take the old file's place.
    if (withNewFile) {
        // arg() with two texts fills both places in one pass, so a folder name that itself
        // contains "%2" is left as it is.
        lines << QStringLiteral("del \"%1\\updates.lst\"").arg(dir)
              << QStringLiteral("del \"%1\\%2\"").arg(dir, name)
              << QStringLiteral("rename %1.New %1").arg(name);
    }
    lines << QStringLiteral("start %1").arg(name) << QStringLiteral("del \"Update.bat\"");
    QByteArray text;
    for (const QString& line : lines)
        text += QFile::encodeName(line) + "\r\n";
    return text;
}

void WriteUpdateBat(const QString& exeDir, const QString& name) {
    if (!IsPlainFileName(name))
        throw Error(QStringLiteral("Not a plain file name: %1").arg(name));
    if (BreaksScript(exeDir))
        throw Error(QStringLiteral("The launcher's folder cannot be named in a script: %1").arg(exeDir));
    const QString dir = FolderWithoutSlash(exeDir);
    const QString base = dir.endsWith(u'/') ? dir : dir + u'/';
    const QString path = base + QString::fromUtf16(UpdateScriptName);
    const bool withNewFile = QFileInfo(base + name + QStringLiteral(".New")).isFile();

    // QSaveFile puts the script in place only at commit(), so a failed write leaves no
    // half-written script to run.
    QSaveFile file(path);
    const QByteArray text = UpdateBatText(dir, name, withNewFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw IoError(QStringLiteral("Unable to write %1: %2").arg(path, file.errorString()));
}

void StartScriptWithRunFile(const QString& script) {
    RunFile(script);
}

void CheckSelfUpdate(SharedState& state, ControlSurface& surface, DownloadContext& download,
                     const ScriptStarter& startScript) {
    ButtonsBack finish(surface);
    const QString entry =
        IniFile(state.manifestPath()).ReadString(QStringLiteral("self"), QStringLiteral("IAM"), QString());
    // Appended even when empty, so the list grows by one on every call.
    state.SettingsList->append(entry);
    if (entry.isEmpty())
        return;
    surface.SetPlayVisible(false);
    surface.SetFullCheckEnabled(false);

    const QStringList fields = SplitFields(entry, QStringLiteral("|"));
    const QString name = FieldAt(fields, SelfEntryField::Name);
    const QString checksum = FieldAt(fields, SelfEntryField::Crc);
    // The name becomes part of local paths and of the download address, so only a plain file name
    // goes on.
    if (!IsPlainFileName(name))
        return;
    const QString target = state.AppDir + name;
    const QString url = state.SettingsList->at(1) + name + QStringLiteral(".7z");
    surface.SetGaugeMax(Gauge::File, EntrySize(FieldAt(fields, SelfEntryField::Size)));
    // A missing launcher counts as "0". The comparison is between texts, so the listed checksum
    // must be written just as CrcText writes it.
    const QString current = QFileInfo(target).isFile() ? CrcText(FileCRC32(target)) : QStringLiteral("0");
    if (current == checksum)
        return;

    surface.SetSelfUpdateNoticeVisible(true);
    const QString archive = state.AppDir + name + QStringLiteral(".utmp");
    DownloadFile(url, archive, download);
    // Asked before unpacking, as a stopped download may have left only part of the archive.
    if (state.StopRequest.load()) {
        finish.Disarm();
        return;
    }
    Unpack7z(archive, state.AppDir);

    // A launcher other than the one the list names would be swapped in, found different at the next
    // start, and fetched and restarted again without end.
    const QString delivered = name + QStringLiteral(".New");
    if (!QFileInfo(state.AppDir + delivered).isFile())
        throw Error(QStringLiteral("The update of %1 holds no %2 (checksum %3 expected)")
                        .arg(name, delivered, checksum));
    const QString deliveredChecksum = CrcText(FileCRC32(state.AppDir + delivered));
    if (deliveredChecksum != checksum)
        throw Error(QStringLiteral("%1 has checksum %2, but %3 is expected")
                        .arg(delivered, deliveredChecksum, checksum));

    WriteUpdateBat(state.ExeDir, name);
    state.SelfUpdateState = 2; // staged
    QFile::remove(archive);
    // Set before the starter is called: the script soon kills the launcher, so nothing after that
    // call is sure to run.
    state.SelfUpdateState = 0; // started
    startScript(state.AppDir + QString::fromUtf16(UpdateScriptName));
}

} // namespace orvane
