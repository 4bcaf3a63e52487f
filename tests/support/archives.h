#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

} // namespace orvane::test
