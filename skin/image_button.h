#pragma once

#include <QPixmap>
#include <QWidget>

class QMouseEvent;

namespace orvane {

// A picture that behaves as a button with three looks: the normal picture while the pointer is
// outside, the hover picture while it is over the control, the pressed picture while it is over the
// control with the left button held. clicked() comes from a left press and release inside, and is raised
// before the hover picture returns and before released(). It takes the keyboard focus with Tab, shows
// focus reached from the keyboard with a ring in the skin's gold, and Enter or Space click it; screen readers
// see a button named by its accessible name that they can press.
class ImageButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImageButton)
public:
    explicit ImageButton(QWidget* parent = nullptr);

    // Stores copies of the three looks and shows the normal one at once, whatever the pointer does; the
    // other two show when an enter, leave, press or release selects them.
    void setPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed);

    // Raises clicked(), as a click with the mouse does.
    void click();

    // Off: the look never changes with the pointer and entered, left, pressed and released are not
    // raised; clicked still is.
    void setPointerFeedback(bool enabled) { pointerFeedback_ = enabled; }
    bool pointerFeedback() const { return pointerFeedback_; }

    const QPixmap& normalPicture() const { return normalPicture_; }
    const QPixmap& hoverPicture() const { return hoverPicture_; }
    const QPixmap& pressedPicture() const { return pressedPicture_; }
    const QPixmap& shownPicture() const { return shownPicture_; }
    // The pointer is over the control.
    bool isHovered() const { return hovered_; }
    // The left button was pressed on the control and not yet released.
    bool isPressed() const { return leftHeld_; }

Q_SIGNALS:
    void clicked();
    void entered();
    void left();
    void pressed(QMouseEvent* event);
    void released(QMouseEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void display(const QPixmap& picture);
    void pointerEntered();
    void pointerLeft();

    bool hovered_ = false;
    bool leftHeld_ = false;
    QPixmap normalPicture_;
    QPixmap hoverPicture_;
    QPixmap pressedPicture_;
    QPixmap shownPicture_;
    bool pointerFeedback_ = true;
    bool focusRing_ = false;  // the focus came from the keyboard: the ring shows while it stays
    bool clickBegun_ = false; // a left press inside began a click that a release inside completes
};

} // namespace orvane
