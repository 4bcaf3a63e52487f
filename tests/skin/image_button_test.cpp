/*
 * Drives an ImageButton with Qt events and checks which picture it shows and which signals it
 * raises. The three pictures are flat colours, so one sampled pixel tells which is on show. The
 * pointer tests are table-driven: the steps of a case are played on a shown window, the look is
 * checked after each step, and button signals and presses reaching the window go into one log, so
 * their order can be compared at the end. The other tests cover replacing pictures, copies, keys,
 * tab focus and accessibility.
 */
#include "skin/image_button.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvane {
namespace {

// These must stay distinct, because LookOf names a picture by comparing one pixel with them in
// turn.
const QColor kNormal(10, 20, 30);
const QColor kHover(40, 50, 60);
const QColor kPressed(70, 80, 90);

QPixmap Solid(const QColor& colour) {
    QPixmap pixmap(40, 20);
    pixmap.fill(colour);
    return pixmap;
}

std::string LookOf(const ImageButton& button) {
    if (button.shownPicture().isNull())
        return "none";
    const QColor shown = button.shownPicture().toImage().pixelColor(0, 0);
    if (shown == kNormal)
        return "normal";
    if (shown == kHover)
        return "hover";
    if (shown == kPressed)
        return "pressed";
    return "other";
}

// A window holding one button; it notes every press that reaches it.
class Host final : public QWidget {
public:
    std::vector<std::string>* log = nullptr;

protected:
    // A press lands here when it hits the bare window or when the button lets it pass to its
    // parent, so an unwanted pass-through shows up in the log. The log pointer must be set before
    // that can happen.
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
    bool pointerFeedback;
    std::vector<Step> steps;
    std::vector<std::string> events; // in the order raised, window presses included; a click with its look
};

class ImageButtonSequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(ImageButtonSequence, LooksAndEventsFollowThePointer) {
    const SequenceCase& c = GetParam();
    // Declared before the host so that it outlives the window, the button the window owns and the
    // lambdas that append to it.
    std::vector<std::string> events;
    Host host;
    host.log = &events;
    host.resize(200, 100);
    auto* button = new ImageButton(&host);
    button->setGeometry(20, 20, 40, 20);
    button->setPictures(Solid(kNormal), Solid(kHover), Solid(kPressed));
    // With feedback off the table expects the normal picture throughout and no enter, down, up or
    // leave, but still the click.
    button->setPointerFeedback(c.pointerFeedback);
    QObject::connect(button, &ImageButton::entered, [&] { events.push_back("enter"); });
    QObject::connect(button, &ImageButton::left, [&] { events.push_back("leave"); });
    QObject::connect(button, &ImageButton::pressed, [&](QMouseEvent*) { events.push_back("down"); });
    QObject::connect(button, &ImageButton::released, [&](QMouseEvent*) { events.push_back("up"); });
    // The look is read while the signal is being raised, so the log shows that the click comes
    // before the picture goes back to hover.
    QObject::connect(button, &ImageButton::clicked, [&] { events.push_back("click on " + LookOf(*button)); });
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // Events go to the native window, not to the button, so that Qt itself works out which widget
    // is entered, left or holds the mouse. The handle is there because show() has created the
    // native window.
    QWindow* window = host.windowHandle();
    // The button covers x 20 to 59 and y 20 to 39, so (30, 30) is on it and (150, 80) is off it
    // but still inside the 200 by 100 window.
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
            // Leaves the button held down; the final release is a step of its own. The table
            // expects the second press to raise no down and no click, giving one down but two ups.
            QTest::mouseDClick(window, Qt::LeftButton, {}, at);
            break;
        case Act::RightClick:
            QTest::mouseClick(window, Qt::RightButton, {}, at);
            break;
        case Act::MiddleClick:
            QTest::mouseClick(window, Qt::MiddleButton, {}, at);
            break;
        case Act::SendPress: {
            // Sent synchronously to the button, past the window's dispatch, so no enter comes
            // first. The look stays normal until SendEnter follows and then goes straight to
            // pressed.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                              Qt::LeftButton, Qt::LeftButton, {});
            QCoreApplication::sendEvent(button, &press);
            break;
        }
        case Act::SendEnter: {
            // The points are local, in-window and global: (5, 5) in a button placed at (20, 20) is
            // (25, 25) in the window.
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

// HeldButtonComesBackOver shows the main rules together: moving off while held raises leave and
// shows normal, coming back shows pressed rather than hover, and releasing there clicks before up.
// When the release happens outside, the log ends with up and has no click. In the right and middle
// click case nothing follows enter, so neither a button signal nor a window press may appear.
INSTANTIATE_TEST_SUITE_P(
    Pointer, ImageButtonSequence,
    ::testing::Values(
        SequenceCase{"ClickInside",
                     true,
                     {{Act::MoveIn, "hover"},
                      {Act::Press, "pressed"},
                      {Act::Release, "hover"},
                      {Act::MoveOut, "normal"}},
                     E{"enter", "down", "click on pressed", "up", "leave"}},
        SequenceCase{"LeaveWhileHeldThenReleaseOutside",
                     true,
                     {{Act::MoveIn, "hover"},
                      {Act::Press, "pressed"},
                      {Act::MoveOut, "normal"},
                      {Act::Release, "normal"}},
                     E{"enter", "down", "leave", "up"}},
        SequenceCase{"HeldButtonComesBackOver",
                     true,
                     {{Act::MoveIn, "hover"},
                      {Act::Press, "pressed"},
                      {Act::MoveOut, "normal"},
                      {Act::MoveIn, "pressed"},
                      {Act::Release, "hover"}},
                     E{"enter", "down", "leave", "enter", "click on pressed", "up"}},
        SequenceCase{"PressBeforeEnter",
                     true,
                     {{Act::SendPress, "normal"}, {Act::SendEnter, "pressed"}},
                     E{"down", "enter"}},
        SequenceCase{"DoubleClickSecondPressIsNoClick",
                     true,
                     {{Act::MoveIn, "hover"}, {Act::DoubleClick, "hover"}, {Act::Release, "hover"}},
                     E{"enter", "down", "click on pressed", "up", "up"}},
        SequenceCase{"RightAndMiddleStayWithTheButton",
                     true,
                     {{Act::MoveIn, "hover"}, {Act::RightClick, "hover"}, {Act::MiddleClick, "hover"}},
                     E{"enter"}},
        SequenceCase{"WithoutPointerFeedbackKeepsItsLookAndStillClicks",
                     false,
                     {{Act::MoveIn, "normal"},
                      {Act::Press, "normal"},
                      {Act::Release, "normal"},
                      {Act::MoveOut, "normal"}},
                     E{"click on normal"}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

QColor ShownColour(const ImageButton& button) {
    return button.shownPicture().toImage().pixelColor(0, 0);
}

TEST(ImageButtonPictures, NormalShowsAtOnceWhileHoverAndPressedWaitForANotification) {
    QWidget host;
    auto* button = new ImageButton(&host);
    button->setGeometry(0, 0, 40, 20);
    button->setPictures(Solid(kNormal), Solid(kHover), Solid(kPressed));
    EXPECT_EQ(ShownColour(*button), kNormal);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(button, &enter);
    ASSERT_EQ(ShownColour(*button), kHover);
    EXPECT_TRUE(button->isHovered());

    const QColor newNormal(1, 2, 3), newHover(4, 5, 6), newPressed(7, 8, 9);
    button->setPictures(Solid(newNormal), Solid(newHover), Solid(newPressed));
    EXPECT_EQ(ShownColour(*button), newNormal) << "the normal picture shows at once, even under the pointer";
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(button, &press);
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(ShownColour(*button), newPressed);
    // The buttons argument is the state after the event, so it is left for the press and none for
    // the release. The pointer is still over the button, so hover is the look to return to.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(button, &release);
    EXPECT_FALSE(button->isPressed());
    EXPECT_EQ(ShownColour(*button), newHover);
}

TEST(ImageButtonPictures, KeepsCopiesOfWhatItIsGiven) {
    QWidget host;
    auto* button = new ImageButton(&host);
    QPixmap given = Solid(kNormal);
    button->setPictures(given, given, given);
    // Filling detaches this pixmap from copies that share its data, so a copy keeps kNormal while
    // a stored pointer or reference would show kPressed.
    given.fill(kPressed);
    for (const QPixmap* kept : {&button->normalPicture(), &button->hoverPicture(), &button->pressedPicture(),
                                &button->shownPicture()})
        EXPECT_EQ(kept->toImage().pixelColor(0, 0), kNormal);
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    int clicks;
};

class ImageButtonKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ImageButtonKeys, EnterAndSpaceClickTheFocusedButton) {
    QWidget window;
    auto* button = new ImageButton(&window);
    button->setGeometry(0, 0, 40, 20);
    button->setPictures(Solid(kNormal), Solid(kHover), Solid(kPressed));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    button->setFocus();
    QSignalSpy clicked(button, &ImageButton::clicked);
    QTest::keyClick(button, GetParam().key);
    EXPECT_EQ(clicked.count(), GetParam().clicks);
    // the repeats of a key held down click no more
    QKeyEvent repeat(QEvent::KeyPress, GetParam().key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(button, &repeat);
    EXPECT_EQ(clicked.count(), GetParam().clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ImageButtonKeys,
    ::testing::Values(KeyCase{"Space", Qt::Key_Space, 1}, KeyCase{"Return", Qt::Key_Return, 1},
                      KeyCase{"Enter", Qt::Key_Enter, 1}, KeyCase{"Escape", Qt::Key_Escape, 0},
                      KeyCase{"Letter", Qt::Key_A, 0}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(ImageButtonFocus, TabReachesItAndARingShowsTheFocus) {
    QWidget window;
    auto* first = new ImageButton(&window);
    auto* second = new ImageButton(&window);
    for (ImageButton* button : {first, second}) {
        button->setPictures(Solid(kNormal), Solid(kHover), Solid(kPressed));
        button->resize(40, 20);
    }
    second->move(0, 30);
    window.show();
    // Tab needs the window to be active, not merely exposed, since keyboard focus belongs to the
    // active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    const QImage unfocused = second->grab().toImage();
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(second->hasFocus());
    const QImage focused = second->grab().toImage();
    int ring = 0;
    // Each differing pixel in row 1 adds 1, so a dotted ring passes too as long as more than 5
    // pixels changed.
    for (int x = 0; x < focused.width(); ++x)
        ring += focused.pixelColor(x, 1) != unfocused.pixelColor(x, 1);
    EXPECT_GT(ring, 5) << "the ring is drawn along the top edge";
    EXPECT_EQ(focused.pixelColor(20, 10), kNormal) << "the picture stays inside the ring";
    second->setEnabled(false);
    // Tab starts from the first button again; with the second one disabled there is nothing else
    // to go to, so the focus comes back round.
    first->setFocus();
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(first->hasFocus()) << "a disabled button is passed over";
}

TEST(ImageButtonAccessibility, ScreenReadersSeeANamedButtonTheyCanPress) {
    ImageButton button;
    button.setAccessibleName(QStringLiteral("Play"));
    button.setAccessibleDescription(QStringLiteral("Starts the game"));
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), QStringLiteral("Play"));
    EXPECT_EQ(face->text(QAccessible::Description), QStringLiteral("Starts the game"));
    QAccessibleActionInterface* actions = face->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy clicked(&button, &ImageButton::clicked);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // wait() counts only signals raised after it starts, so this passes when the click comes from
    // the event loop after doAction has returned, and would time out if the click were raised
    // inside doAction.
    EXPECT_TRUE(clicked.wait(1000));
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
} // namespace orvane
