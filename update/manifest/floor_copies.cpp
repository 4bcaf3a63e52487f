/*
 * Derives where the two copies of a floor record live and brings both up to date. The constructor
 * fixes the paths once and leaves one empty when its folder is not given. write() then goes
 * through them, state copy first, and asks the caller's predicate which ones still need the text.
 */
#include "update/manifest/floor_copies.h"

#include "update/crypto/sha256.h"
#include "update/manifest/release_floor.h"
#include "util/errors.h"
#include "util/replace_file.h"
#include "util/state_folder.h"

#include <exception>

namespace orvane {

FloorCopies::FloorCopies(QString stateDir, const QString& gameDir, const QString& updatesUrl,
                         QStringView stateStem, QLatin1StringView gameName)
    : stateDir_(std::move(stateDir)) {
    if (!stateDir_.isEmpty()) {
        const QByteArray digest = Sha256::of(NormalisedUpdateAddress(updatesUrl).toUtf8()).left(8).toHex();
        statePath_ =
            stateDir_ + u'/' + stateStem.toString() + QString::fromLatin1(digest) + QStringLiteral(".floor");
    }
    if (!gameDir.isEmpty())
        gamePath_ = gameDir + (gameDir.endsWith(u'/') ? QString() : QStringLiteral("/")) + gameName;
}

void FloorCopies::write(const QByteArray& text,
                        const std::function<bool(const QString& path)>& isCurrent) const {
    // Keeping the first error lets the game folder's copy still be written when the state folder's
    // fails.
    std::exception_ptr failure;
    for (const QString& path : {statePath_, gamePath_}) {
        if (path.isEmpty() || isCurrent(path))
            continue;
        try {
            if (path == statePath_)
                MakeStateFolder(stateDir_);
            ReplaceFileContent(path, text, 0600);
        } catch (const IoError&) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace orvane
