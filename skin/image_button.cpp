#include "skin/image_button.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <mutex>

namespace orvane {

namespace {

// The focus ring, in the gold of the skin's rims.
const QColor FocusRingColour(0xE2, 0xC2, 0x7A);

// What screen readers see of an image button: a button they can press.
class AccessibleImageButton final : public QAccessibleWidget {
public:
    explicit AccessibleImageButton(ImageButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction() && widget()->isEnabled())
            QMetaObject::invokeMethod(static_cast<ImageButton*>(widget()), &ImageButton::click,
                                      Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
};

QAccessibleInterface* AccessibleFor(const QString& className, QObject* object) {
    if (className == QLatin1String("orvane::ImageButton") && object && object->isWidgetType())
        return new AccessibleImageButton(static_cast<ImageButton*>(object));
    return nullptr;
}

} // namespace

ImageButton::ImageButton(QWidget* parent) : QWidget(parent) {
    static std::once_flag accessibility;
    std::call_once(accessibility, [] { QAccessible::installFactory(&AccessibleFor); });
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // follows the pointer in and out of the control while the button is held
    setFocusPolicy(Qt::StrongFocus);
}

void ImageButton::click() {
    Q_EMIT clicked();
}

void ImageButton::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        focusRing_ = true;
        update();
        if (!event->isAutoRepeat())
            click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ImageButton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // the ring is for those who use the keyboard: a click or the window's first focus shows none
    focusRing_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    update();
}

void ImageButton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void ImageButton::display(const QPixmap& picture) {
    shownPicture_ = picture;
    update();
}

void ImageButton::setPictures(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed) {
    display(normal);
    normalPicture_ = normal;
    hoverPicture_ = hover;
    pressedPicture_ = pressed;
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, shownPicture_);
    if (hasFocus() && focusRing_) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(FocusRingColour, 1.0, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
    }
}

void ImageButton::enterEvent(QEnterEvent*) {
    pointerEntered();
}

void ImageButton::leaveEvent(QEvent*) {
    pointerLeft();
}

void ImageButton::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held the window system keeps the pointer's enter and leave to itself; tell
    // them from the pointer's position instead, so the look follows the pointer as it does when idle.
    if (event->buttons() != Qt::NoButton) {
        if (rect().contains(event->position().toPoint()))
            pointerEntered();
        else
            pointerLeft();
    }
    event->accept();
}

void ImageButton::pointerEntered() {
    if (!pointerFeedback_ || hovered_)
        return;
    hovered_ = true;
    display(leftHeld_ ? pressedPicture_ : hoverPicture_);
    Q_EMIT entered();
}

void ImageButton::pointerLeft() {
    if (!pointerFeedback_ || !hovered_)
        return;
    hovered_ = false;
    display(normalPicture_);
    Q_EMIT left();
}

void ImageButton::mousePressEvent(QMouseEvent* event) {
    // every press stays with the control, so none starts a drag of the window beneath
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    clickBegun_ = true;
    if (!pointerFeedback_)
        return;
    leftHeld_ = true;
    if (hovered_)
        display(pressedPicture_);
    Q_EMIT pressed(event);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const bool click = clickBegun_ && rect().contains(event->position().toPoint());
    clickBegun_ = false;
    if (click)
        Q_EMIT clicked();
    if (!pointerFeedback_)
        return;
    leftHeld_ = false;
    if (hovered_)
        display(hoverPicture_);
    Q_EMIT released(event);
}

void ImageButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // the second press of a double click begins no click and shows no pressed look
    event->accept();
}

} // namespace orvane
