#pragma once

#include "update/state.h"
#include "update/updater.h"

#include <QString>
#include <QStringList>

namespace orvane::test {

// The state of a launcher in `gameFolder` (ending in "/") as set up before its first pass, with its
// updates at `updatesUrl` and the self-update check pending.
void SetUpPassState(SharedState& state, const QString& gameFolder, const QString& updatesUrl);

// Starts the launch pass or the full check and processes events until it has ended; false when it
// did not end within `timeoutMs`.
bool RunLaunchPass(Updater& updater, int timeoutMs = 20000);
bool RunFullCheck(Updater& updater, int timeoutMs = 20000);

// Writes a manifest at `path` listing `entries` as F1, F2, ... under [files], followed by `extra`.
void WriteManifest(const QString& path, const QStringList& entries, const QString& extra = {});

// The archives among the paths a server was asked for, in the order asked.
QStringList ArchiveRequests(const QStringList& requests);

} // namespace orvane::test
