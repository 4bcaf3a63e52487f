#pragma once

#include "update/manifest/manifest.h"
#include "update/net/transfers.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

namespace orvane {

class PassReporter;

// The restart script's file name in the launcher's folder.
inline constexpr char16_t UpdateScriptName[] = u"Update.bat";

// The restart script's text for the launcher file `name` in `exeDir` (no trailing "/"): end the running
// launcher, swap in `<name>.New` when `withNewFile`, start the launcher again and delete the script.
// Lines end in CR LF, in the bytes the runner reads (ScriptBytes); raises Error when a line has a
// character those cannot hold.
QByteArray UpdateBatText(const QString& exeDir, const QString& name, bool withNewFile);

// Writes `exeDir`/Update.bat, replacing it atomically, with the swap lines only when `<name>.New` exists
// beside it now. Raises IoError when the file cannot be written, Error when `name` is not a plain file
// name or `exeDir` holds a line break or a double quote (either would change what the script does).
void WriteUpdateBat(const QString& exeDir, const QString& name);

struct SelfUpdateContext {
    QString exeDir;             // the launcher's folder, ending in "/"
    QStringList archiveBases;   // where the archive may come from, in order: the update folder, the mirrors
    TransferSettings transfers; // retries, and the speed limit
    QString userAgent;
    QString launcherName; // the running launcher's file name: the only file a self entry may name
    QString scriptRunner;
    const std::atomic<bool>& stop;
    PassReporter& reporter;
    bool hashesRequired = false; // the list was verified by a key: the entry needs its SHA-256
    QString archivePath;         // where the archive is in the update folder; empty: "<name>.7z"
};

enum class SelfUpdateOutcome {
    Current,    // the launcher matches the entry
    Ignored,    // the entry names no file this launcher may replace
    Restarting, // the new launcher is staged and the restart script started
    Stopped,    // a stop request cut the download short: nothing more happens
};

// When the launcher file that the [self] entry names differs from the entry's checksum: fetches its
// archive, takes the one item `<name>.New` out of it only when its size and checksum match the entry, and
// writes and starts the restart script. The game cannot be started meanwhile (busy). Raises Error for an
// entry with too few fields or a bad size, and for an archive that does not deliver the entry's file.
SelfUpdateOutcome RunSelfUpdate(const SelfEntry& entry, const SelfUpdateContext& context);

} // namespace orvane
