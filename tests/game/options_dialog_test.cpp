#include "game/options_dialog.h"

#include "skin/message_box.h"
#include "tests/support/testutil.h"
#include "util/run_log.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

using namespace orvane;
using namespace orvane::test;

namespace {

// The dialog works on the option file of the current folder, the game folder.
class OptionsDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir::setCurrent(game.path())); }
    CurrentFolderGuard current_;
    TempDir game;
};

template <class Control> Control* Find(const QWidget& dialog, const char* name) {
    auto* control = dialog.findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr)
        throw std::runtime_error(std::string("no control named ") + name);
    return control;
}

// The dialog's controls, found by their object names.
struct Controls {
    explicit Controls(const OptionsDialog& dialog)
        : resolution(Find<QComboBox>(dialog, "resolutionList")),
          colourDepth(Find<QComboBox>(dialog, "colourDepthList")),
          refreshRate(Find<QComboBox>(dialog, "refreshRateList")),
          looting(Find<QComboBox>(dialog, "lootingList")),
          lowDetails(Find<QCheckBox>(dialog, "lowDetailsBox")),
          fullScreen(Find<QCheckBox>(dialog, "fullScreenBox")),
          apply(Find<QToolButton>(dialog, "applyButton")), cancel(Find<QToolButton>(dialog, "cancelButton")) {
    }
    QComboBox* resolution;
    QComboBox* colourDepth;
    QComboBox* refreshRate;
    QComboBox* looting;
    QCheckBox* lowDetails;
    QCheckBox* fullScreen;
    QToolButton* apply;
    QToolButton* cancel;
};

// Answers the next message box: remembers its title and text and closes it.
class MessageBoxWatch final {
public:
    MessageBoxWatch() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<SkinnedMessageBox*>(QApplication::activeModalWidget())) {
                title = box->windowTitle();
                text = box->text();
                box->close();
                timer_.stop();
            }
        });
        timer_.start();
    }
    QString title, text;

private:
    QTimer timer_;
};

TEST_F(OptionsDialogTest, ShowsTheOptionFileAtCreation) {
    WriteFile(game.file("System/Option.INI"),
              "[Video]\nGamePlayViewportX=1024\nGamePlayViewportY=768\nColorBits=16\n"
              "RefreshRate=75\nIsKeepMinFrameRate=false\nStartupFullScreen=1\n"
              "[Game]\nPartyLooting=3\n");
    OptionsDialog dialog;
    const Controls c(dialog);
    EXPECT_FALSE(dialog.creationError().has_value());
    EXPECT_EQ(c.resolution->currentText(), "1024x768");
    EXPECT_EQ(c.colourDepth->currentText(), "16 Bit");
    EXPECT_EQ(c.refreshRate->currentText(), "75 Hz");
    EXPECT_FALSE(c.lowDetails->isChecked());
    EXPECT_TRUE(c.fullScreen->isChecked());
    EXPECT_EQ(c.looting->currentText(), "By turn");
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(OptionsDialogTest, ConversionErrorAtCreationKeepsTheDialog) {
    WriteFile(game.file("system/option.ini"),
              "[Video]\nColorBits=16\nIsKeepMinFrameRate=yes\nStartupFullScreen=true\n"
              "[Game]\nPartyLooting=2\n");
    OptionsDialog dialog;
    const Controls c(dialog);
    EXPECT_EQ(dialog.creationError(), QStringLiteral("'yes' is not a valid boolean value"));
    EXPECT_EQ(c.colourDepth->currentText(), "16 Bit");
    // the keys from the failing one on are not read: their controls show the defaults
    EXPECT_TRUE(c.lowDetails->isChecked());
    EXPECT_FALSE(c.fullScreen->isChecked());
    EXPECT_EQ(c.looting->currentText(), "Finders Keepers");
    // skinned and shaped all the same
    EXPECT_FALSE(dialog.skinImage().isNull());
    EXPECT_FALSE(dialog.mask().isEmpty());
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(100, 125)));
}

