#pragma once

#include "update/state.h"

#include <QString>
#include <QStringList>

namespace orvane {

// Field indices after SplitFields(value, "|"), which returns the fields last first.
namespace FileEntryField {
constexpr qsizetype Flag = 0, Size = 1, Crc = 2, Path = 3;
}
namespace SelfEntryField {
constexpr qsizetype Size = 0, Crc = 1, Name = 2;
}

enum class ListKind { Startup = 1, FullCheck = 2 };

// Appends the manifest's entries of one kind to their list: values ending in "c" to StartupList
// (kind 1), in "n" to FullCheckList (kind 2). Lists are appended to, never cleared. Any other kind
// reads the entries and adds none.
void LoadFileLists(int kind, SharedState& state);

// An entry's size as a gauge maximum: an integer by the INI rules, not negative; anything else raises
// ConvertError.
qint64 EntrySize(const QString& text);

} // namespace orvane
