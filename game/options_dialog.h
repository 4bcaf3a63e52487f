#pragma once

#include "game/options_file.h"
#include "skin/skin.h"

#include <QImage>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QToolButton;

namespace orvane {

// The game options dialog: a small skinned window over the game's option file. It is made once, hidden,
// at program start, reads the option file then, and only hides when closed.
class OptionsDialog final : public SkinnedWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsDialog)
public:
    explicit OptionsDialog(QWidget* parent = nullptr);

    // The error that reading the option file raised while the dialog was made, for the program start to
    // show; the dialog exists all the same.
    std::optional<QString> CreationError() const { return creationError_; }

    // Shows the dialog: centred in the screen's work area the first time, where it was left afterwards.
    void ShowDialog();

    // The choices the controls hold.
    GameOptions Choices() const;

    QComboBox* ComboBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* ComboBox2 = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* ComboBox3 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QComboBox* ComboBox4 = nullptr;
    QLabel* Label4 = nullptr;
    QImage Image1;
    QFrame* Panel1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;

Q_SIGNALS:
    // The dialog was hidden (Apply, Cancel or the window system's close): the main window is usable again.
    void Hidden();

public Q_SLOTS:
    void SpeedButton1Click(); // Apply
    void SpeedButton2Click(); // Cancel

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void LoadOptions();
    void SaveOptions();

    std::optional<QString> creationError_;
    bool shownBefore_ = false;
};

} // namespace orvane
