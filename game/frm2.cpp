#include "frm2.h"

#include <QCloseEvent>
#include <QHideEvent>

namespace orvane {

TForm1::TForm1(QWidget* parent) : SkinnedWindow(parent) {
    setWindowTitle(QStringLiteral("Form1"));
    setFixedSize(200, 250);
}

void TForm1::hideEvent(QHideEvent* event) {
    SkinnedWindow::hideEvent(event);
    if (!event->spontaneous())
        Q_EMIT Hidden();
}

void TForm1::closeEvent(QCloseEvent* event) {
    // the dialog lives as long as the program: a close only hides it
    event->ignore();
    hide();
}

} // namespace orvane
