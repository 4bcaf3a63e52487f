#pragma once

#include <QByteArray>
#include <QString>

namespace orvane {

// The restart script's file name in the launcher's folder.
inline constexpr char16_t UpdateScriptName[] = u"Update.bat";

// The restart script's text for the launcher file `name` in `exeDir` (no trailing "/"): end the running
// launcher, swap in `<name>.New` when `withNewFile`, start the launcher again and delete the script.
// Lines end in CR LF.
QByteArray UpdateBatText(const QString& exeDir, const QString& name, bool withNewFile);

// Writes `exeDir`/Update.bat, replacing it atomically, with the swap lines only when `<name>.New` exists
// beside it now. Raises IoError when the file cannot be written, Error when `name` is not a plain file
// name or `exeDir` holds a line break or a double quote (either would change what the script does).
void WriteUpdateBat(const QString& exeDir, const QString& name);

} // namespace orvane
