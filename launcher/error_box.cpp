#include "launcher/error_box.h"

#include <QMessageBox>

namespace orvane {

void ShowErrorBox(QWidget* parent, const QString& message) {
    QMessageBox::critical(parent, QStringLiteral("Orvane"), message);
}

} // namespace orvane
