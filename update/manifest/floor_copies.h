#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace orvane {

// The two copies of a record that follows a game folder: one in the user's state folder, named for the
// update folder's normalised address, and one in the game folder itself under a reserved name, so that
// a copied game folder keeps it. A path is empty when its folder is not known.
class FloorCopies final {
public:
    // `stateStem` starts the state copy's name ("release-" gives "release-<hash>.floor"); `gameName` is
    // the game folder's file.
    FloorCopies(QString stateDir, const QString& gameDir, const QString& updatesUrl, QStringView stateStem,
                QLatin1StringView gameName);

    const QString& stateDir() const { return stateDir_; }
    const QString& statePath() const { return statePath_; }
    const QString& gamePath() const { return gamePath_; }

    // Writes `text` to each copy `isCurrent` does not accept as it stands, the state folder made first
    // (a link or anything else at the name is replaced, never followed). Both copies are tried; the first
    // IoError is raised after.
    void write(const QByteArray& text, const std::function<bool(const QString& path)>& isCurrent) const;

private:
    QString stateDir_;
    QString statePath_;
    QString gamePath_;
};

} // namespace orvane
