#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <unistd.h>

namespace orvane::publish {

// Removes a temporary file on every path out unless it was renamed into place.
class TempFileGuard final {
public:
    explicit TempFileGuard(QByteArray path) : path_(std::move(path)) {}
    ~TempFileGuard() {
        if (!path_.isEmpty())
            ::unlink(path_.constData());
    }
    Q_DISABLE_COPY_MOVE(TempFileGuard)
    void release() { path_.clear(); }

private:
    QByteArray path_;
};

} // namespace orvane::publish
