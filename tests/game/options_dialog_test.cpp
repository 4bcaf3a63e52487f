#include "game/options_dialog.h"

#include "tests/support/testutil.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

// The dialog works on the option file of the current folder, the game folder.
class TForm1Test : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir::setCurrent(game.path())); }
    CurrentFolderGuard current_;
    TempDir game;
};

// Answers the next message box: remembers its title and text and closes it.
class MessageBoxWatch final {
public:
    MessageBoxWatch() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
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

TEST_F(TForm1Test, ShowsTheOptionFileAtCreation) {
    WriteFile(game.file("System/Option.INI"),
              "[Video]\nGamePlayViewportX=1024\nGamePlayViewportY=768\nColorBits=16\n"
              "RefreshRate=75\nIsKeepMinFrameRate=false\nStartupFullScreen=1\n"
              "[Game]\nPartyLooting=3\n");
    OptionsDialog dialog;
    EXPECT_FALSE(dialog.CreationError().has_value());
    EXPECT_EQ(dialog.ComboBox1->currentText(), "1024x768");
    EXPECT_EQ(dialog.ComboBox2->currentText(), "16 Bit");
    EXPECT_EQ(dialog.ComboBox3->currentText(), "75 hz");
    EXPECT_FALSE(dialog.CheckBox1->isChecked());
    EXPECT_TRUE(dialog.CheckBox2->isChecked());
    EXPECT_EQ(dialog.ComboBox4->currentText(), "By turn");
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(TForm1Test, ConversionErrorAtCreationKeepsTheDialog) {
    WriteFile(game.file("system/option.ini"),
              "[Video]\nColorBits=16\nIsKeepMinFrameRate=yes\nStartupFullScreen=true\n"
              "[Game]\nPartyLooting=2\n");
    OptionsDialog dialog;
    EXPECT_EQ(dialog.CreationError(), QStringLiteral("'yes' is not a valid boolean value"));
    EXPECT_EQ(dialog.ComboBox2->currentIndex(), 1);
    EXPECT_FALSE(dialog.CheckBox1->isChecked());
    EXPECT_FALSE(dialog.CheckBox2->isChecked());
    EXPECT_EQ(dialog.ComboBox4->currentIndex(), -1);
    // skinned and shaped all the same
    EXPECT_FALSE(dialog.Image1.isNull());
    EXPECT_FALSE(dialog.mask().isEmpty());
    EXPECT_FALSE(dialog.mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(dialog.mask().contains(QPoint(100, 125)));
}

TEST_F(TForm1Test, NothingSelectedWithoutAFile) {
    OptionsDialog dialog;
    EXPECT_FALSE(dialog.CreationError().has_value());
    for (const QComboBox* list : {dialog.ComboBox1, dialog.ComboBox2, dialog.ComboBox3})
        EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_TRUE(dialog.CheckBox1->isChecked());
    EXPECT_FALSE(dialog.CheckBox2->isChecked());
    EXPECT_EQ(dialog.ComboBox4->currentText(), "Finders Keepers");
}

TEST_F(TForm1Test, ApplyWritesAndHides) {
    WriteFile(game.file("system/option.ini"), "[Video]\nGamma=5\n");
    OptionsDialog dialog;
    QSignalSpy hidden(&dialog, &OptionsDialog::Hidden);
    dialog.ShowDialog();
    dialog.ComboBox1->setCurrentIndex(4);
    dialog.ComboBox2->setCurrentIndex(1);
    dialog.ComboBox3->setCurrentIndex(2);
    dialog.CheckBox1->setChecked(true);
    dialog.CheckBox2->setChecked(true);
    dialog.ComboBox4->setCurrentIndex(1);
    QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(
        ReadFile(game.file("system/option.ini")),
        "[Video]\nGamma=5\nGamePlayViewportX=1280\nGamePlayViewportY=1024\nColorBits=16\nRefreshRate=85\n"
        "IsKeepMinFrameRate=true\nStartupFullScreen=true\n[Game]\nPartyLooting=1\n");
}

TEST_F(TForm1Test, RefusedApplyKeepsTheDialogOpen) {
    OptionsDialog dialog;
    QSignalSpy hidden(&dialog, &OptionsDialog::Hidden);
    dialog.ShowDialog();
    dialog.ComboBox1->setCurrentIndex(0);
    {
        MessageBoxWatch watch;
        QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
        EXPECT_EQ(watch.title, "Orvane");
        EXPECT_EQ(watch.text, "Unable to write to " + QDir::currentPath() + "/system/option.ini");
    }
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 0);
    EXPECT_FALSE(Exists(game.file("system")));
    QTest::mouseClick(dialog.SpeedButton2, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 1);
}

TEST_F(TForm1Test, CancelAndCloseKeepTheChoicesAndTheFile) {
    const QByteArray file = "[Video]\r\nColorBits=32\r\n[Game]\r\nPartyLooting=0\r\n";
    WriteFile(game.file("system/option.ini"), file);
    OptionsDialog dialog;
    QSignalSpy hidden(&dialog, &OptionsDialog::Hidden);
    dialog.ShowDialog();
    const QPoint centred = dialog.pos();
    dialog.ComboBox1->setCurrentIndex(3);
    dialog.ComboBox2->setCurrentIndex(1);
    dialog.ComboBox3->setCurrentIndex(0);
    dialog.ComboBox4->setCurrentIndex(4);
    dialog.move(centred + QPoint(-30, 20)); // where a drag left it
    QTest::mouseClick(dialog.SpeedButton2, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());

    dialog.ShowDialog();
    EXPECT_EQ(dialog.pos(), centred + QPoint(-30, 20));
    EXPECT_EQ(dialog.ComboBox1->currentText(), "1280x960");
    EXPECT_EQ(dialog.ComboBox2->currentText(), "16 Bit");
    EXPECT_EQ(dialog.ComboBox3->currentText(), "60 hz");
    EXPECT_EQ(dialog.ComboBox4->currentText(), "By turn including spoil");

    EXPECT_FALSE(dialog.close()); // the window system's close only hides it
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 2);
    dialog.ShowDialog();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QTest::keyClick(&dialog, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(hidden.count(), 3);
    EXPECT_EQ(ReadFile(game.file("system/option.ini")), file);
}

TEST_F(TForm1Test, FirstShowingIsCentredInTheWorkArea) {
    OptionsDialog dialog;
    dialog.ShowDialog();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(dialog.frameGeometry().center(), area.center());
    EXPECT_EQ(dialog.size(), QSize(200, 250));
}

TEST_F(TForm1Test, LabelsDoNotToggleTheirBoxes) {
    OptionsDialog dialog;
    dialog.ShowDialog();
    const bool before = dialog.CheckBox2->isChecked();
    QTest::mouseClick(dialog.Label6, Qt::LeftButton);
    EXPECT_EQ(dialog.CheckBox2->isChecked(), before);
    QTest::mouseClick(dialog.CheckBox2, Qt::LeftButton);
    EXPECT_NE(dialog.CheckBox2->isChecked(), before);
}

TEST_F(TForm1Test, NoTwoControlsOverlap) {
    // labels widen to their text where the stand-in face is wider than the one the layout was drawn with
    OptionsDialog dialog;
    for (const QWidget* parent : {static_cast<QWidget*>(&dialog), static_cast<QWidget*>(dialog.Panel1)}) {
        const QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        for (qsizetype i = 0; i < children.size(); ++i) {
            EXPECT_TRUE(parent->rect().contains(children[i]->geometry()))
                << children[i]->metaObject()->className();
            for (qsizetype j = i + 1; j < children.size(); ++j) {
                EXPECT_FALSE(children[i]->geometry().intersects(children[j]->geometry()))
                    << children[i]->metaObject()->className() << " "
                    << children[j]->metaObject()->className();
            }
        }
    }
    EXPECT_EQ(dialog.Label2->geometry().topLeft(), QPoint(18, 75));
    EXPECT_EQ(dialog.ComboBox4->geometry(), QRect(56, 160, 127, 21));
}

TEST_F(TForm1Test, TabOrderRunsThroughTheListsThenTheBoxes) {
    OptionsDialog dialog;
    const QWidget* expected[] = {dialog.ComboBox1, dialog.ComboBox2, dialog.ComboBox3, dialog.ComboBox4,
                                 dialog.CheckBox1, dialog.CheckBox2, dialog.ComboBox1};
    const QWidget* at = dialog.ComboBox1;
    for (std::size_t i = 1; i < std::size(expected); ++i) {
        at = at->nextInFocusChain();
        while (at->focusPolicy() == Qt::NoFocus || !at->isEnabled())
            at = at->nextInFocusChain();
        EXPECT_EQ(at, expected[i]) << "step " << i;
    }
}

} // namespace
