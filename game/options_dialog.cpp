#include "game/options_dialog.h"

#include "util/errors.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHideEvent>
#include <QLabel>
#include <QMessageBox>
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

QLabel* MakeLabel(QWidget* parent, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setFont(UiFont(QStringLiteral("MS Sans Serif")));
    label->setStyleSheet(QStringLiteral("QLabel { color: #CACACA; background: transparent; }"));
    // the widths fit the text in the face the layout was drawn with; a wider stand-in face widens the
    // label rather than cutting its text
    geometry.setWidth(std::max(geometry.width(), label->sizeHint().width()));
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

QComboBox* MakeList(QWidget* parent, const QStringList& items, QRect geometry, bool flat) {
    auto* list = new DropDownList(parent);
    list->setEditable(false);
    list->addItems(items);
    list->setCurrentIndex(-1);
    list->setGeometry(geometry);
    list->setFont(UiFont(QStringLiteral("MS Sans Serif")));
    list->setFocusPolicy(Qt::StrongFocus);
    const QString edge =
        flat ? QStringLiteral("border: 1px solid #2F3C53;") : QStringLiteral("border: 2px inset #56657F;");
    list->setStyleSheet(
        QStringLiteral("QComboBox { background: #2F3C53; color: #CACACA; %1 padding: 0 2px; }"
                       "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: "
                       "right center; width: 14px; border: none; background: #3A4A66; }"
                       "QComboBox::down-arrow { image: none; width: 0; height: 0; }"
                       "QComboBox QAbstractItemView { background: #2F3C53; color: #CACACA; "
                       "selection-background-color: #4A5F86; selection-color: #FFFFFF; "
                       "border: 1px solid #56657F; outline: none; }")
            .arg(edge));
    return list;
}

QToolButton* MakeButton(QWidget* parent, const QString& text, QRect geometry) {
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setGeometry(geometry);
    button->setFont(UiFont(QStringLiteral("MS Sans Serif")));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // flat: the border shows only while the pointer is over the button
    button->setStyleSheet(QStringLiteral(
        "QToolButton { color: #E8E8E8; background: transparent; border: 1px solid transparent; }"
        "QToolButton:hover { border: 1px solid #8C9DBA; background: rgba(140, 157, 186, 40); }"
        "QToolButton:pressed { border: 1px solid #8C9DBA; background: rgba(20, 28, 42, 120); }"));
    return button;
}

QCheckBox* MakeCheckBox(QWidget* parent, QRect geometry) {
    auto* box = new QCheckBox(parent);
    box->setGeometry(geometry);
    box->setFont(UiFont(QStringLiteral("Segoe UI")));
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

void ShowError(QWidget* parent, const QString& message) {
    QMessageBox::critical(parent, QStringLiteral("Orvane"), message);
}

} // namespace

OptionsDialog::OptionsDialog(QWidget* parent) : SkinnedWindow(parent) {
    setWindowTitle(QStringLiteral("Form1"));
    setFixedSize(200, 250);
    Image1 = QImage(QStringLiteral(":/game/dialog_skin.png"));

    Label1 = MakeLabel(this, QStringLiteral("Resolution :"), {25, 51, 56, 13});
    Label2 = MakeLabel(this, QStringLiteral("Color quality :"), {18, 75, 63, 13});
    Label3 = MakeLabel(this, QStringLiteral("Refresh rate :"), {17, 99, 64, 13});
    SpeedButton1 = MakeButton(this, QStringLiteral("Apply"), {38, 210, 59, 25});
    SpeedButton2 = MakeButton(this, QStringLiteral("Cancel"), {104, 210, 59, 25});
    Label4 = MakeLabel(this, QStringLiteral("Loot :"), {22, 163, 27, 13});
    ComboBox1 = MakeList(this, ResolutionItems(), {90, 48, 93, 21}, true);
    ComboBox2 = MakeList(this, ColorDepthItems(), {90, 72, 93, 21}, true);
    ComboBox3 = MakeList(this, RefreshRateItems(), {90, 96, 93, 21}, false);
    ComboBox4 = MakeList(this, LootingItems(), {56, 160, 127, 21}, false);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(90, 121, 93, 37);
    Panel1->setAutoFillBackground(true);
    QPalette panelPalette = Panel1->palette();
    panelPalette.setColor(QPalette::Window, QColor(0x24, 0x37, 0x55));
    Panel1->setPalette(panelPalette);
    Label5 = MakeLabel(Panel1, QStringLiteral("Low Details"), {24, 3, 55, 13});
    Label6 = MakeLabel(Panel1, QStringLiteral("Full Screen"), {24, 20, 53, 13});
    CheckBox1 = MakeCheckBox(Panel1, {3, 2, 15, 17});
    CheckBox2 = MakeCheckBox(Panel1, {3, 19, 15, 17});

    setTabOrder(ComboBox1, ComboBox2);
    setTabOrder(ComboBox2, ComboBox3);
    setTabOrder(ComboBox3, ComboBox4);
    setTabOrder(ComboBox4, CheckBox1);
    setTabOrder(CheckBox1, CheckBox2);

    connect(SpeedButton1, &QToolButton::clicked, this, &OptionsDialog::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &OptionsDialog::SpeedButton2Click);
    // the window system's close key, where no window manager provides it for a borderless window
    auto* closeKey = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);

    FormCreate();
}

void OptionsDialog::FormCreate() {
    ApplySkin(*this, Image1);
    try {
        LoadOptions();
    } catch (const Error& error) {
        creationError_ = error.message();
    }
}

void OptionsDialog::LoadOptions() {
    GameOptions options;
    // the fields read before a failing key are shown; the ones after it keep their initial state
    const auto show = [&] {
        if (options.Resolution)
            ComboBox1->setCurrentIndex(*options.Resolution);
        if (options.ColorDepth)
            ComboBox2->setCurrentIndex(*options.ColorDepth);
        if (options.RefreshRate)
            ComboBox3->setCurrentIndex(*options.RefreshRate);
        CheckBox1->setChecked(options.LowDetails);
        CheckBox2->setChecked(options.FullScreen);
        ComboBox4->setCurrentIndex(options.Looting.value_or(-1));
    };
    try {
        LoadOptionFile(CurrentOptionFilePath(), options);
    } catch (...) {
        show();
        throw;
    }
    show();
}

GameOptions OptionsDialog::Choices() const {
    const auto choice = [](const QComboBox* list) {
        return list->currentIndex() >= 0 ? std::optional<int>(list->currentIndex()) : std::nullopt;
    };
    GameOptions options;
    options.Resolution = choice(ComboBox1);
    options.ColorDepth = choice(ComboBox2);
    options.RefreshRate = choice(ComboBox3);
    options.LowDetails = CheckBox1->isChecked();
    options.FullScreen = CheckBox2->isChecked();
    options.Looting = choice(ComboBox4);
    return options;
}

void OptionsDialog::SaveOptions() {
    SaveOptionFile(CurrentOptionFilePath(), Choices());
}

void OptionsDialog::SpeedButton1Click() {
    try {
        SaveOptions();
    } catch (const Error& error) {
        // the dialog stays open; Cancel still closes it
        ShowError(this, error.message());
        return;
    }
    hide();
}

void OptionsDialog::SpeedButton2Click() {
    hide();
}

void OptionsDialog::ShowDialog() {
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
        Q_EMIT Hidden();
}

void OptionsDialog::closeEvent(QCloseEvent* event) {
    // the dialog lives as long as the program: a close only hides it
    event->ignore();
    hide();
}

} // namespace orvane
