#pragma once

#include "update/control_surface.h"
#include "update/download.h"
#include "update/state.h"

#include <QByteArray>
#include <QString>

#include <functional>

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

// Starts the written restart script (RunFile in the launcher).
using ScriptStarter = std::function<void(const QString& script)>;
void StartScriptWithRunFile(const QString& script);

// Once per run, after the launch pass fetched the manifest: when the launcher file that the manifest's
// [self] IAM entry names differs from the entry's checksum, fetches its archive, unpacks it beside the
// launcher, and writes and starts the restart script. The script is written only when the archive
// delivered `<name>.New` with the entry's checksum; otherwise an Error names the file and both checksums,
// so a wrong archive is not swapped in and restarted at every start. The play and full-check buttons
// are hidden and disabled meanwhile and come back however the check ends, except when the window is
// closed during the download: then nothing more happens. Errors (a short entry, a bad size, a bad
// archive) leave SelfUpdateState at 1 and reach the caller.
void CheckSelfUpdate(SharedState& state, ControlSurface& surface, DownloadContext& download,
                     const ScriptStarter& startScript = StartScriptWithRunFile);

} // namespace orvane
