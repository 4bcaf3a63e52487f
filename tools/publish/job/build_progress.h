#pragma once

#include <QString>

#include <QtGlobal>

namespace orvane::publish {

// Receives the progress of a build (called from the packing threads), a push or a check.
class BuildProgress {
public:
    virtual ~BuildProgress() = default;
    virtual void start(qint64 files, qint64 bytes) = 0;
    virtual void advance(qint64 bytes) = 0;
    virtual void fileDone(const QString& path, bool packed) = 0;
    virtual void finish() = 0;
};

} // namespace orvane::publish
