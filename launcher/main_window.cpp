#include "launcher/main_window.h"

#include "launcher/error_box.h"
#include "game/options_dialog.h"
#include "game/game_launch.h"
#include "game/hosts.h"
#include "launcher/news_page.h"
#include "update/selfupdate.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QOpenGLWidget>
#include <QPixmap>
#include <QScreen>
#include <QWebEngineView>

namespace orvane {
namespace {

QFont LauncherFont(int pixelSize, bool bold = false) {
    QFont font;
    // metric-close stand-ins where the designed face is not installed
    font.setFamilies(
        {QStringLiteral("Segoe UI"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, const QRect& geometry, const QColor& colour,
                  Qt::Alignment alignment, const QFont& font) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    label->setFont(font);
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAutoFillBackground(false); // the skin shows around the text
    return label;
}

ImageButton* MakeButton(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* button = new ImageButton(parent);
    button->setGeometry(geometry);
    const QString base = QStringLiteral(":/assets/") + name;
    button->SetPic(QPixmap(base + QStringLiteral("_normal.png")));
    button->SetPicUp(QPixmap(base + QStringLiteral("_hover.png")));
    button->SetPicDown(QPixmap(base + QStringLiteral("_down.png")));
    return button;
}

QWidget* MakePanel(QWidget* parent, const QRect& geometry, const QColor& colour) {
    auto* panel = new QWidget(parent);
    panel->setGeometry(geometry);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    return panel;
}

} // namespace

MainWindow::MainWindow(LauncherPaths paths, QWidget* parent) : SkinnedWindow(parent), paths_(std::move(paths)) {
    // Without a title bar the caption only names the window to the desktop (task bar, switcher).
    setWindowTitle(QStringLiteral("Orvane"));
    setFixedSize(800, 599);
    setFont(LauncherFont(11));
    Image1 = QImage(QStringLiteral(":/assets/skin.png"));

    // creation order is drawing order: later controls lie over earlier ones, the panels over all
    Gauge1 = new GaugeBar(QColor(0x3E, 0x5B, 0x96), Qt::black, this);
    Gauge1->setGeometry(128, 531, 318, 5);
    Gauge2 = new GaugeBar(QColor(0x8E, 0x41, 0x49), Qt::black, this);
    Gauge2->setGeometry(128, 546, 318, 5);
    const QColor caption(0xB1, 0xC1, 0xCF);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignTop;
    Label1 =
        MakeLabel(this, QStringLiteral("File Download"), {34, 525, 75, 13}, caption, left, LauncherFont(11));
    Label2 =
        MakeLabel(this, QStringLiteral("Total Progress"), {34, 541, 71, 13}, caption, left, LauncherFont(11));
    Label3 = MakeLabel(this, QStringLiteral("... Loading ..."), {128, 512, 318, 13}, QColor(0x5E, 0x7F, 0x8F),
                       Qt::AlignHCenter | Qt::AlignTop, LauncherFont(11));
    Label5 = MakeLabel(this, QStringLiteral("SELF-UPDATE IN PROGRESS! PLEASE WAIT!"), {112, 506, 351, 21},
                       QColor(0xFF, 0x00, 0x00), Qt::AlignHCenter | Qt::AlignTop, LauncherFont(13, true));
    Label5->hide();
    ImgBtn1 = MakeButton(this, QStringLiteral("play"), {686, 485, 96, 99});
    ImgBtn1->hide();
    ImgBtn2 = MakeButton(this, QStringLiteral("fullcheck"), {469, 506, 101, 27});
    ImgBtn3 = MakeButton(this, QStringLiteral("exit"), {469, 536, 101, 27});
    ImgBtn4 = MakeButton(this, QStringLiteral("close"), {768, 15, 20, 20});
    ImgBtn5 = MakeButton(this, QStringLiteral("options"), {713, 19, 52, 15});
    Panel1 = MakePanel(this, {14, 46, 774, 434}, Qt::black);
    Panel1->hide();
    // larger than its frame and shifted up and left: the page's edges are clipped
    Panel2 = MakePanel(Panel1, {-2, -2, 790, 450}, Qt::black);
    // The browser draws through OpenGL. A window made without that ability is made anew when the
    // browser arrives, which the player sees as the window blinking: make it able from the start
    // (not on the screenless platforms, which draw without OpenGL).
    const QString platform = QGuiApplication::platformName();
    if (platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal"))
        (new QOpenGLWidget(Panel2))->hide();

    connect(ImgBtn1, &ImageButton::OnClick, this, [this] { RunHandler(this, [this] { ImgBtn1Click(); }); });
    connect(ImgBtn2, &ImageButton::OnClick, this, [this] { RunHandler(this, [this] { ImgBtn2Click(); }); });
    connect(ImgBtn3, &ImageButton::OnClick, this, [this] { RunHandler(this, [this] { ImgBtn3Click(); }); });
    connect(ImgBtn4, &ImageButton::OnClick, this, [this] { RunHandler(this, [this] { ImgBtn4Click(); }); });
    connect(ImgBtn5, &ImageButton::OnClick, this, [this] { RunHandler(this, [this] { ImgBtn5Click(); }); });

    updater_.CheckSelfUpdate = [this] { CheckSelfUpdate(); };
    updater_.ModifyHosts = [this] { orvane::ModifyHosts(state_.manifestPath(), paths_.hostsFile); };
    // a close that came in while a download ran on this thread finishes once that download unwound
    connect(&updater_, &Updater::WindowThreadWorkEnded, this, [this] {
        if (closeStarted_)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
}

MainWindow::~MainWindow() = default;

void MainWindow::SetOptionsDialog(OptionsDialog* dialog) {
    Form1 = dialog;
    if (Form1)
        connect(Form1, &OptionsDialog::Hidden, this, [this] { setEnabled(true); });
}

bool MainWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        RunHandler(this, [this] { FormActivate(); });
    return SkinnedWindow::event(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    closeStarted_ = true;
    RunHandler(this, [this] { FormClose(); });
    if (updater_.BusyOnWindowThread()) {
        // The launch pass is inside a download on this thread: the download stops at its next chunk,
        // and the lists it uses are released only once it has unwound (WindowThreadWorkEnded).
        event->ignore();
        return;
    }
    // closing always ends the program, whatever the sequence ran into
    event->accept();
    Q_EMIT Closed();
}

void MainWindow::FormActivate() {
    if (activated_)
        return;
    // set before anything else: a set-up that fails is not tried again in this run
    activated_ = true;
    InitLauncher();
    GetUpdates();
}

void MainWindow::InitLauncher() {
    SetUpLauncherState(state_, paths_);
    ApplySkin(*this, Image1);
    Navigate(state_.SettingsList->at(0));
}

void MainWindow::Navigate(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    // only web pages: a local file or another scheme in the settings is not opened
    if (!IsNewsUrl(url))
        return;
    if (!WebBrowser2) {
        WebBrowser2 = new QWebEngineView(Panel2);
        WebBrowser2->setPage(new NewsPage(WebBrowser2));
        WebBrowser2->setGeometry(0, 0, Panel2->width(), Panel2->height());
        connect(WebBrowser2, &QWebEngineView::loadFinished, this, [this](bool ok) {
            if (ok)
                WebBrowser2NavigateComplete2();
        });
        WebBrowser2->show();
    }
    WebBrowser2->load(url);
}

void MainWindow::WebBrowser2NavigateComplete2() {
    Panel1->show();
}

void MainWindow::GetUpdates() {
    updater_.GetUpdates();
}

void MainWindow::CheckSelfUpdate() {
    DownloadContext download = updater_.WindowDownloadContext();
    orvane::CheckSelfUpdate(state_, *this, download);
}

void MainWindow::EnsureGameOptions() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    orvane::EnsureGameOptions(state_.AppDir, screen ? screen->size() : QSize());
}

void MainWindow::ImgBtn1Click() {
    if (!state_.isSetUp())
        return;
    EnsureGameOptions();
    StartGame(state_.AppDir);
    close();
}

void MainWindow::ImgBtn2Click() {
    if (!state_.isSetUp())
        return;
    updater_.ImgBtn2Click();
}

void MainWindow::ImgBtn3Click() {
    close();
}

void MainWindow::ImgBtn4Click() {
    close();
}

void MainWindow::ImgBtn5Click() {
    if (!Form1)
        return;
    setEnabled(false);
    Form1->ShowDialog();
}

void MainWindow::FormClose() {
    // raises the stop request and waits for a running worker while carrying out its window steps
    updater_.StopAndWait();
    if (updater_.BusyOnWindowThread())
        return; // finished by the close that follows WindowThreadWorkEnded
    ReleaseLists();
}

void MainWindow::ReleaseLists() {
    state_.SettingsList.reset();
    state_.FullCheckList.reset();
    state_.StartupList.reset();
    // every run starts from a freshly downloaded manifest; nothing to delete before the set-up
    if (!state_.AppDir.isEmpty())
        QFile::remove(state_.manifestPath());
}

GaugeBar* MainWindow::GaugeFor(Gauge gauge) const {
    return gauge == Gauge::File ? Gauge1 : Gauge2;
}

void MainWindow::SetStatus(const QString& text) {
    Label3->setText(text);
}

void MainWindow::SetSelfUpdateNoticeVisible(bool visible) {
    Label5->setVisible(visible);
}

void MainWindow::SetGaugeMax(Gauge gauge, qint64 maximum) {
    GaugeFor(gauge)->SetMax(maximum);
}

void MainWindow::SetGaugePos(Gauge gauge, qint64 position) {
    GaugeFor(gauge)->SetPos(position);
}

qint64 MainWindow::GaugePos(Gauge gauge) const {
    return GaugeFor(gauge)->Pos();
}

void MainWindow::SetPlayVisible(bool visible) {
    ImgBtn1->setVisible(visible);
}

void MainWindow::SetFullCheckEnabled(bool enabled) {
    ImgBtn2->setEnabled(enabled);
}

void MainWindow::Repaint() {
    repaint();
}

void MainWindow::ProcessEvents() {
    QCoreApplication::processEvents();
}

} // namespace orvane
