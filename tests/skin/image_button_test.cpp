#include "skin/image_button.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

const QColor kNormal(10, 20, 30);
const QColor kHover(40, 50, 60);
const QColor kPressed(70, 80, 90);

QPixmap Solid(const QColor& colour) {
    QPixmap pixmap(40, 20);
    pixmap.fill(colour);
    return pixmap;
}

std::string LookOf(const ImageButton& button) {
    if (button.Picture().isNull())
        return "none";
    const QColor shown = button.Picture().toImage().pixelColor(0, 0);
    if (shown == kNormal)
        return "Pic";
    if (shown == kHover)
        return "PicUp";
    if (shown == kPressed)
        return "PicDown";
    return "other";
}

// A window holding one button; it notes every press that reaches it.
class Host final : public QWidget {
public:
    std::vector<std::string>* log = nullptr;

protected:
    void mousePressEvent(QMouseEvent*) override { log->push_back("window press"); }
};

enum class Act {
    MoveIn,      // the pointer moves over the button
    MoveOut,     // the pointer moves off it (with or without a button held)
    Press,       // left press where the pointer is
    Release,     // left release where the pointer is
    DoubleClick, // press, release and the second press of a double click where the pointer is
    RightClick,  // right press and release
    MiddleClick, // middle press and release
    SendPress,   // a left press delivered to the button before any enter notification
    SendEnter,   // an enter notification on its own
};

struct Step {
    Act act;
    const char* look; // the picture shown afterwards
};

struct SequenceCase {
    const char* name;
    bool supported;
    std::vector<Step> steps;
    std::vector<std::string> events; // in the order raised, window presses included
};

class ImgBtnSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ImgBtnSequence, LooksAndEventsFollowThePointer) {
    const SequenceCase& c = GetParam();
    std::vector<std::string> events;
    Host host;
    host.log = &events;
    host.resize(200, 100);
    auto* button = new ImageButton(&host);
    button->setGeometry(20, 20, 40, 20);
    button->SetPic(Solid(kNormal));
    button->SetPicUp(Solid(kHover));
    button->SetPicDown(Solid(kPressed));
    button->SetSupported(c.supported);
    QObject::connect(button, &ImageButton::OnMouseEnter, [&] { events.push_back("enter"); });
    QObject::connect(button, &ImageButton::OnMouseLeave, [&] { events.push_back("leave"); });
    QObject::connect(button, &ImageButton::OnMouseDown, [&](QMouseEvent*) { events.push_back("down"); });
    QObject::connect(button, &ImageButton::OnMouseUp, [&](QMouseEvent*) { events.push_back("up"); });
    QObject::connect(button, &ImageButton::OnClick, [&] { events.push_back("click"); });
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    QWindow* window = host.windowHandle();
    const QPoint inside(30, 30);
    const QPoint outside(150, 80);
    QPoint at(180, 90);
    QTest::mouseMove(window, at);

    for (size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        switch (step.act) {
        case Act::MoveIn:
            at = inside;
            QTest::mouseMove(window, at);
            break;
        case Act::MoveOut:
            at = outside;
            QTest::mouseMove(window, at);
            break;
        case Act::Press:
            QTest::mousePress(window, Qt::LeftButton, {}, at);
            break;
        case Act::Release:
            QTest::mouseRelease(window, Qt::LeftButton, {}, at);
            break;
        case Act::DoubleClick:
            QTest::mouseDClick(window, Qt::LeftButton, {}, at);
            break;
        case Act::RightClick:
            QTest::mouseClick(window, Qt::RightButton, {}, at);
            break;
        case Act::MiddleClick:
            QTest::mouseClick(window, Qt::MiddleButton, {}, at);
            break;
        case Act::SendPress: {
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                              Qt::LeftButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(button, &press);
            break;
        }
        case Act::SendEnter: {
            QEnterEvent enter(QPointF(5, 5), QPointF(25, 25), button->mapToGlobal(QPointF(5, 5)));
            QCoreApplication::sendEvent(button, &enter);
            break;
        }
        }
        EXPECT_EQ(LookOf(*button), step.look) << "after step " << i;
    }
    EXPECT_EQ(events, c.events);
}

using E = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Pointer, ImgBtnSequence,
    ::testing::Values(
        SequenceCase{
            "ClickInside",
            true,
            {{Act::MoveIn, "PicUp"}, {Act::Press, "PicDown"}, {Act::Release, "PicUp"}, {Act::MoveOut, "Pic"}},
            E{"enter", "down", "click", "up", "leave"}},
        SequenceCase{
            "LeaveWhileHeldThenReleaseOutside",
            true,
            {{Act::MoveIn, "PicUp"}, {Act::Press, "PicDown"}, {Act::MoveOut, "Pic"}, {Act::Release, "Pic"}},
            E{"enter", "down", "leave", "up"}},
        SequenceCase{"HeldButtonComesBackOver",
                     true,
                     {{Act::MoveIn, "PicUp"},
                      {Act::Press, "PicDown"},
                      {Act::MoveOut, "Pic"},
                      {Act::MoveIn, "PicDown"},
                      {Act::Release, "PicUp"}},
                     E{"enter", "down", "leave", "enter", "click", "up"}},
        SequenceCase{"PressBeforeEnter",
                     true,
                     {{Act::SendPress, "Pic"}, {Act::SendEnter, "PicDown"}},
                     E{"down", "enter"}},
        SequenceCase{"DoubleClickSecondPressIsNoClick",
                     true,
                     {{Act::MoveIn, "PicUp"}, {Act::DoubleClick, "PicUp"}, {Act::Release, "PicUp"}},
                     E{"enter", "down", "click", "up", "up"}},
        SequenceCase{"RightAndMiddleStayWithTheButton",
                     true,
                     {{Act::MoveIn, "PicUp"}, {Act::RightClick, "PicUp"}, {Act::MiddleClick, "PicUp"}},
                     E{"enter"}},
        SequenceCase{
            "UnsupportedKeepsItsLookAndStillClicks",
            false,
            {{Act::MoveIn, "Pic"}, {Act::Press, "Pic"}, {Act::Release, "Pic"}, {Act::MoveOut, "Pic"}},
            E{"click"}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

TEST(ImgBtnPictures, PicShowsAtOnceWhileUpAndDownWaitForANotification) {
    QWidget host;
    auto* button = new ImageButton(&host);
    button->setGeometry(0, 0, 40, 20);
    button->SetPic(Solid(kNormal));
    button->SetPicUp(Solid(kHover));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    ASSERT_EQ(LookOf(*button), "PicUp");

    button->SetPicDown(Solid(kHover)); // no change of look
    button->SetPicUp(Solid(kPressed));
    EXPECT_EQ(LookOf(*button), "PicUp") << "a stored picture must not show before it is selected";
    button->SetPic(Solid(kNormal));
    EXPECT_EQ(LookOf(*button), "Pic") << "the normal picture shows at once, even under the pointer";
}

TEST(ImgBtnPictures, KeepsCopiesOfWhatItIsGiven) {
    QWidget host;
    auto* button = new ImageButton(&host);
    QPixmap given = Solid(kNormal);
    button->SetPic(given);
    button->SetPicUp(given);
    given.fill(kPressed);
    EXPECT_EQ(button->Pic().toImage().pixelColor(0, 0), kNormal);
    EXPECT_EQ(button->PicUp().toImage().pixelColor(0, 0), kNormal);
    EXPECT_EQ(LookOf(*button), "Pic");
}

} // namespace
} // namespace orvane
