#pragma once

#include "branding/branding.h"

#include <QFont>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QRegion>
#include <QWidget>

namespace orvane {

// The launcher's face at `pixelSize`, with metric-close stand-ins where the designed face is not
// installed.
QFont SkinFont(int pixelSize, bool bold = false);

// Exactly the pixels of `skin` whose colour differs from the key colour, the colour of pixel (0, 0).
// Built from each row's runs of non-key pixels in one step.
QRegion SkinRegion(const QImage& skin);

// The picture at `path` ("<folder>/<name>") in the language of `locale`: "<folder>/<language>/<name>"
// where one is compiled in (the pictures with words are drawn again in each language), else `path`.
QString PictureInLanguage(const QString& path, const QLocale& locale = QLocale());

// A picture compiled in at 1x (`path`, in the player's language), or its twice-as-large form beside it
// (`name@2x.png`) when `devicePixelRatio` is above 1 and that form exists. The result draws at the 1x
// size either way.
QPixmap LoadPicture(const QString& path, qreal devicePixelRatio);

// A picture compiled in at 1x (`path`, in the player's language), and its @2x form too when
// `devicePixelRatio` is above 1 and that form exists; each decoded once.
PicturePair LoadPicturePair(const QString& path, qreal devicePixelRatio);

// The form of `pair` that suits `devicePixelRatio` (the 2x one above 1x, when there is one), drawing at
// the 1x size; no picture is decoded again.
QPixmap PixmapFor(const PicturePair& pair, qreal devicePixelRatio);

// The device pixel ratio pictures are chosen for before a window is shown: the highest of the screens.
qreal PictureRatio();

// A borderless top-level window shaped by its skin and dragged by its bare surface with any mouse
// button. A press over a child control starts no drag.
class SkinnedWindow : public QWidget {
    Q_OBJECT
public:
    explicit SkinnedWindow(QWidget* parent = nullptr);

    // Paints the skin at `path` (in the player's language; sharp on high-density screens through its @2x
    // form) as the window's background and gives the window the shape of its 1x picture. Call it before the
    // window is shown, so the first frame is the skin.
    void setSkin(const QString& path);
    // The same with a skin already decoded (an operator's branding): its 1x picture gives the shape, the
    // form that suits the screen is painted.
    void setSkin(const PicturePair& skin);
    // The 1x picture the shape was made from.
    const QImage& skinImage() const { return skinImage_; }

    bool isDragging() const { return dragging_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The drag: a press on the bare surface starts it, every move shifts the window by the pointer's
    // displacement from the press point, a release ends it. Points are in the window's coordinates.
    void beginDrag(QPoint pressPoint);
    void dragTo(QPoint pointer);
    void endDrag();

    bool dragging_ = false;
    QPoint pressPoint_;
    QImage skinImage_;
    QImage paintedImage_; // the form painted, for the window system's background before the first paint
    QPixmap skinPicture_;
};

} // namespace orvane
