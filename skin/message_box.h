#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace orvane {

// A message in the launcher's own look: a borderless dark panel with cut corners, a title, the text and
// one OK button. Enter, Space on the button and Esc close it; it can be dragged by its surface.
class SkinnedMessageBox final : public QDialog {
    Q_OBJECT
public:
    SkinnedMessageBox(QWidget* parent, const QString& title, const QString& text);

    QString text() const;

    // Shows the message and returns once the player has closed it.
    static void show(QWidget* parent, const QString& title, const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* title_ = nullptr;
    QLabel* text_ = nullptr;
    QPushButton* okButton_ = nullptr;
    bool dragging_ = false;
    QPoint pressPoint_;
};

} // namespace orvane
