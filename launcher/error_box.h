#pragma once

#include "util/errors.h"

#include <QString>

#include <exception>
#include <utility>

class QWidget;

namespace orvane {

// The error box: a message in the launcher's look, titled with the application's title.
void ShowErrorBox(QWidget* parent, const QString& message);

// Runs one event handler; an error that escapes it is shown in the error box and ends the handler there.
template <class Handler> void RunHandler(QWidget* parent, Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const Error& error) {
        ShowErrorBox(parent, error.message());
    } catch (const std::exception& error) {
        ShowErrorBox(parent, QString::fromLocal8Bit(error.what()));
    }
}

} // namespace orvane
