/*
 * A tool button anchored by its right edge that sizes itself to its caption. The constructor
 * stores the anchor and the width limits and sets the font; setCaption() then shortens, measures
 * and places the button, so its geometry comes from that call.
 */
#include "skin/text_button.h"

#include <QFontMetrics>
#include <QKeyEvent>

#include <algorithm>

namespace orvane {

namespace {

// room around the words, for the rim
constexpr int Padding = 6;

} // namespace

TextButton::TextButton(QWidget* parent, const QFont& font, int right, int top, int height, int minWidth,
                       int maxWidth)
    : QToolButton(parent), right_(right), top_(top), height_(height), minWidth_(minWidth),
      maxWidth_(maxWidth) {
    setFont(font);
    setAutoRaise(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral(
        "QToolButton { color: #B1C1CF; background: transparent; border: 1px solid transparent; padding: 0; }"
        "QToolButton:hover { color: #E8E8E8; border: 1px solid #56657F; background: rgba(140, 157, 186, 40); "
        "}"
        "QToolButton:pressed { border: 1px solid #8C9DBA; background: rgba(20, 28, 42, 120); }"
        "QToolButton:focus { border: 1px dotted #E2C27A; }"));
}

TextButton::~TextButton() = default;

void TextButton::setCaption(const QString& text) {
    const QFontMetrics metrics(font());
    // a word too long for the room is cut short; its whole is the tool tip
    const QString shown = metrics.elidedText(text, Qt::ElideRight, maxWidth_ - 2 * Padding);
    setText(shown);
    setAccessibleName(text);
    setToolTip(shown == text ? QString() : text);
    // With limits of 60 and 140, words 70 wide give 70 + 12 = 82, and words 20 wide give 32,
    // raised to 60. std::clamp requires minWidth_ not to exceed maxWidth_.
    const int width = std::clamp(metrics.horizontalAdvance(shown) + 2 * Padding, minWidth_, maxWidth_);
    setGeometry(right_ - width, top_, width, height_);
}

void TextButton::keyPressEvent(QKeyEvent* event) {
    // A held Enter clicks once here; its repeats, like other keys, go to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
        event->accept();
        click();
        return;
    }
    QToolButton::keyPressEvent(event);
}

} // namespace orvane
