/*
 * Passes the message to SkinnedMessageBox with a fixed title; RunHandler reports caught errors
 * through it.
 */
#include "launcher/error_box.h"

#include "skin/message_box.h"

namespace orvane {

void ShowErrorBox(QWidget* parent, const QString& message) {
    SkinnedMessageBox::show(parent, QStringLiteral("Orvane"), message);
}

} // namespace orvane
