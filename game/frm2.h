#pragma once

#include "skin.h"

namespace orvane {

// The game options dialog: a small skinned window over the game's option file.
class TForm1 : public SkinnedWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

Q_SIGNALS:
    // The dialog was hidden (Apply, Cancel or the window system's close): the main window is usable again.
    void Hidden();

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace orvane
