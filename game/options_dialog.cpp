#include "game/options_dialog.h"

#include "game/screen_modes.h"
#include "skin/message_box.h"
#include "util/errors.h"
#include "util/run_log.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QHideEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

namespace orvane {

namespace {

QFont UiFont(const QString& family) {
    QFont font;
    // the layout was drawn for these faces; metric-compatible ones stand in where they are missing
    font.setFamilies(
        {family, QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}

// The labels' room inside the skin's inner frame (its rim at x 10.5, two pixels kept clear of it).
constexpr int FrameTextLeft = 13;
constexpr int SmallestLabelPixels = 9;

// Makes `label`'s text fit in `room` pixels: a smaller face first, down to a size still read easily,
// then the text cut short, the whole of it kept in the tool tip.
void FitText(QLabel& label, int room) {
    QFont font = label.font();
    while (label.sizeHint().width() > room && font.pixelSize() > SmallestLabelPixels) {
        font.setPixelSize(font.pixelSize() - 1);
        label.setFont(font);
    }
    if (label.sizeHint().width() <= room)
        return;
    const QString whole = label.text();
    const int slack = label.sizeHint().width() - QFontMetrics(font).horizontalAdvance(whole);
    label.setText(QFontMetrics(font).elidedText(whole, Qt::ElideRight, std::max(0, room - slack)));
    label.setToolTip(whole);
}

// A label whose text may reach from `leftLimit` to `rightLimit` (where the control it names begins).
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& text, QRect geometry, int rightLimit,
                  int leftLimit = FrameTextLeft) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(UiFont(QStringLiteral("MS Sans Serif")));
    label->setStyleSheet(QStringLiteral("QLabel { color: #CACACA; background: transparent; }"));
    // the widths fit the English text in the face the layout was drawn with; a wider text (a stand-in
    // face, another language) widens the label to the right up to the control, then to the left up to
    // the frame, and what still does not fit is made smaller
    FitText(*label, rightLimit - leftLimit);
    const int needed = label->sizeHint().width();
    geometry.setWidth(std::max(geometry.width(), std::min(needed, rightLimit - geometry.left())));
    if (needed > geometry.width())
        geometry.setLeft(std::max(leftLimit, geometry.right() + 1 - needed));
    label->setGeometry(geometry);
    return label;
}

// A list-only drop-down whose arrow is drawn in the list's own text colour over the styled button.
class DropDownList final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QRect button =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
        const QPointF c = QRectF(button).center();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xCA, 0xCA, 0xCA));
        const QPointF arrow[] = {c + QPointF(-3.5, -1.5), c + QPointF(3.5, -1.5), c + QPointF(0, 2.5)};
        painter.drawPolygon(arrow, 3);
    }
};

// Every drop-down looks alike: a flat field in the panel colours with a thin rim, gold while it has
// the focus.
QComboBox* MakeList(QWidget* parent, const QString& name, QRect geometry) {
    auto* list = new DropDownList(parent);
    list->setObjectName(name);
    list->setEditable(false);
    list->setGeometry(geometry);
    list->setFont(UiFont(QStringLiteral("MS Sans Serif")));
    list->setFocusPolicy(Qt::StrongFocus);
    list->setStyleSheet(
        QStringLiteral("QComboBox { background: #2F3C53; color: #CACACA; border: 1px solid #56657F; "
                       "padding: 0 2px; }"
                       "QComboBox:hover { border-color: #8C9DBA; }"
                       "QComboBox:focus { border-color: #E2C27A; }"
                       "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: "
                       "right center; width: 14px; border: none; background: #3A4A66; }"
                       "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
                       "QComboBox QAbstractItemView { background: #2F3C53; color: #CACACA; "
                       "selection-background-color: #4A5F86; selection-color: #FFFFFF; "
                       "border: 1px solid #56657F; outline: none; }"));
    return list;
}

// A flat button that Enter clicks as well as Space, when it has the focus.
class DialogButton final : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
            event->accept();
            click();
            return;
        }
        QToolButton::keyPressEvent(event);
    }
};

