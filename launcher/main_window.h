#pragma once

#include "update/control_surface.h"
#include "launcher/gauge.h"
#include "skin/image_button.h"
#include "launcher/settings.h"
#include "skin/skin.h"
#include "update/state.h"
#include "update/updater.h"

#include <QImage>
#include <QLabel>

class QWebEngineView;

namespace orvane {

class OptionsDialog;

// The launcher's main window: the skin, the news panel, the status line, two gauges and five buttons.
// Its first activation sets the launcher up; closing it ends the program.
class MainWindow final : public SkinnedWindow, public ControlSurface {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    explicit MainWindow(LauncherPaths paths = LauncherPaths::FromEnvironment(), QWidget* parent = nullptr);
    ~MainWindow() override;

    // The options dialog that ImgBtn5 opens; while it shows, this window takes no input.
    void SetOptionsDialog(OptionsDialog* dialog);

    SharedState& State() { return state_; }
    const SharedState& State() const { return state_; }

    // ControlSurface
    void SetStatus(const QString& text) override;
    void SetSelfUpdateNoticeVisible(bool visible) override;
    void SetGaugeMax(Gauge gauge, qint64 maximum) override;
    void SetGaugePos(Gauge gauge, qint64 position) override;
    qint64 GaugePos(Gauge gauge) const override;
    void SetPlayVisible(bool visible) override;
    void SetFullCheckEnabled(bool enabled) override;
    void Repaint() override;
    void ProcessEvents() override;

    // The window's controls, by their layout names; the skin is held by Image1 and only painted as
    // the background.
    GaugeBar* Gauge1 = nullptr;
    GaugeBar* Gauge2 = nullptr;
    QImage Image1;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label5 = nullptr;
    ImageButton* ImgBtn1 = nullptr;
    ImageButton* ImgBtn2 = nullptr;
    ImageButton* ImgBtn3 = nullptr;
    ImageButton* ImgBtn4 = nullptr;
    ImageButton* ImgBtn5 = nullptr;
    QWidget* Panel1 = nullptr;
    QWebEngineView* WebBrowser2 = nullptr; // made with the first navigation, after the window shows
    QWidget* Panel2 = nullptr;

Q_SIGNALS:
    // The close sequence has run: the program ends.
    void Closed();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormActivate();
    void FormClose();
    void ImgBtn1Click();
    void ImgBtn2Click();
    void ImgBtn3Click();
    void ImgBtn4Click();
    void ImgBtn5Click();
    void WebBrowser2NavigateComplete2();

    void InitLauncher();
    void GetUpdates();
    void CheckSelfUpdate();
    void EnsureGameOptions();
    void Navigate(const QString& address);
    void ReleaseLists();
    GaugeBar* GaugeFor(Gauge gauge) const;

    LauncherPaths paths_;
    SharedState state_;
    Updater updater_{state_, *this};
    OptionsDialog* Form1 = nullptr;
    bool activated_ = false;    // the first activation has begun; never reset
    bool closeStarted_ = false; // the close sequence ran (or waits for the window thread's download)
};

} // namespace orvane