TEST_F(OptionsDialogTest, DefaultsWithoutAFile) {
    OptionsDialog dialog;
    const Controls c(dialog);
    EXPECT_FALSE(dialog.creationError().has_value());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize pixels = (QSizeF(screen->size()) * screen->devicePixelRatio()).toSize();
    EXPECT_EQ(c.resolution->currentText(), QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height()));
    EXPECT_EQ(c.colourDepth->currentText(), "32 Bit");
    EXPECT_EQ(c.refreshRate->currentText(), "60 Hz");
    EXPECT_EQ(dialog.windowTitle(), "Game options");
    EXPECT_TRUE(c.lowDetails->isChecked());
    EXPECT_FALSE(c.fullScreen->isChecked());
    EXPECT_EQ(c.looting->currentText(), "Finders Keepers");
}

TEST_F(OptionsDialogTest, ApplyWritesAndHides) {
    WriteFile(game.file("system/option.ini"),
              "[Video]\nGamma=5\nGamePlayViewportX=1280\nGamePlayViewportY=1024\n");
    OptionsDialog dialog;
    const Controls c(dialog);
    QSignalSpy hidden(&dialog, &OptionsDialog::hidden);
    dialog.showDialog();
    EXPECT_EQ(c.resolution->currentText(), "1280x1024");
    c.colourDepth->setCurrentIndex(c.colourDepth->findText("16 Bit"));
    c.refreshRate->setCurrentIndex(c.refreshRate->findText("85 Hz"));
    c.lowDetails->setChecked(true);
    c.fullScreen->setChecked(true);
    c.looting->setCurrentIndex(1);
    QTest::mouseClick(c.apply, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(
        ReadFile(game.file("system/option.ini")),
        "[Video]\nGamma=5\nGamePlayViewportX=1280\nGamePlayViewportY=1024\nColorBits=16\nRefreshRate=85\n"
        "IsKeepMinFrameRate=true\nStartupFullScreen=true\n[Game]\nPartyLooting=1\n");
}

TEST_F(OptionsDialogTest, ApplyLogsTheKeysWrittenAndCancelLogsNothing) {
    WriteFile(game.file("system/option.ini"), "[Video]\nGamePlayViewportX=1280\nGamePlayViewportY=1024\n");
    TempDir logs;
    RunLog log(logs.path(), QStringLiteral("game"));
    OptionsDialog dialog;
    dialog.setRunLog(&log);
    const Controls c(dialog);
    dialog.showDialog();
    c.colourDepth->setCurrentIndex(c.colourDepth->findText("16 Bit"));
    QTest::mouseClick(c.cancel, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(LogBodies(log), QStringList{});

    dialog.showDialog();
    c.refreshRate->setCurrentIndex(c.refreshRate->findText("75 Hz"));
    c.fullScreen->setChecked(true);
    c.looting->setCurrentIndex(2);
    QTest::mouseClick(c.apply, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(LogBodies(log),
              QStringList{"options: applied " + QDir::currentPath() +
                          "/system/option.ini: GamePlayViewportX=1280, GamePlayViewportY=1024, ColorBits=16, "
                          "RefreshRate=75, IsKeepMinFrameRate=true, StartupFullScreen=true, PartyLooting=2"});
}

TEST_F(OptionsDialogTest, RefusedApplyLogsNothing) {
    TempDir logs;
    RunLog log(logs.path(), QStringLiteral("game"));
    OptionsDialog dialog;
    dialog.setRunLog(&log);
    const Controls c(dialog);
    dialog.showDialog();
    {
        MessageBoxWatch watch;
        QTest::mouseClick(c.apply, Qt::LeftButton);
        EXPECT_FALSE(watch.text.isEmpty());
    }
    EXPECT_EQ(LogBodies(log), QStringList{});
    QTest::mouseClick(c.cancel, Qt::LeftButton);
}

TEST_F(OptionsDialogTest, RefusedApplyKeepsTheDialogOpen) {
    OptionsDialog dialog;
    const Controls c(dialog);
    QSignalSpy hidden(&dialog, &OptionsDialog::hidden);
    dialog.showDialog();
    {
        MessageBoxWatch watch;
        QTest::mouseClick(c.apply, Qt::LeftButton);
        EXPECT_EQ(watch.title, "Orvane");
        EXPECT_EQ(watch.text, "Unable to write to " + QDir::currentPath() + "/system/option.ini");
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 0);
    EXPECT_FALSE(Exists(game.file("system")));
    QTest::mouseClick(c.cancel, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 1);
}

TEST_F(OptionsDialogTest, CancelAndCloseKeepTheChoicesAndTheFile) {
    const QByteArray file = "[Video]\r\nColorBits=32\r\n[Game]\r\nPartyLooting=0\r\n";
    WriteFile(game.file("system/option.ini"), file);
    OptionsDialog dialog;
    const Controls c(dialog);
    QSignalSpy hidden(&dialog, &OptionsDialog::hidden);
    dialog.showDialog();
    const QPoint centred = dialog.pos();
    c.resolution->setCurrentIndex(0);
    const QString resolution = c.resolution->currentText();
    c.colourDepth->setCurrentIndex(1);
    c.refreshRate->setCurrentIndex(2);
    c.looting->setCurrentIndex(4);
    dialog.move(centred + QPoint(-30, 20)); // where a drag left it
    QTest::mouseClick(c.cancel, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());

    dialog.showDialog();
    EXPECT_EQ(dialog.pos(), centred + QPoint(-30, 20));
    EXPECT_EQ(c.resolution->currentText(), resolution);
    EXPECT_EQ(c.colourDepth->currentText(), "16 Bit");
    EXPECT_EQ(c.refreshRate->currentText(), "85 Hz");
    EXPECT_EQ(c.looting->currentText(), "By turn including spoil");

    EXPECT_FALSE(dialog.close()); // the window system's close only hides it
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 2);
    dialog.showDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 3);
    EXPECT_EQ(ReadFile(game.file("system/option.ini")), file);
}

TEST_F(OptionsDialogTest, FirstShowingIsCentredInTheWorkArea) {
    OptionsDialog dialog;
    dialog.showDialog();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(dialog.frameGeometry().center(), area.center());
    EXPECT_EQ(dialog.size(), QSize(200, 250));
}

TEST_F(OptionsDialogTest, LabelsDoNotToggleTheirBoxes) {
    OptionsDialog dialog;
    const Controls c(dialog);
    dialog.showDialog();
    const bool before = c.fullScreen->isChecked();
    QTest::mouseClick(Find<QLabel>(dialog, "fullScreenLabel"), Qt::LeftButton);
    EXPECT_EQ(c.fullScreen->isChecked(), before);
    QTest::mouseClick(c.fullScreen, Qt::LeftButton);
    EXPECT_NE(c.fullScreen->isChecked(), before);
}

TEST_F(OptionsDialogTest, NoTwoControlsOverlap) {
    // labels widen to their text where the stand-in face is wider than the one the layout was drawn with
    OptionsDialog dialog;
    for (const QWidget* parent : {static_cast<QWidget*>(&dialog), Find<QWidget>(dialog, "switchesPanel")}) {
        const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < children.size(); ++i) {
            const std::string name = children[i]->objectName().toStdString();
            EXPECT_FALSE(name.empty()) << children[i]->metaObject()->className() << " has no object name";
            EXPECT_TRUE(parent->rect().contains(children[i]->geometry())) << name;
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                    << name << " " << children[j]->objectName().toStdString();
            }
        }
    }
    EXPECT_EQ(Find<QLabel>(dialog, "colourQualityLabel")->geometry().topLeft(), QPoint(18, 75));
    EXPECT_EQ(Find<QComboBox>(dialog, "lootingList")->geometry(), QRect(56, 160, 127, 21));
}

