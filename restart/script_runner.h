#pragma once

#include "restart/process_table.h"
#include "restart/script_parser.h"
#include "util/unique_fd.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <sys/types.h>

namespace orvane::script {

// The script's folder, held open: every command acts on names in this one folder, whatever its path
// comes to name meanwhile.
class ScriptFolder final {
public:
    // Opens the folder `path` (absolute) and makes it the current folder. Raises orvane::IoError when it
    // cannot.
    explicit ScriptFolder(QString path);
    Q_DISABLE_COPY_MOVE(ScriptFolder)

    int fd() const { return fd_.get(); }
    // As given, without a trailing "/": the folder that the script's del lines must name.
    const QString& path() const { return path_; }
    // `name` in the folder, by the path as given, and by the path the kernel shows for a running program.
    QString file(const QString& name) const;
    QString canonicalFile(const QString& name) const;

    // The text of the script `name` in this folder. Raises ScriptRefused, before reading anything, when it
    // is a symbolic link, not a regular file, not owned by the user who runs the runner, or larger than
    // MaxScriptSize; orvane::IoError when it cannot be read.
    QByteArray ReadScript(const QString& name) const;

    static constexpr qint64 MaxScriptSize = 1 << 20;

private:
    QString path_;
    QString canonical_;
    UniqueFd fd_;
};

// Carries out a parsed restart script in its folder. A command that fails is reported and the next
// one runs, as in the command interpreter; the launcher must be started again whatever went wrong.
class Runner final {
public:
    using Report = std::function<void(int line, const QString& message)>;

    Runner(const ScriptFolder& folder, Report report);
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

    const ScriptFolder& folder_;
    Report report_;
    QList<ProcessId> ended_;              // ended by taskkill, not yet waited for
    QHash<QString, mode_t> deletedModes_; // the modes of deleted files, given to a file renamed to them
};

} // namespace orvane::script
