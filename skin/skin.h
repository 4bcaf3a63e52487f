#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

namespace orvane {

// Exactly the pixels of `skin` whose colour differs from the key colour, the colour of pixel (0, 0).
// Built from each row's runs of non-key pixels in one step.
QRegion SkinRegion(const QImage& skin);

// Paints `skin` as the window's background, unscaled from its top-left corner, and gives the window the
// skin's shape (drawing and mouse input) with SkinRegion.
void ApplySkin(QWidget& window, const QImage& skin);

// A borderless top-level window shaped by its skin and dragged by its bare surface with any mouse
// button. A press over a child control starts no drag.
class SkinnedWindow : public QWidget {
    Q_OBJECT
public:
    explicit SkinnedWindow(QWidget* parent = nullptr);

    bool isDragging() const { return dragging_; }

protected:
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
};

} // namespace orvane