TEST_F(OptionsDialogTest, LabelsAndButtonsAreNamedForTheirText) {
    OptionsDialog dialog;
    const std::pair<const char*, const char*> labels[] = {
        {"resolutionLabel", "Resolution :"},    {"colourQualityLabel", "Color quality :"},
        {"refreshRateLabel", "Refresh rate :"}, {"lootLabel", "Loot :"},
        {"lowDetailsLabel", "Low Details"},     {"fullScreenLabel", "Full Screen"}};
    for (const auto& [name, text] : labels)
        EXPECT_EQ(Find<QLabel>(dialog, name)->text(), text) << name;
    EXPECT_EQ(Find<QToolButton>(dialog, "applyButton")->text(), "Apply");
    EXPECT_EQ(Find<QToolButton>(dialog, "cancelButton")->text(), "Cancel");
}

TEST_F(OptionsDialogTest, TabOrderRunsThroughTheListsThenTheBoxes) {
    OptionsDialog dialog;
    const Controls c(dialog);
    const QWidget* expected[] = {c.resolution, c.colourDepth, c.refreshRate, c.looting,   c.lowDetails,
                                 c.fullScreen, c.apply,       c.cancel,      c.resolution};
    const QWidget* at = c.resolution;
    for (std::size_t i = 1; i < std::size(expected); ++i) {
        at = at->nextInFocusChain();
        while (at->focusPolicy() == Qt::NoFocus || !at->isEnabled())
            at = at->nextInFocusChain();
        EXPECT_EQ(at, expected[i]) << "step " << i;
    }
}

