#pragma once

#include "util/errors.h"
#include "util/file_ops.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <utility>

namespace orvane {

// Removes a file this program is writing on every path out, unless it was put in place: a half-written
// file never stays behind. Take it only once the file was created by this program, never over a name
// that may belong to someone else.
class TempFileGuard final {
public:
    // `path` in the file system's encoding (QFile::encodeName)
    explicit TempFileGuard(const QByteArray& path) : path_(QFile::decodeName(path)) {}
    explicit TempFileGuard(QString path) : path_(std::move(path)) {}
    ~TempFileGuard() {
        if (path_.isEmpty())
            return;
        try {
            RemoveFile(path_);
        } catch (const IoError&) {
            // nothing more can be done for it here
        }
    }
    Q_DISABLE_COPY_MOVE(TempFileGuard)

    QByteArray path() const { return QFile::encodeName(path_); }
    // Puts the finished file in place of `destination`; from then on it stays.
    void renameTo(const QString& destination) {
        RenameReplacing(path_, destination);
        path_.clear();
    }
    // The file is finished where it is, or was moved into place by other means: it stays.
    void keep() { path_.clear(); }

private:
    QString path_;
};

} // namespace orvane
