#pragma once

#include "launcher/news_browser.h"
#include "launcher/settings.h"
#include "skin/look.h"
#include "skin/skin.h"

#include <memory>
#include <optional>

class QLabel;

namespace orvane {

class GaugeBar;
class ImageButton;
class TextButton;
class OptionsDialog;
class UpdateSession;
struct PassResult;

// The launcher's main window: the skin, the news panel, the status line, two gauges and five buttons.
// Its first activation sets the launcher up and starts the launch pass; it then only listens to the
// update session's signals. Closing it stops the session, waits for it and ends the program. Controls
// carry object names ("statusLabel", "playButton", ...) by which tests and tools find them. Window's
// thread only.
class MainWindow final : public SkinnedWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)
public:
    // `look`: the operator's branding where it fits, else the built-in pictures.
    explicit MainWindow(LauncherPaths paths = LauncherPaths::FromEnvironment(), const Look& look = Look(),
                        QWidget* parent = nullptr);
    ~MainWindow() override;

    // What makes the news panel's browser on the first navigation; without one (the default) no news
    // is shown.
    void setNewsBrowserMaker(NewsBrowserMaker maker) { newsBrowserMaker_ = std::move(maker); }

    // The options dialog that the options button opens; while it shows, this window takes no input.
    void setOptionsDialog(OptionsDialog* dialog);

    // What the first activation set up; empty before it (or when it failed).
    const std::optional<LauncherSetup>& setup() const { return setup_; }
    // The running session; null before the first activation.
    UpdateSession* session() const { return session_.get(); }

Q_SIGNALS:
    // The close sequence has run: the program ends.
    void closed();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void describeControls();
    void activateFirstTime();
    void setUpLauncher();
    // A session over the settings read at set-up, with the download limit last chosen.
    void makeSession();
    void showNews(const QString& address);
    void connectSession();
    void onPassFinished(const PassResult& result);
    void showStatus(const QString& text, bool error);
    void showDetail(const QString& text, bool error);
    void startGame();
    // The run log in the desktop's viewer.
    void openLog();
    void openOptions();
    void closeSequence();
    // The pause control follows the session: shown from a pass's first download to its end.
    void showPauseFor(bool busy);
    void togglePause();
    // The download limit: the next of its choices, written to updater.ini; a session made with another
    // limit is made anew before the next pass, so the running pass keeps the one it began with.
    void chooseNextSpeed();
    void showSpeed();
    void startFullCheck();

    LauncherPaths paths_;
    QByteArray brandedIcon_; // the branding's icon.png for the desktop; empty: the built-in one
    std::optional<LauncherSetup> setup_;
    std::unique_ptr<UpdateSession> session_;
    OptionsDialog* optionsDialog_ = nullptr;
    bool activated_ = false; // the first activation has begun; never reset
    bool shown_ = false;     // the first show has armed the start that needs no activation
    bool closing_ = false;

    GaugeBar* fileGauge_ = nullptr;
    GaugeBar* totalGauge_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* detailLabel_ = nullptr;
    QLabel* selfUpdateLabel_ = nullptr;
    ImageButton* playButton_ = nullptr;
    ImageButton* fullCheckButton_ = nullptr;
    ImageButton* exitButton_ = nullptr;
    ImageButton* closeButton_ = nullptr;
    ImageButton* optionsButton_ = nullptr;
    TextButton* pauseButton_ = nullptr; // "pauseButton": pauses and resumes the running pass's downloads
    TextButton* logButton_ = nullptr;   // "logButton": opens the run log, beside a failure's detail line
    TextButton* speedButton_ = nullptr; // "speedButton": the download limit, KiB/s in speedKiB_
    qint64 speedKiB_ = 0;               // the limit chosen (0: none)
    qint64 sessionSpeedKiB_ = 0;        // the limit session_ was made with
    QWidget* newsFrame_ = nullptr;      // hidden until the first page has loaded
    QWidget* newsHolder_ = nullptr;     // larger than its frame: the page's edges are clipped
    NewsBrowserMaker newsBrowserMaker_;
    std::unique_ptr<NewsBrowser> newsBrowser_; // made with the first navigation, after the window shows
};

} // namespace orvane
