#pragma once

#include "util/errors.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <unistd.h>
#include <utility>

namespace orvane {

// Removes a file this program is writing on every path out, unless it was put in place: a half-written
// file never stays behind. Take it only once the file was created by this program, never over a name
// that may belong to someone else.
class TempFileGuard final {
public:
    explicit TempFileGuard(QByteArray path) : path_(std::move(path)) {}
    explicit TempFileGuard(const QString& path) : path_(QFile::encodeName(path)) {}
    ~TempFileGuard() {
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    Q_DISABLE_COPY_MOVE(TempFileGuard)

    const QByteArray& path() const { return path_; }
    // Puts the finished file in place of `destination`; from then on it stays.
    void renameTo(const QString& destination) {
        if (::rename(path_.constData(), QFile::encodeName(destination).constData()) != 0)
            throw IoError::fromErrno(destination, errno);
        path_.clear();
    }
    // The file is finished where it is, or was moved into place by other means: it stays.
    void keep() { path_.clear(); }

private:
    QByteArray path_;
};

} // namespace orvane