QToolButton* MakeButton(QWidget* parent, const QString& name, const QString& text, QRect geometry) {
    auto* button = new DialogButton(parent);
    button->setObjectName(name);
    button->setText(text);
    button->setGeometry(geometry);
    button->setFont(UiFont(QStringLiteral("MS Sans Serif")));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    // flat: the border shows only while the pointer is over the button, or in gold while it has the focus
    button->setStyleSheet(QStringLiteral(
        "QToolButton { color: #E8E8E8; background: transparent; border: 1px solid transparent; }"
        "QToolButton:hover { border: 1px solid #8C9DBA; background: rgba(140, 157, 186, 40); }"
        "QToolButton:pressed { border: 1px solid #8C9DBA; background: rgba(20, 28, 42, 120); }"
        "QToolButton:focus { border: 1px dotted #E2C27A; }"));
    return button;
}

// A check box drawn in the drop-downs' colours: a dark field with a thin rim (gold while it has the
// focus) and a light tick when checked. The whole control takes the click.
class SkinCheckBox final : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(0, 0, 13, 13).translated(1, (height() - 13) / 2.0);
        const QColor rim = hasFocus()     ? QColor(0xE2, 0xC2, 0x7A)
                           : underMouse() ? QColor(0x8C, 0x9D, 0xBA)
                                          : QColor(0x56, 0x65, 0x7F);
        painter.setPen(QPen(rim, 1));
        painter.setBrush(isDown() ? QColor(0x3A, 0x4A, 0x66) : QColor(0x2F, 0x3C, 0x53));
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        if (isChecked()) {
            painter.setPen(QPen(QColor(0xE8, 0xE8, 0xE8), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF tick[] = {box.topLeft() + QPointF(3, 6.5), box.topLeft() + QPointF(5.5, 9.5),
                                    box.topLeft() + QPointF(10, 3.5)};
            painter.drawPolyline(tick, 3);
        }
    }
};

