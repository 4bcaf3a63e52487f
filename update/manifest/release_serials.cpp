/*
 * Keeps the highest accepted serial of an update address as a decimal number in a small file of
 * the state folder. accept reads the old value through highest and writes only a larger one, so
 * the record never goes down.
 */
#include "update/manifest/release_serials.h"

#include "update/crypto/sha256.h"
#include "util/errors.h"
#include "util/file_ops.h"
#include "util/replace_file.h"
#include "util/state_folder.h"
#include "util/unique_fd.h"

#include <QFile>

#include <cerrno>

namespace orvane {

QString ReleaseSerials::recordPath(const QString& updatesUrl) const {
    // Eight digest bytes give 16 hex digits. The address is hashed as spelled, so another spelling
    // has another record.
    const QByteArray digest = Sha256::of(updatesUrl.toUtf8()).left(8).toHex();
    return stateDir_ + QStringLiteral("/release-") + QString::fromLatin1(digest) + QStringLiteral(".serial");
}

std::optional<qint64> ReleaseSerials::highest(const QString& updatesUrl) const {
    const QString path = recordPath(updatesUrl);
    const UniqueFd fd = OpenRaw(path, kOpenRead | kOpenNoFollow);
    if (!fd.valid())
        return std::nullopt;
    // The largest qint64 has 19 digits, so a serial and its newline fit.
    char buffer[32];
    const std::size_t got = ReadSome(fd.get(), buffer, sizeof buffer, path);
    bool ok = false;
    const qint64 serial = QByteArray(buffer, qsizetype(got)).trimmed().toLongLong(&ok);
    if (!ok || serial < 0)
        return std::nullopt;
    return serial;
}

void ReleaseSerials::accept(const QString& updatesUrl, qint64 serial) const {
    if (const std::optional<qint64> known = highest(updatesUrl); known && *known >= serial)
        return;
    MakeStateFolder(stateDir_);
    ReplaceFileContent(recordPath(updatesUrl), QByteArray::number(serial) + '\n', 0600);
}

} // namespace orvane
