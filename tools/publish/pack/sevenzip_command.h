#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace orvane::publish {

// The 7-Zip command as a packer. Its multithreaded LZMA2 encoder needs about half the processor time
// of the linked library for the same level, but starting it costs more than packing a small file.
struct SevenZipCommand {
    QString program; // absolute path of 7zz
    int threads = 2; // its -mmt
};

// The -md switch that gives 7zz, fed a file of `size` bytes through a pipe, the dictionary it would
// pick for the file itself at `level`: the level's own, shrunk to the size. Empty when that is the
// level's own dictionary (or level 0 stores).
QString DictionarySwitch(int level, qint64 size);

// The -m0 switch for a file of `size` bytes at `level`: LZMA2, and for a file of 8 MiB or more blocks of
// 4 MiB (8 MiB from 32 MiB on), each starting afresh. Launchers unpack such blocks while the archive
// arrives and on every core, whatever machine packed the archive.
QString MethodSwitch(int level, qint64 size);

// The 7zz command on the PATH; empty when there is none.
QString FindSevenZipCommand();

// Packs like PackSingleFile, through `command`: the file is read here (for its CRC-32) and fed to 7zz
// on its standard input, so the item carries exactly `itemName`. Before the archive is renamed into
// place, 7zz's listing of it must show one regular item with that name and the size and CRC-32 that
// were fed, and it must use no filter or method that launchers refuse (UnreadablePackingProblem): 7zz
// is asked for LZMA2, with BCJ for .exe and .dll files and no filter otherwise. `onBytes` hears of every
// chunk, and of 0 bytes at least once a second while 7zz works; an exception it throws ends the packing and
// kills 7zz. Returns the CRC-32 of the bytes packed.
std::uint32_t PackWithCommand(const SevenZipCommand& command, const QString& source, const QString& itemName,
                              const QString& destination, int level,
                              const std::function<void(std::int64_t)>& onBytes = {});

} // namespace orvane::publish