QCheckBox* MakeCheckBox(QWidget* parent, const QString& name, QRect geometry) {
    auto* box = new SkinCheckBox(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setFont(UiFont(QStringLiteral("Segoe UI")));
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

void ShowError(QWidget* parent, const QString& message) {
    SkinnedMessageBox::show(parent, QStringLiteral("Orvane"), message);
}

} // namespace

OptionsDialog::OptionsDialog(const Look& look, QWidget* parent) : SkinnedWindow(parent) {
    // names the window to the desktop (task bar, switcher); a branded build may name it otherwise
    const QString brandedTitle = QStringLiteral(ORVANE_OPTIONS_TITLE);
    setWindowTitle(brandedTitle.isEmpty() ? tr("Game options") : brandedTitle);
    setFixedSize(200, 250);

    resolutionLabel =
        MakeLabel(this, QStringLiteral("resolutionLabel"), tr("Resolution :"), {25, 51, 56, 13}, 88);
    colourQualityLabel =
        MakeLabel(this, QStringLiteral("colourQualityLabel"), tr("Color quality :"), {18, 75, 63, 13}, 88);
    refreshRateLabel =
        MakeLabel(this, QStringLiteral("refreshRateLabel"), tr("Refresh rate :"), {17, 99, 64, 13}, 88);
    applyButton = MakeButton(this, QStringLiteral("applyButton"), tr("Apply"), {38, 210, 59, 25});
    cancelButton = MakeButton(this, QStringLiteral("cancelButton"), tr("Cancel"), {104, 210, 59, 25});
    lootLabel = MakeLabel(this, QStringLiteral("lootLabel"), tr("Loot :"), {22, 163, 27, 13}, 54);
    resolutionList = MakeList(this, QStringLiteral("resolutionList"), {90, 48, 93, 21});
    colourDepthList = MakeList(this, QStringLiteral("colourDepthList"), {90, 72, 93, 21});
    refreshRateList = MakeList(this, QStringLiteral("refreshRateList"), {90, 96, 93, 21});
    lootingList = MakeList(this, QStringLiteral("lootingList"), {56, 160, 127, 21});

    switchesPanel = new QFrame(this);
    switchesPanel->setObjectName(QStringLiteral("switchesPanel"));
    switchesPanel->setFrameShape(QFrame::NoFrame);
    switchesPanel->setGeometry(90, 121, 93, 37);
    switchesPanel->setAutoFillBackground(true);
    QPalette panelPalette = switchesPanel->palette();
    panelPalette.setColor(QPalette::Window, QColor(0x24, 0x37, 0x55));
    switchesPanel->setPalette(panelPalette);
    lowDetailsLabel = MakeLabel(switchesPanel, QStringLiteral("lowDetailsLabel"), tr("Low Details"),
                                {24, 3, 55, 13}, 92, 20);
    fullScreenLabel = MakeLabel(switchesPanel, QStringLiteral("fullScreenLabel"), tr("Full Screen"),
                                {24, 20, 53, 13}, 92, 20);
    lowDetailsBox = MakeCheckBox(switchesPanel, QStringLiteral("lowDetailsBox"), {3, 2, 15, 17});
    fullScreenBox = MakeCheckBox(switchesPanel, QStringLiteral("fullScreenBox"), {3, 19, 15, 17});

    setTabOrder(resolutionList, colourDepthList);
    setTabOrder(colourDepthList, refreshRateList);
    setTabOrder(refreshRateList, lootingList);
    setTabOrder(lootingList, lowDetailsBox);
    setTabOrder(lowDetailsBox, fullScreenBox);
    setTabOrder(fullScreenBox, applyButton);
    setTabOrder(applyButton, cancelButton);
    // the keyboard starts at the first list when the dialog is shown
    resolutionList->setFocus();
    describeControls();

    connect(applyButton, &QToolButton::clicked, this, &OptionsDialog::apply);
    connect(cancelButton, &QToolButton::clicked, this, &OptionsDialog::cancel);
    // the window system's close key, where no window manager provides it for a borderless window
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
    // Esc is Cancel; an open list takes it first and only closes itself
    auto* escapeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escapeKey, &QShortcut::activated, this, &OptionsDialog::cancel);

    // skinned and shaped first, so a file that fails to read still leaves a usable window
    setSkin(look.skin(QStringLiteral(":/game/dialog_skin.png")));
    try {
        loadOptions();
    } catch (const Error& error) {
        creationError_ = error.message();
    }
}

void OptionsDialog::describeControls() {
    // each label names its control for screen readers; without a mnemonic a click on it does nothing
    resolutionLabel->setBuddy(resolutionList);
    colourQualityLabel->setBuddy(colourDepthList);
    refreshRateLabel->setBuddy(refreshRateList);
    lootLabel->setBuddy(lootingList);
    lowDetailsLabel->setBuddy(lowDetailsBox);
    fullScreenLabel->setBuddy(fullScreenBox);
    resolutionList->setAccessibleName(tr("Resolution"));
    resolutionList->setAccessibleDescription(tr("The game's screen size"));
    colourDepthList->setAccessibleName(tr("Color quality"));
    colourDepthList->setAccessibleDescription(tr("Bits per pixel of the game's picture"));
    refreshRateList->setAccessibleName(tr("Refresh rate"));
    refreshRateList->setAccessibleDescription(tr("How often the screen is redrawn in full screen"));
    lootingList->setAccessibleName(tr("Loot"));
    lootingList->setAccessibleDescription(tr("How the party shares what it finds"));
    lowDetailsBox->setAccessibleName(tr("Low Details"));
    lowDetailsBox->setAccessibleDescription(tr("Keeps the frame rate up with less detail"));
    fullScreenBox->setAccessibleName(tr("Full Screen"));
    fullScreenBox->setAccessibleDescription(tr("Starts the game in full screen"));
    applyButton->setAccessibleDescription(tr("Saves the options in the game's option file and closes"));
    cancelButton->setAccessibleDescription(tr("Closes without saving"));
}

