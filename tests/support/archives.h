#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orvane::test {

struct ArchiveItem {
    QString name;
    QByteArray content;
    QString symlinkTarget = {}; // a symlink item when set
    bool folder = false;        // a folder item
};

// A 7z archive written by libarchive's writer (LZMA1); names are stored exactly as given.
void WriteArchive(const QString& archivePath, const QList<ArchiveItem>& items);

// A 7z archive made by the 7zz command from files of `folder`, with the given method switches
// (for example {"-m0=PPMd"}).
void Make7zWithCommand(const QString& archivePath, const QString& folder, const QStringList& files,
                       const QStringList& methodSwitches);

// A one-item 7z archive whose header declares `declaredSize` for the item, whatever its stream holds:
// `zeros` bytes of raw LZMA zeros when `lzmaZeros`, else `zeros` bytes of "x" stored as they are.
void WriteLyingArchive(const QString& archivePath, const QString& itemName, qint64 declaredSize,
                       bool lzmaZeros, qint64 zeros);
// The same with a stream of `kind` (a kind of tests/support/lying_7z.py: "files", "lzma2-claims"...) and
// its `amount`.
void WriteLyingArchive(const QString& archivePath, const QString& itemName, qint64 declaredSize,
                       const QString& kind, qint64 amount);

} // namespace orvane::test
