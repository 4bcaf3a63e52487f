#pragma once

#include "update/manifest/manifest.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace orvane::publish {

// The grace list in the update folder: one "<Unix time it stopped being named> <relative path>" a line
// for each object, legacy archive or patch that a manifest named and the current one does not. A player
// who read the previous manifest a moment ago may still be fetching them, so they stay for a while.
extern const QString GraceListName;
// The grace period when the operator names none.
constexpr qint64 DefaultGraceSeconds = qint64(3) * 86400;

using GraceList = QMap<QString, qint64>; // relative path -> when it stopped being named

// Why `relative` cannot be a line of the grace list, or an empty text when it can: a plain relative path
// below the update folder ("/" separators, no "." or ".." names) of an archive (".7z") or patch
// (".zst") outside history/, never the manifest or the list itself.
QString GracePathProblem(const QString& relative);

// Reads the list (edited by hand, perhaps): lines that are not "<seconds> <path>" with a usable path are
// dropped, a time after `now` counts as `now`, and a path listed twice keeps its earlier time.
GraceList ParseGraceList(const QByteArray& text, qint64 now);
QByteArray GraceListText(const GraceList& list);

// Every file of the update folder that `manifest` names: the legacy archives, their objects and the
// patches.
QSet<QString> NamedPaths(const Manifest& manifest);

struct GraceSummary {
    QStringList removed; // relative paths whose grace ended, deleted
    QStringList waiting; // relative paths kept for their grace
};

// Brings the grace list of `outDir` up to date and removes what it allows: `unnamed` (named before,
// not by the current manifest) and any file under objects/ or patches/ that `named` lacks join the list
// at `now`; what `named` holds leaves it; a path listed for `graceSeconds` or more is deleted, but only
// a regular file reached through no link, inside `outDir`. Raises IoError when the list cannot be
// written.
GraceSummary ApplyGrace(const QString& outDir, const QSet<QString>& named, const QStringList& unnamed,
                        qint64 now, qint64 graceSeconds);

// The grace list of `outDir` applied against its manifest alone, without a build: what waited long
// enough goes. Raises Error when the folder holds no manifest.
GraceSummary PruneUpdateFolder(const QString& outDir, qint64 now, qint64 graceSeconds);

} // namespace orvane::publish