namespace {

// Fills `list` with `values`, each item holding its value, and selects `chosen` when it is one of them.
template <typename Value, typename Text>
void Fill(QComboBox& list, const QList<Value>& values, const std::optional<Value>& chosen, Text text) {
    list.clear();
    for (const Value& value : values)
        list.addItem(text(value), QVariant::fromValue(value));
    list.setCurrentIndex(chosen ? int(values.indexOf(*chosen)) : -1);
}

template <typename Value> std::optional<Value> Chosen(const QComboBox& list) {
    if (list.currentIndex() < 0)
        return std::nullopt;
    return list.currentData().value<Value>();
}

} // namespace

void OptionsDialog::loadOptions() {
    // every control starts with the file's value or, where the file has none, the default
    const ScreenSizes screens = ScreenModes();
    const QScreen* primary = QGuiApplication::primaryScreen();
    GameOptions options = DefaultGameOptions(
        primary ? (QSizeF(primary->size()) * primary->devicePixelRatio()).toSize() : QSize());
    // the fields read before a failing key are shown; the ones after it keep their default
    const auto showRead = [&] {
        Fill(*resolutionList, ResolutionChoices(screens, options.Resolution), options.Resolution,
             &ResolutionText);
        Fill(*colourDepthList, ColorBitsChoices(), options.ColorBits, &ColorBitsText);
        Fill(*refreshRateList, RefreshRateChoices(options.RefreshRate), options.RefreshRate,
             &RefreshRateText);
        lowDetailsBox->setChecked(options.LowDetails);
        fullScreenBox->setChecked(options.FullScreen);
        lootingList->clear();
        lootingList->addItems(LootingItems());
        lootingList->setCurrentIndex(options.Looting.value_or(-1));
    };
    try {
        LoadOptionFile(CurrentOptionFilePath(), options);
    } catch (...) {
        showRead();
        throw;
    }
    showRead();
}

GameOptions OptionsDialog::choices() const {
    GameOptions options;
    options.Resolution = Chosen<QSize>(*resolutionList);
    options.ColorBits = Chosen<int>(*colourDepthList);
    options.RefreshRate = Chosen<int>(*refreshRateList);
    options.LowDetails = lowDetailsBox->isChecked();
    options.FullScreen = fullScreenBox->isChecked();
    options.Looting =
        lootingList->currentIndex() >= 0 ? std::optional<int>(lootingList->currentIndex()) : std::nullopt;
    return options;
}

void OptionsDialog::saveOptions() {
    const QString path = CurrentOptionFilePath();
    const GameOptions options = choices();
    SaveOptionFile(path, options);
    if (log_ == nullptr)
        return;
    // what the game will start with, for a player's report that it starts wrongly
    QStringList written;
    for (const OptionFileEntry& entry : OptionFileEntries(options))
        written.append(entry.key + u'=' + entry.value);
    log_->write(QStringLiteral("options: applied %1: %2").arg(path, written.join(QStringLiteral(", "))));
}

void OptionsDialog::apply() {
    try {
        saveOptions();
    } catch (const Error& error) {
        // the dialog stays open; Cancel still closes it
        ShowError(this, error.message());
        return;
    }
    hide();
}

void OptionsDialog::cancel() {
    hide();
}

void OptionsDialog::showDialog() {
    if (!shownBefore_) {
        shownBefore_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            const QRect desktop = screen->virtualGeometry();
            move(std::max(area.left() + (area.width() - width()) / 2, desktop.left()),
                 std::max(area.top() + (area.height() - height()) / 2, desktop.top()));
        }
    }
    show();
    raise();
    activateWindow();
}

void OptionsDialog::hideEvent(QHideEvent* event) {
    SkinnedWindow::hideEvent(event);
    if (!event->spontaneous())
        Q_EMIT hidden();
}

void OptionsDialog::closeEvent(QCloseEvent* event) {
    // the dialog lives as long as the program: a close only hides it
    event->ignore();
    hide();
}

} // namespace orvane
