#pragma once

#include "restart/process_table.h"
#include "restart/script_parser.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace orvane::script {

// Carries out a parsed restart script in its folder. A command that fails is reported and the next
// one runs, as in the command interpreter; the launcher must be started again whatever went wrong.
class Runner final {
public:
    using Report = std::function<void(int line, const QString& message)>;

    // `folder` is the script's folder, already the current directory; `self` is this runner's program,
    // which starts scripts that a script starts.
    Runner(QString folder, QString self, Report report);
    Q_DISABLE_COPY_MOVE(Runner)

    // Returns true when every command did its work.
    bool Run(const QList<Command>& commands);

    // How long a pause waits at most for the processes that were ended before it.
    static constexpr int PauseLimitMs = 10000;

private:
    bool Kill(const Command& command);
    bool Pause(const Command& command);
    bool Delete(const Command& command);
    bool Rename(const Command& command);
    bool Start(const Command& command);
    bool Fail(const Command& command, const QString& message);
    QString InFolder(const QString& name) const;
    static QString ModeKey(const QString& path);

    QString folder_;
    QString self_;
    Report report_;
    QList<ProcessId> ended_;              // ended by taskkill, not yet waited for
    QHash<QString, mode_t> deletedModes_; // the modes of deleted files, given to a file renamed to them
};

} // namespace orvane::script
