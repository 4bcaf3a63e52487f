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

// Removes a temporary file on every path out unless it was renamed into place.
class TempFileGuard final {
public:
    explicit TempFileGuard(QByteArray path) : path_(std::move(path)) {}
    explicit TempFileGuard(const QString& path) : path_(QFile::encodeName(path)) {}
    ~TempFileGuard() {
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    Q_DISABLE_COPY_MOVE(TempFileGuard)
    // Puts the finished file in place of `destination`; from then on it stays.
    void renameTo(const QString& destination) {
        if (::rename(path_.constData(), QFile::encodeName(destination).constData()) != 0)
            throw IoError::fromErrno(destination, errno);
        path_.clear();
    }

private:
    QByteArray path_;
};

} // namespace orvane
