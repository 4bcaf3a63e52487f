#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvane {

// The highest release serial this user's launchers have accepted from each update folder, one small file
// per address in the user's state folder (never the game folder, which the update itself may write).
class ReleaseSerials final {
public:
    // `stateDir`: the launcher's state folder, made when a serial is first recorded.
    explicit ReleaseSerials(QString stateDir) : stateDir_(std::move(stateDir)) {}

    // The highest serial accepted from `updatesUrl`; empty when none was, or its record cannot be read.
    std::optional<qint64> highest(const QString& updatesUrl) const;
    // Records `serial` for `updatesUrl` when it is higher than the one recorded. Raises IoError when the
    // record cannot be written.
    void accept(const QString& updatesUrl, qint64 serial) const;

    // The record's file for `updatesUrl`: "release-<16 hex digits of the address's SHA-256>.serial".
    QString recordPath(const QString& updatesUrl) const;

private:
    QString stateDir_;
};

} // namespace orvane
