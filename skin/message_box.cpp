/*
 * Builds a frameless modal message from two labels and a button, and paints the panel behind them
 * itself. The layout fixes the size to the content, and a resize recomputes the mask with the same
 * outline function that the painting uses. The static show() runs a box on the stack through
 * exec(), so it returns once the dialog has closed. The mouse handlers share a flag and a press
 * point to move the box, which has no title bar.
 */
#include "skin/message_box.h"

#include "skin/skin.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace orvane {
namespace {

// the options dialog's skin: frame, inner panel, lines and text
const QColor FrameColour(0x24, 0x2D, 0x3B);
const QColor PanelColour(0x16, 0x1C, 0x26);
const QColor LineColour(0x4A, 0x5A, 0x74);
const QColor TitleColour(0xCA, 0xD3, 0xDF);
const QColor TextColour(0xE2, 0xE6, 0xEC);

constexpr int Corner = 10; // the cut of each corner
constexpr int Margin = 18;
constexpr int TitleHeight = 30;

// The panel's outline: a rectangle with its four corners cut at 45 degrees.
QPolygon CutCorners(const QRect& r, int cut) {
    // Clockwise from the top edge. For a 100 by 60 rectangle at (0, 0) and a cut of 10, right() is
    // 99 and bottom() is 59, so the points begin (10, 0), (89, 0), (99, 10), (99, 49).
    return QPolygon({QPoint(r.left() + cut, r.top()), QPoint(r.right() - cut, r.top()),
                     QPoint(r.right(), r.top() + cut), QPoint(r.right(), r.bottom() - cut),
                     QPoint(r.right() - cut, r.bottom()), QPoint(r.left() + cut, r.bottom()),
                     QPoint(r.left(), r.bottom() - cut), QPoint(r.left(), r.top() + cut)});
}

} // namespace

SkinnedMessageBox::SkinnedMessageBox(QWidget* parent, const QString& title, const QString& text)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("messageBox"));
    setWindowTitle(title);
    setModal(true);

    title_ = new QLabel(title.toUpper(), this);
    title_->setObjectName(QStringLiteral("messageTitle"));
    title_->setFont(SkinFont(12, true));
    title_->setAlignment(Qt::AlignCenter);
    title_->setFixedHeight(TitleHeight);

    text_ = new QLabel(text, this);
    text_->setObjectName(QStringLiteral("messageText"));
    text_->setFont(SkinFont(13, false));
    text_->setWordWrap(true);
    // Without this QLabel would guess the format, and a message that contains markup could be
    // shown as rich text.
    text_->setTextFormat(Qt::PlainText);
    // Selectable text makes the label take left presses itself, so a drag that begins on the words
    // selects them instead of moving the box.
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text_->setMinimumWidth(320);
    text_->setMaximumWidth(480);

    okButton_ = new QPushButton(tr("OK"), this);
    okButton_->setObjectName(QStringLiteral("messageOkButton"));
    okButton_->setFont(SkinFont(12, true));
    okButton_->setDefault(true);
    okButton_->setFixedSize(96, 28);
    okButton_->setCursor(Qt::PointingHandCursor);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    // The two label rules match the object names set above; a renamed label would lose its colour.
    setStyleSheet(QStringLiteral("QLabel#messageTitle { color: %1; letter-spacing: 2px; }"
                                 "QLabel#messageText { color: %2; }"
                                 "QPushButton { color: %2; background: #2F3C53; border: 1px solid %3; }"
                                 "QPushButton:hover { background: #3A4A66; }"
                                 "QPushButton:pressed { background: #1E2736; }"
                                 "QPushButton:focus { border: 1px solid #8FA6B8; }")
                      .arg(TitleColour.name(), TextColour.name(), LineColour.name()));

    auto* layout = new QVBoxLayout(this);
    // The top margin of 6 plus the title's 30 ends at y = 36, where paintEvent() starts the inner
    // panel; change them together.
    layout->setContentsMargins(Margin, 6, Margin, Margin);
    layout->setSpacing(14);
    layout->addWidget(title_);
    layout->addWidget(text_);
    layout->addWidget(okButton_, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

QString SkinnedMessageBox::text() const {
    return text_->text();
}

void SkinnedMessageBox::show(QWidget* parent, const QString& title, const QString& text) {
    SkinnedMessageBox box(parent, title, text);
    // The size must be settled before the box is centred, since the move below uses its width and
    // height.
    box.adjustSize();
    // centred over the window it belongs to, or on the screen when there is none
    const QWidget* over = parent ? parent->window() : nullptr;
    const QRect area = over && over->isVisible() ? over->frameGeometry()
                       : QGuiApplication::primaryScreen()
                           ? QGuiApplication::primaryScreen()->availableGeometry()
                           : QRect();
    // With neither a visible parent window nor a screen the area is a default, invalid QRect, and
    // the box is not moved here.
    if (area.isValid())
        box.move(area.center() - QPoint(box.width() / 2, box.height() / 2));
    box.exec();
}

void SkinnedMessageBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(FrameColour);
    painter.drawPolygon(CutCorners(outer, Corner));
    painter.setPen(LineColour);
    painter.setBrush(PanelColour);
    painter.drawPolygon(CutCorners(outer.adjusted(4, TitleHeight + 6, -5, -5), Corner / 2));
    painter.setPen(LineColour);
    painter.setBrush(Qt::NoBrush);
    // The rim goes on last, without a brush, so that it lies over the frame and leaves the panel
    // visible.
    painter.drawPolygon(CutCorners(outer.adjusted(0, 0, -1, -1), Corner));
}

void SkinnedMessageBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // the cut corners show what is behind the box
    setMask(QRegion(CutCorners(rect(), Corner)));
}

void SkinnedMessageBox::mousePressEvent(QMouseEvent* event) {
    dragging_ = true;
    pressPoint_ = event->position().toPoint();
}

void SkinnedMessageBox::mouseMoveEvent(QMouseEvent* event) {
    // Both points are in the box's own coordinates. Pressed at (40, 10) with the pointer now at
    // (45, 12), the box moves by (5, 2), which brings the pointer back to (40, 10) within it; so
    // pressPoint_ stays fixed during a drag.
    if (dragging_)
        move(pos() + event->position().toPoint() - pressPoint_);
}

void SkinnedMessageBox::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

} // namespace orvane
