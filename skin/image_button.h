#pragma once

#include <QPixmap>
#include <QWidget>

class QMouseEvent;

namespace orvane {

// A picture that behaves as a button with three looks: the normal picture while the pointer is
// outside, the hover picture while it is over the control, the pressed picture while it is over the
// control with the left button held. OnClick comes from the plain picture-control behaviour (left press
// and release inside) and is raised before the hover picture returns and before OnMouseUp.
class ImageButton : public QWidget {
    Q_OBJECT
public:
    explicit ImageButton(QWidget* parent = nullptr);

    // Shows the picture at once and stores a copy as the normal picture.
    void SetPic(const QPixmap& picture);
    // Store copies; the look changes only when an enter, leave, press or release selects them.
    void SetPicDown(const QPixmap& picture);
    void SetPicUp(const QPixmap& picture);
    void SetSupported(bool supported) { FSupported = supported; }

    const QPixmap& Pic() const { return FPic; }
    const QPixmap& PicDown() const { return FPicDown; }
    const QPixmap& PicUp() const { return FPicUp; }
    bool Supported() const { return FSupported; }
    bool Entered() const { return FEntered; }
    bool Down() const { return FDown; }
    // The picture on display (the base picture control's own).
    const QPixmap& Picture() const { return picture_; }
    // Sets the picture on display without storing it (a layout's starting look).
    void SetPicture(const QPixmap& picture);

Q_SIGNALS:
    void OnClick();
    void OnMouseEnter();
    void OnMouseLeave();
    void OnMouseDown(QMouseEvent* event);
    void OnMouseUp(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void HandleEnter();
    void HandleLeave();

    bool FEntered = false;
    bool FDown = false;
    QPixmap FPic;
    QPixmap FPicDown;
    QPixmap FPicUp;
    bool FSupported = true;
    QPixmap picture_;
    bool clickBegun_ = false; // the base control's "a click has begun"
};

} // namespace orvane
