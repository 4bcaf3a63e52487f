#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <map>

namespace orvane {

// A picture at 1x and at 2x, each decoded once.
struct PicturePair {
    QImage normal;
    QImage large;
};

// The pictures of an operator's branding that passed their checks, by their 1x file name
// ("skin.png"); the launcher's built-in pictures stand for the others.
class Branding {
public:
    void add(const QString& fileName, PicturePair pair) { pictures_[fileName] = std::move(pair); }
    // The pair for `fileName`, or null when the branding has none.
    const PicturePair* picture(const QString& fileName) const;
    bool empty() const { return pictures_.empty(); }
    qsizetype size() const { return qsizetype(pictures_.size()); }

    // icon.png as it was read, with only the chunks that make its pixels, for the desktop's icon theme;
    // empty: the built-in icon.
    QByteArray iconPng;

private:
    std::map<QString, PicturePair> pictures_;
};

} // namespace orvane
