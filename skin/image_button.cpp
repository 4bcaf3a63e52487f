#include "skin/image_button.h"

#include <QMouseEvent>
#include <QPainter>

namespace orvane {

ImageButton::ImageButton(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true); // follows the pointer in and out of the control while the button is held
}

void ImageButton::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void ImageButton::SetPic(const QPixmap& picture) {
    SetPicture(picture);
    FPic = picture;
}

void ImageButton::SetPicDown(const QPixmap& picture) {
    FPicDown = picture;
}

void ImageButton::SetPicUp(const QPixmap& picture) {
    FPicUp = picture;
}

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture_);
}

void ImageButton::enterEvent(QEnterEvent*) {
    HandleEnter();
}

void ImageButton::leaveEvent(QEvent*) {
    HandleLeave();
}

void ImageButton::mouseMoveEvent(QMouseEvent* event) {
    // While a button is held the window system keeps the pointer's enter and leave to itself; tell
    // them from the pointer's position instead, so the look follows the pointer as it does when idle.
    if (event->buttons() != Qt::NoButton) {
        if (rect().contains(event->position().toPoint()))
            HandleEnter();
        else
            HandleLeave();
    }
    event->accept();
}

void ImageButton::HandleEnter() {
    if (!FSupported || FEntered)
        return;
    FEntered = true;
    SetPicture(FDown ? FPicDown : FPicUp);
    Q_EMIT OnMouseEnter();
}

void ImageButton::HandleLeave() {
    if (!FSupported || !FEntered)
        return;
    FEntered = false;
    SetPicture(FPic);
    Q_EMIT OnMouseLeave();
}

void ImageButton::mousePressEvent(QMouseEvent* event) {
    // every press stays with the control, so none starts a drag of the window beneath
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    clickBegun_ = true;
    if (!FSupported)
        return;
    FDown = true;
    if (FEntered)
        SetPicture(FPicDown);
    Q_EMIT OnMouseDown(event);
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    const bool click = clickBegun_ && rect().contains(event->position().toPoint());
    clickBegun_ = false;
    if (click)
        Q_EMIT OnClick();
    if (!FSupported)
        return;
    FDown = false;
    if (FEntered)
        SetPicture(FPicUp);
    Q_EMIT OnMouseUp(event);
}

void ImageButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // the second press of a double click begins no click and shows no pressed look
    event->accept();
}

} // namespace orvane
