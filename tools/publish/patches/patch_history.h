#pragma once

#include "update/manifest/manifest.h"

#include <QString>

#include <atomic>
#include <vector>

namespace orvane::publish {

// Where earlier versions of the published files are kept, relative to the update folder: each file's
// archives under "history/<its archive's path>/<SHA-256 of the file it holds>.7z".
extern const QString HistoryFolder;
// Where earlier builds put patches ("patches/<archive path without .7z>/<from>-<to>.zst"); they are
// objects now ("objects/<2 digits>/<SHA-256 of the patch>.zst"), and the old ones go after their grace.
extern const QString PatchesFolder;
// A patch is kept only when smaller than this share of the file's archive.
constexpr double PatchWorthwhileShare = 0.6;

// Before a new archive replaces `archive` (relative to `outDir`): keeps the archive it replaces, which
// holds the version whose SHA-256 is `fileSha256`, as that version's history. A link or copy; the
// current archive stays in place.
void KeepInHistory(const QString& outDir, const QString& archive, const QByteArray& fileSha256);

// One changed file a build may make patches for.
struct PatchJob {
    QString entryKey; // F<n> in the new manifest
    QString archive;  // its archive, relative to the update folder
    QString itemName; // the one item its archives hold
    QString source;   // the new version in the game folder
    qint64 archiveSize = 0;
    QByteArray fileSha256; // of the new version
};

// For each job: drops all but the `history` newest earlier versions of the file, and makes a patch
// from each of them to the new version (libzstd at `level`), keeping those smaller than
// PatchWorthwhileShare of the archive. Returns the [patches] lines; `history` 0 makes none and keeps no
// history.
std::vector<PatchEntry> MakePatches(const QString& outDir, const std::vector<PatchJob>& jobs, int history,
                                    int level, const std::atomic<bool>* stop);

// Removes the history of archives that are no longer published (`published`: archives relative to the
// update folder), with folders left empty. Patches no longer listed wait for their grace period.
void PruneHistory(const QString& outDir, const QStringList& published);

} // namespace orvane::publish