TEST_F(OptionsDialogTest, TheKeyboardAloneChangesAppliesAndCancels) {
    WriteFile(game.file("system/option.ini"), "[Video]\nStartupFullScreen=false\n");
    OptionsDialog dialog;
    const Controls c(dialog);
    QSignalSpy hidden(&dialog, &OptionsDialog::hidden);
    dialog.showDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    // Esc is Cancel: nothing written
    const QByteArray before = ReadFile(game.file("system/option.ini"));
    c.fullScreen->setFocus();
    QTest::keyClick(c.fullScreen, Qt::Key_Space);
    EXPECT_TRUE(c.fullScreen->isChecked());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(ReadFile(game.file("system/option.ini")), before);
    // Tab to Apply and Enter saves and hides
    OptionsDialog again;
    const Controls d(again);
    again.showDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    d.fullScreen->setFocus();
    QTest::keyClick(d.fullScreen, Qt::Key_Space);
    ASSERT_EQ(QApplication::focusWidget(), d.fullScreen);
    QTest::keyClick(d.fullScreen, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), d.apply);
    QTest::keyClick(d.apply, Qt::Key_Return);
    EXPECT_FALSE(again.isVisible());
    EXPECT_TRUE(ReadFile(game.file("system/option.ini")).contains("StartupFullScreen=true"));
}

TEST_F(OptionsDialogTest, EveryControlHasAnAccessibleNameAndDescription) {
    OptionsDialog dialog;
    const Controls c(dialog);
    const std::pair<QWidget*, const char*> names[] = {{c.resolution, "Resolution"},
                                                      {c.colourDepth, "Color quality"},
                                                      {c.refreshRate, "Refresh rate"},
                                                      {c.looting, "Loot"},
                                                      {c.lowDetails, "Low Details"},
                                                      {c.fullScreen, "Full Screen"},
                                                      {c.apply, "Apply"},
                                                      {c.cancel, "Cancel"}};
    for (const auto& [control, name] : names) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(face, nullptr) << name;
        // a drop-down's name is its value here; its label is told by a relation
        if (qobject_cast<QComboBox*>(control))
            EXPECT_EQ(control->accessibleName(), QString::fromUtf8(name));
        else
            EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(name));
        EXPECT_FALSE(face->text(QAccessible::Description).isEmpty()) << name;
        EXPECT_NE(control->focusPolicy() & Qt::TabFocus, 0) << name;
    }
    // the labels beside the lists and boxes label them for screen readers
    const std::pair<QWidget*, const char*> labelled[] = {
        {c.resolution, "resolutionLabel"}, {c.looting, "lootLabel"}, {c.lowDetails, "lowDetailsLabel"}};
    for (const auto& [list, label] : labelled) {
        const auto relations = QAccessible::queryAccessibleInterface(list)->relations(QAccessible::Label);
        ASSERT_EQ(relations.size(), 1) << label;
        EXPECT_EQ(relations.first().first->object(), Find<QLabel>(dialog, label));
    }
}

} // namespace
