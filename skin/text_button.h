#pragma once

#include <QToolButton>

namespace orvane {

// A flat button of words drawn over the skin: the skin shows through it, a thin rim appears while the
// pointer is over it, a gold dotted rim while it has the focus. Space and Enter press it; screen readers
// see a push button named by its whole text. Its width follows its text in its own
// font, between `minWidth` and `maxWidth`, growing to the left from `right` so a longer word in
// another language still ends where the layout placed it. Window's thread only.
class TextButton final : public QToolButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextButton)

public:
    TextButton(QWidget* parent, const QFont& font, int right, int top, int height, int minWidth,
               int maxWidth);
    ~TextButton() override;

    // Sets the words (and the accessible name) and fits the width to them.
    void setCaption(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    const int right_;
    const int top_;
    const int height_;
    const int minWidth_;
    const int maxWidth_;
};

} // namespace orvane
