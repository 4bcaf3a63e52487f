#pragma once

#include "game/options_file.h"
#include "skin/look.h"
#include "skin/skin.h"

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
class RunLog;

class OptionsDialog final : public SkinnedWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OptionsDialog)
public:
    // `look`: the skin is the branding's where it has one.
    explicit OptionsDialog(const Look& look = Look(), QWidget* parent = nullptr);

    // The error that reading the option file raised while the dialog was made, for the program start to
    // show; the dialog exists all the same.
    std::optional<QString> creationError() const { return creationError_; }

    // Shows the dialog: centred in the screen's work area the first time, where it was left afterwards.
    void showDialog();

    // Where an Apply records the keys it wrote; null (the default): nowhere. The log outlives the dialog.
    void setRunLog(RunLog* log) { log_ = log; }

    // The choices the controls hold.
    GameOptions choices() const;

Q_SIGNALS:
    // The dialog was hidden (Apply, Cancel or the window system's close): the main window is usable again.
    void hidden();

protected:
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private Q_SLOTS:
    void apply();
    void cancel();

private:
    void describeControls();
    void loadOptions();
    void saveOptions();

    // The controls, each with its member name as its object name.
    QLabel* resolutionLabel = nullptr;
    QLabel* colourQualityLabel = nullptr;
    QLabel* refreshRateLabel = nullptr;
    QLabel* lootLabel = nullptr;
    QComboBox* resolutionList = nullptr;
    QComboBox* colourDepthList = nullptr;
    QComboBox* refreshRateList = nullptr;
    QComboBox* lootingList = nullptr;
    QFrame* switchesPanel = nullptr; // holds the two check boxes and their labels
    QLabel* lowDetailsLabel = nullptr;
    QLabel* fullScreenLabel = nullptr;
    QCheckBox* lowDetailsBox = nullptr;
    QCheckBox* fullScreenBox = nullptr;
    QToolButton* applyButton = nullptr;
    QToolButton* cancelButton = nullptr;

    RunLog* log_ = nullptr;
    std::optional<QString> creationError_;
    bool shownBefore_ = false;
};

} // namespace orvane
