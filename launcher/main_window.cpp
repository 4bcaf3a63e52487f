#include "launcher/main_window.h"

#include "game/game_launch.h"
#include "game/options_dialog.h"
#include "launcher/error_box.h"
#include "launcher/gauge.h"
#include "skin/image_button.h"
#include "skin/text_button.h"
#include "update/pass/update_session.h"
#include "util/errors.h"
#include "util/run_log.h"
#include "util/runfile.h"
#include "util/version.h"

#include <QAccessible>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#if QT_CONFIG(opengl)
#include <QOpenGLWidget>
#endif
#include <QPixmap>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>

namespace orvane {
namespace {

const QColor StatusColour(0x5E, 0x7F, 0x8F);
const QColor DetailColour(0x8F, 0xA6, 0xB8);
// against the skin's dark panels this reads at a contrast above 4.5:1
const QColor ErrorColour(0xFF, 0x6B, 0x6B);
const QColor FooterColour(0x10, 0x15, 0x1D);
// the launch pass begins at the first activation, or this long after the first show
constexpr int StartWithoutActivationMs = 500;
// the download limits the window offers, in KiB/s (0: none); a MB here is 1024 KiB
constexpr qint64 SpeedChoicesKiB[] = {0, 1024, 5 * 1024};

void SetTextColour(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, colour);
    label.setPalette(palette);
}

// Screen readers read the status and detail lines again whenever they change, as live regions.
void Announce(QLabel& label) {
    QAccessibleEvent event(&label, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void Describe(QWidget& control, const QString& name, const QString& description) {
    control.setAccessibleName(name);
    control.setAccessibleDescription(description);
}

QLabel* MakeLabel(QWidget* parent, const QString& objectName, const QString& text, const QRect& geometry,
                  const QColor& colour, Qt::Alignment alignment, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setFont(font);
    // a longer text (another language) widens a left-aligned label rather than losing its end
    QRect area = geometry;
    if (alignment & Qt::AlignLeft)
        area.setWidth(std::max(area.width(), label->sizeHint().width()));
    label->setGeometry(area);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAutoFillBackground(false); // the skin shows around the text
    return label;
}

ImageButton* MakeButton(QWidget* parent, const Look& look, const QString& objectName, const QString& pictures,
                        const QRect& geometry) {
    auto* button = new ImageButton(parent);
    button->setObjectName(objectName);
    button->setGeometry(geometry);
    const QString base = QStringLiteral(":/assets/") + pictures;
    button->setPictures(look.picture(base + QStringLiteral("_normal.png")),
                        look.picture(base + QStringLiteral("_hover.png")),
                        look.picture(base + QStringLiteral("_down.png")));
    return button;
}

QWidget* MakePanel(QWidget* parent, const QString& objectName, const QRect& geometry, const QColor& colour) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(objectName);
    panel->setGeometry(geometry);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    return panel;
}

GaugeBar* MakeGauge(QWidget* parent, const QString& objectName, const QColor& fill, const QRect& geometry) {
    auto* gauge = new GaugeBar(fill, Qt::black, parent);
    gauge->setObjectName(objectName);
    gauge->setGeometry(geometry);
    return gauge;
}

} // namespace

MainWindow::MainWindow(LauncherPaths paths, const Look& look, QWidget* parent)
    : SkinnedWindow(parent), paths_(std::move(paths)), brandedIcon_(look.branding().iconPng) {
    // Without a title bar the caption only names the window to the desktop (task bar, switcher).
    setWindowTitle(QStringLiteral("Orvane"));
    // the version players give when they ask the server's support for help
    setToolTip(QStringLiteral("Orvane %1").arg(OrvaneVersion()));
    setFixedSize(800, 599);
    setFont(SkinFont(11));
    // skinned and shaped before it is ever shown: the first frame on screen is the skin
    setSkin(look.skin(QStringLiteral(":/assets/skin.png")));

    // creation order is drawing order: later controls lie over earlier ones, the panels over all
    fileGauge_ = MakeGauge(this, QStringLiteral("fileGauge"), QColor(0x3E, 0x5B, 0x96), {128, 531, 318, 5});
    totalGauge_ = MakeGauge(this, QStringLiteral("totalGauge"), QColor(0x8E, 0x41, 0x49), {128, 546, 318, 5});
    const QColor caption(0xB1, 0xC1, 0xCF);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop;
    MakeLabel(this, QStringLiteral("fileGaugeCaption"), tr("File Download"), {34, 525, 75, 13}, caption, left,
              SkinFont(11));
    MakeLabel(this, QStringLiteral("totalGaugeCaption"), tr("Total Progress"), {34, 541, 71, 13}, caption,
              left, SkinFont(11));
    statusLabel_ = MakeLabel(this, QStringLiteral("statusLabel"), tr("... Loading ..."), {128, 512, 318, 13},
                             StatusColour, Qt::AlignHCenter | Qt::AlignTop, SkinFont(11));
    selfUpdateLabel_ = MakeLabel(
        this, QStringLiteral("selfUpdateLabel"), tr("SELF-UPDATE IN PROGRESS! PLEASE WAIT!"),
        {112, 506, 351, 21}, QColor(0xFF, 0x00, 0x00), Qt::AlignHCenter | Qt::AlignTop, SkinFont(13, true));
    selfUpdateLabel_->hide();
    // the line under the status takes the footer strip, over the skin's tagline, while it has something to
    // say
    detailLabel_ = MakeLabel(this, QStringLiteral("detailLabel"), QString(), {24, 578, 752, 16}, DetailColour,
                             Qt::AlignHCenter | Qt::AlignVCenter, SkinFont(11));
    detailLabel_->setAutoFillBackground(true);
    QPalette strip = detailLabel_->palette();
    strip.setColor(QPalette::Window, FooterColour);
    detailLabel_->setPalette(strip);
    detailLabel_->hide();
    playButton_ =
        MakeButton(this, look, QStringLiteral("playButton"), QStringLiteral("play"), {686, 485, 96, 99});
    playButton_->hide();
    fullCheckButton_ = MakeButton(this, look, QStringLiteral("fullCheckButton"), QStringLiteral("fullcheck"),
                                  {469, 506, 101, 27});
    exitButton_ =
        MakeButton(this, look, QStringLiteral("exitButton"), QStringLiteral("exit"), {469, 536, 101, 27});
    closeButton_ =
        MakeButton(this, look, QStringLiteral("closeButton"), QStringLiteral("close"), {768, 15, 20, 20});
    optionsButton_ =
        MakeButton(this, look, QStringLiteral("optionsButton"), QStringLiteral("options"), {713, 19, 52, 15});
    // in the status panel's free corner, left of the status line, ending where the gauges begin
    pauseButton_ = new TextButton(this, SkinFont(11), 122, 505, 17, 48, 94);
    pauseButton_->setObjectName(QStringLiteral("pauseButton"));
    pauseButton_->setCaption(tr("Pause"));
    pauseButton_->hide();
    // at the detail line's end, offered while it tells of a failure: the log has the whole story
    logButton_ = new TextButton(this, SkinFont(11), 776, 578, 16, 36, 90);
    logButton_->setObjectName(QStringLiteral("logButton"));
    logButton_->setCaption(tr("Log"));
    logButton_->hide();
    connect(logButton_, &TextButton::clicked, this, [this] { openLog(); });
    // beside EXIT, in the free strip before PLAY; shown once the settings are read
    speedButton_ = new TextButton(this, SkinFont(11), 682, 541, 17, 60, 106);
    speedButton_->setObjectName(QStringLiteral("speedButton"));
    speedButton_->hide();
    newsFrame_ = MakePanel(this, QStringLiteral("newsFrame"), {14, 46, 774, 434}, Qt::black);
    newsFrame_->hide();
    newsHolder_ = MakePanel(newsFrame_, QStringLiteral("newsHolder"), {-2, -2, 790, 450}, Qt::black);
    // The browser engine draws through OpenGL. A window made without that ability is made anew when the
    // browser arrives, which the player sees as the window blinking: make it able from the start
    // (not on the screenless platforms, which draw without OpenGL).
#if QT_CONFIG(opengl)
    const QString platform = QGuiApplication::platformName();
    if (platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal"))
        (new QOpenGLWidget(newsHolder_))->hide();
#endif

    describeControls();

    connect(playButton_, &ImageButton::clicked, this, [this] { RunHandler(this, [this] { startGame(); }); });
    connect(fullCheckButton_, &ImageButton::clicked, this, &MainWindow::startFullCheck);
    connect(exitButton_, &ImageButton::clicked, this, &QWidget::close);
    connect(closeButton_, &ImageButton::clicked, this, &QWidget::close);
    connect(optionsButton_, &ImageButton::clicked, this, &MainWindow::openOptions);
    connect(pauseButton_, &QToolButton::clicked, this, &MainWindow::togglePause);
    connect(speedButton_, &QToolButton::clicked, this,
            [this] { RunHandler(this, [this] { chooseNextSpeed(); }); });
}

MainWindow::~MainWindow() = default;

void MainWindow::describeControls() {
    Describe(*playButton_, tr("Play"), tr("Starts the game and closes the launcher"));
    Describe(*fullCheckButton_, tr("Full check"),
             tr("Checks every game file and downloads those that differ"));
    Describe(*exitButton_, tr("Exit"), tr("Closes the launcher"));
    Describe(*optionsButton_, tr("Game options"), tr("Opens the game's video and party options"));
    Describe(*closeButton_, tr("Close"), tr("Closes the launcher"));
    pauseButton_->setAccessibleDescription(tr("Pauses the downloads"));
    Describe(*fileGauge_, tr("File download"), tr("Progress of the file being downloaded"));
    Describe(*totalGauge_, tr("Total progress"), tr("Progress of the whole check"));
    statusLabel_->setAccessibleDescription(tr("Update status"));
    detailLabel_->setAccessibleDescription(tr("Details of the update"));
    logButton_->setAccessibleDescription(tr("Opens this run's log in the desktop's viewer"));
    // Tab goes from the main actions to the header's buttons
    setTabOrder(playButton_, fullCheckButton_);
    setTabOrder(fullCheckButton_, exitButton_);
    setTabOrder(exitButton_, speedButton_);
    setTabOrder(speedButton_, optionsButton_);
    setTabOrder(optionsButton_, closeButton_);
    setTabOrder(closeButton_, logButton_);
}

void MainWindow::setOptionsDialog(OptionsDialog* dialog) {
    optionsDialog_ = dialog;
    if (optionsDialog_) {
        // the options applied go to this run's log with what the passes did
        optionsDialog_->setRunLog(paths_.log);
        connect(optionsDialog_, &OptionsDialog::hidden, this, [this] { setEnabled(true); });
    }
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        RunHandler(this, [this] { activateFirstTime(); });
    return SkinnedWindow::event(event);
}

void MainWindow::showEvent(QShowEvent* event) {
    SkinnedWindow::showEvent(event);
    if (shown_)
        return;
    shown_ = true;
    // without a window manager (a kiosk, many launchers on one screen) a window may never be activated:
    // the pass starts shortly after the first show all the same, whichever comes first
    QTimer::singleShot(StartWithoutActivationMs, this,
                       [this] { RunHandler(this, [this] { activateFirstTime(); }); });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!closing_) {
        closing_ = true;
        RunHandler(this, [this] { closeSequence(); });
        Q_EMIT closed();
    }
    // closing always ends the program, whatever the sequence ran into
    event->accept();
}

void MainWindow::activateFirstTime() {
    // a window closed before its first activation (a termination request at start) sets up nothing
    if (activated_ || closing_)
        return;
    // set before anything else: a set-up that fails is not tried again in this run
    activated_ = true;
    setUpLauncher();
    showNews(setup_->settings.newsUrl);
    session_->startLaunchPass();
}

void MainWindow::setUpLauncher() {
    setup_ = SetUpLauncher(paths_, brandedIcon_);
    speedKiB_ = setup_->settings.maxSpeedKiB;
    makeSession();
    showSpeed();
    speedButton_->show();
}

void MainWindow::makeSession() {
    SessionConfig config;
    config.gameDir = setup_->appDir;
    config.updatesUrl = setup_->settings.updatesUrl;
    config.launcherName = QFileInfo(paths_.exePath).fileName();
    config.userAgent = config.launcherName;
    config.scriptRunner = paths_.scriptRunner;
    config.hostsFile = paths_.hostsFile;
    config.mirrors = setup_->settings.mirrors;
    config.transfers.maxConnections = setup_->settings.maxConnections;
    config.transfers.maxBytesPerSecond = speedKiB_ * 1024;
    sessionSpeedKiB_ = speedKiB_;
    config.log = paths_.log;
    // the build's keys and the operator's in updater.ini together; a key there that cannot be read stops
    // the set-up rather than leave the list unchecked
    config.updateKeys = ParsePublicKeys(paths_.updateKeys + setup_->settings.updateKeys);
    config.stateDir = paths_.stateDir;
    session_ = std::make_unique<UpdateSession>(std::move(config));
    connectSession();
}

void MainWindow::connectSession() {
    UpdateSession* session = session_.get();
    connect(session, &UpdateSession::statusChanged, this, &MainWindow::showStatus);
    connect(session, &UpdateSession::detailChanged, this, &MainWindow::showDetail);
    connect(session, &UpdateSession::busyChanged, this, [this](bool busy) {
        playButton_->setVisible(!busy);
        fullCheckButton_->setEnabled(!busy);
        showPauseFor(busy);
    });
    connect(session, &UpdateSession::fileProgress, this, [this](qint64 done, qint64 total) {
        if (total > 0 && session_->running() && pauseButton_->isHidden()) {
            showPauseFor(true);
            pauseButton_->show();
        }
        fileGauge_->SetMax(total);
        fileGauge_->SetPos(done);
    });
    connect(session, &UpdateSession::totalProgress, this, [this](qint64 done, qint64 total) {
        totalGauge_->SetMax(total);
        totalGauge_->SetPos(done);
    });
    connect(session, &UpdateSession::selfUpdateStarted, selfUpdateLabel_, &QWidget::show);
    connect(session, &UpdateSession::passFinished, this, &MainWindow::onPassFinished);
}

void MainWindow::showPauseFor(bool busy) {
    // a pass is busy twice (its list, then its files) and stays paused between: the caption follows
    // the session, never the clicks alone
    if (!busy)
        pauseButton_->hide();
    const bool paused = session_ && session_->paused();
    pauseButton_->setCaption(paused ? tr("Resume") : tr("Pause"));
    pauseButton_->setAccessibleDescription(paused ? tr("Continues the downloads where they stopped")
                                                  : tr("Pauses the downloads"));
}

void MainWindow::togglePause() {
    if (!session_)
        return;
    if (session_->paused())
        session_->resume();
    else
        session_->pause();
    showPauseFor(true);
}

void MainWindow::chooseNextSpeed() {
    if (!setup_)
        return;
    const auto* at = std::find(std::begin(SpeedChoicesKiB), std::end(SpeedChoicesKiB), speedKiB_);
    // a limit the operator wrote by hand is left for the first choice, none
    const qint64 next =
        at == std::end(SpeedChoicesKiB) || at + 1 == std::end(SpeedChoicesKiB) ? SpeedChoicesKiB[0] : at[1];
    SaveMaxSpeed(setup_->appDir, next);
    speedKiB_ = next;
    if (paths_.log)
        paths_.log->write(
            QStringLiteral("settings: MaxSpeed=%1 chosen in the window, for the next pass").arg(next));
    showSpeed();
}

void MainWindow::showSpeed() {
    QString caption = tr("Limit: none");
    if (speedKiB_ > 0 && speedKiB_ % 1024 == 0)
        caption = tr("Limit: %1 MB/s").arg(speedKiB_ / 1024);
    else if (speedKiB_ > 0)
        caption = tr("Limit: %1 KB/s").arg(speedKiB_);
    speedButton_->setCaption(caption);
    speedButton_->setAccessibleDescription(
        tr("The most the downloads may take: none, 1 MB/s or 5 MB/s; it applies from the next pass"));
}

void MainWindow::startFullCheck() {
    if (!session_ || session_->running() || closing_)
        return;
    // the session keeps the settings it was made with; it holds nothing a new one would not fetch again
    if (sessionSpeedKiB_ != speedKiB_)
        makeSession();
    session_->startFullCheck();
}

void MainWindow::onPassFinished(const PassResult& result) {
    showPauseFor(false); // the session is no longer paused
    // a step that ended the pass before its files (the manifest could not be stored, the hosts file
    // could not be written, a broken self entry) is shown as any other error of a handler
    if (!result.error.isEmpty() && !closing_)
        ShowErrorBox(this, result.error);
}

void MainWindow::showStatus(const QString& text, bool error) {
    statusLabel_->setText(text);
    SetTextColour(*statusLabel_, error ? ErrorColour : StatusColour);
    Announce(*statusLabel_);
}

void MainWindow::showDetail(const QString& text, bool error) {
    // an error names where its whole story is, for the player to send to the server's support
    QString logMention;
    if (error && !text.isEmpty() && paths_.log && !paths_.log->path().isEmpty()) {
        QString log = paths_.log->path();
        const QString home = paths_.home + u'/';
        if (!paths_.home.isEmpty() && log.startsWith(home))
            log = QStringLiteral("~/") + log.mid(home.size());
        logMention = tr(" \u00b7 log: %1").arg(log);
    }
    logButton_->setVisible(!logMention.isEmpty());
    // a long text is cut in its middle, where the paths are, so the cause at its end and the log's place
    // stay readable; the whole text is the tooltip
    const QFontMetrics metrics(detailLabel_->font());
    // the line is centred: the button's room is kept on both sides so a long text never runs under it
    const int buttonRoom = logButton_->isVisible() ? 2 * (logButton_->width() + 4) : 0;
    const int room = detailLabel_->width() - 8 - buttonRoom - metrics.horizontalAdvance(logMention);
    const QString fitted = metrics.elidedText(text, Qt::ElideMiddle, room);
    detailLabel_->setText(fitted + logMention);
    detailLabel_->setToolTip(fitted == text ? QString() : text + logMention);
    SetTextColour(*detailLabel_, error ? ErrorColour : DetailColour);
    detailLabel_->setVisible(!text.isEmpty());
    Announce(*detailLabel_);
}

void MainWindow::openLog() {
    // only the launcher's own log, by the desktop's viewer for its type: nothing from a server is run
    if (paths_.log && !paths_.log->path().isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(paths_.log->path()));
}

void MainWindow::showNews(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // only web pages: a local file or another scheme in the settings is not opened
    if (!IsNewsUrl(url))
        return;
    if (!newsBrowser_) {
        if (!newsBrowserMaker_)
            return;
        newsBrowser_ = newsBrowserMaker_(*newsHolder_, [this] { newsFrame_->show(); });
    }
    newsBrowser_->load(url);
}

void MainWindow::startGame() {
    if (!setup_)
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // the game is given the screen's size in device pixels, whatever the launcher's own scale
    EnsureGameOptions(setup_->appDir,
                      screen ? (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize() : QSize());
    try {
        StartGame(setup_->appDir);
    } catch (const Error& error) {
        // the box tells the player; the log keeps it for the server's support
        if (paths_.log)
            paths_.log->write(QStringLiteral("play refused: ") + error.message());
        throw;
    }
    if (paths_.log)
        paths_.log->write(QStringLiteral("play: the game was started"));
    close();
}

void MainWindow::openOptions() {
    if (!optionsDialog_)
        return;
    setEnabled(false);
    optionsDialog_->showDialog();
}

void MainWindow::closeSequence() {
    // the pass stops at its next chunk, hash block or entry; the worker never waits for this thread
    if (session_) {
        session_->stop();
        session_->wait();
    }
    // every run starts from a freshly downloaded manifest; nothing to delete before the set-up
    if (setup_)
        QFile::remove(setup_->appDir + QString::fromLatin1(Manifest::FileName));
}

} // namespace orvane
