// orvane-publish brand: a branding folder checked and drawn as players will see it.
#include "launcher/settings.h"
#include "tests/branding/branding_fixture.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

#include <string>

namespace orvane {
namespace {

using test::TempDir;

// Result of one run: the exit code, and the text of both output streams in one string, which most
// failure messages print in full.
struct Outcome {
    int code;
    QString out;
};

// Runs the built command as a separate process with "brand" put before the arguments, then hands
// back its exit code and text. GoogleTest's fatal assertions need a void function, so a run that
// fails to start, hangs or crashes is recorded by the EXPECT lines and an Outcome is still
// returned.
Outcome Brand(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    // The tests compare English message texts, so the language must not depend on the machine they
    // run on.
    variables.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    // no display: the command draws offscreen by itself
    variables.remove(QStringLiteral("DISPLAY"));
    // A platform plugin named in the caller's environment would stand in for the command's own
    // choice.
    variables.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(variables);
    // Both streams go into one buffer, so readAll also returns what is printed to standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ORVANE_BIN_DIR "/orvane-publish"),
                  QStringList{QStringLiteral("brand")} + arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), QString::fromUtf8(process.readAll())};
}

// the preview's layout: a 24-pixel margin around the main window (800x599) and the dialog (200x250)
constexpr QSize kPreviewSize(24 + 800 + 24 + 200 + 24, 24 + 599 + 24);
// Top left corners of the two drawn windows at ratio 1: (24, 24) and (848, 24), inside a preview
// of 1072x647 pixels.
const QPoint kMainWindow(24, 24);
const QPoint kDialog(24 + 800 + 24, 24);

// Reads a pixel by its place within one window: At(image, kDialog, 100, 200) reads (948, 224) of
// the preview. The mask drops the alpha byte, so expected colours must be masked the same way.
QRgb At(const QImage& image, QPoint origin, int x, int y) {
    return image.pixel(origin + QPoint(x, y)) & 0xFFFFFF;
}

TEST(BrandCommand, AFittingFolderIsDrawnInBothWindows) {
    TempDir work;
    const QString folder = work.file(QStringLiteral("branding"));
    test::WriteFittingBranding(
        folder, {QStringLiteral("skin"), QStringLiteral("dialog_skin"), QStringLiteral("play")});
    test::WriteFile(work.file(QStringLiteral("updater.ini")), "[branding]\nTitle=North Realm\n");
    const QString preview = work.file(QStringLiteral("out/preview.png"));
    // The output folder is made beforehand, so the result does not depend on the command creating
    // it.
    QDir().mkpath(work.file(QStringLiteral("out")));
    const Outcome outcome = Brand({folder, QStringLiteral("-o"), preview});
    EXPECT_EQ(outcome.code, 0) << outcome.out.toStdString();
    EXPECT_NE(outcome.out.indexOf(QStringLiteral("10 pictures fit")), -1) << outcome.out.toStdString();
    EXPECT_EQ(outcome.out.indexOf(QStringLiteral("warning:")), -1) << outcome.out.toStdString();
    // the names come from updater.ini beside the folder, the entry's from the build without one there
    EXPECT_NE(outcome.out.indexOf(QStringLiteral("updater.ini: the window's title \"North Realm\", the menu "
                                                 "entry's name \"%1\"")
                                      .arg(QString::fromUtf8(ServerTitle))),
              -1)
        << outcome.out.toStdString();
    const QImage image(preview);
    // The size is asserted before pixels are read: a preview that failed to load is a null image
    // with no pixels to compare.
    ASSERT_EQ(image.size(), kPreviewSize);
    const QRgb key = qRgb(0, 255, 0) & 0xFFFFFF;
    // the skins in the news area and below the dialog's lists; the key-coloured corners are cut away
    EXPECT_EQ(At(image, kMainWindow, 400, 250), test::FittingColour(QStringLiteral("skin.png")) & 0xFFFFFF);
    EXPECT_NE(At(image, kMainWindow, 1, 1), key);
    EXPECT_EQ(At(image, kDialog, 100, 200),
              test::FittingColour(QStringLiteral("dialog_skin.png")) & 0xFFFFFF);
    EXPECT_NE(At(image, kDialog, 1, 1), key);
    // the play button shows, as between passes
    EXPECT_EQ(At(image, kMainWindow, 734, 534),
              test::FittingColour(QStringLiteral("play_normal.png")) & 0xFFFFFF);
}

TEST(BrandCommand, ProblemsAreListedAndTheBuiltInLookDrawn) {
    TempDir work;
    const QString folder = work.file(QStringLiteral("branding"));
    test::WriteFittingBranding(folder, {QStringLiteral("skin"), QStringLiteral("exit")});
    // The save replaces the fitting skin.png with a picture of another size, which yields the
    // first expected line.
    ASSERT_TRUE(QImage(640, 480, QImage::Format_RGB32).save(folder + QStringLiteral("/skin.png")));
    // QFile::link does not overwrite, so the plain file has to go before the link of the same name
    // can be made below.
    QFile::remove(folder + QStringLiteral("/exit_down@2x.png"));
    // a name spelt otherwise is read by no launcher
    ASSERT_TRUE(
        QFile::copy(folder + QStringLiteral("/exit_down.png"), folder + QStringLiteral("/Exit_Normal.PNG")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/exit_hover.png"),
                            folder + QStringLiteral("/exit_down@2x.png")));
    const QString preview = work.file(QStringLiteral("preview.png"));
    const Outcome outcome = Brand({folder, QStringLiteral("--output"), preview});
    // Problems give exit code 1, yet the preview is still written and is examined further down.
    EXPECT_EQ(outcome.code, 1);
    for (const char* line :
         {"problem: skin.png is 640x480 pixels, the window needs 800x599",
          "problem: exit_down@2x.png is a link; only plain files are read",
          "warning: Exit_Normal.PNG is not one of the branding pictures; launchers ignore it",
          "launchers use the built-in look"})
        EXPECT_NE(outcome.out.indexOf(QString::fromUtf8(line)), -1) << line << "\n"
                                                                    << outcome.out.toStdString();
    const QImage image(preview);
    ASSERT_EQ(image.size(), kPreviewSize);
    // The built-in skin is drawn unscaled here, so its pixel (400, 20) lands on (424, 44) of the
    // preview and the two can be compared directly.
    const QImage builtIn(QStringLiteral(ORVANE_TESTS_DIR "/../assets/skin.png"));
    EXPECT_EQ(At(image, kMainWindow, 400, 20), builtIn.pixel(400, 20) & 0xFFFFFF);
}

// At ratio 2 the @2x pictures are drawn, at twice the preview's size; at 1 the 1x ones.
TEST(BrandCommand, TheRatioPicksThePicturesDrawn) {
    TempDir work;
    const QString folder = work.file(QStringLiteral("branding"));
    test::WriteFittingBranding(folder, {QStringLiteral("skin")});
    // the 2x skin in a colour of its own, its outline the 1x one's doubled
    QImage large(folder + QStringLiteral("/skin@2x.png"));
    // (800, 600) in the doubled picture is (400, 300) in the plain one, inside the window.
    // Recolouring just the pixels that share this colour leaves the others, such as key-coloured
    // corners, as they were.
    const QRgb inside = large.pixel(800, 600);
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width(); ++x)
            if (large.pixel(x, y) == inside)
                large.setPixel(x, y, qRgb(10, 200, 220));
    ASSERT_TRUE(large.save(folder + QStringLiteral("/skin@2x.png")));
    // The same point must show the 1x skin's colour at ratio 1 and the new colour at ratio 2, so a
    // 1x picture merely scaled up would fail the second case.
    const struct {
        const char* ratio;
        int scale;
        QRgb colour;
    } cases[] = {{"1", 1, inside & 0xFFFFFF}, {"2", 2, qRgb(10, 200, 220) & 0xFFFFFF}};
    for (const auto& c : cases) {
        // A file per ratio keeps the second case from reading the first one's picture.
        const QString preview = work.file(QStringLiteral("preview-%1.png").arg(QString::fromLatin1(c.ratio)));
        const Outcome outcome = Brand(
            {folder, QStringLiteral("--ratio"), QString::fromLatin1(c.ratio), QStringLiteral("-o"), preview});
        EXPECT_EQ(outcome.code, 0) << outcome.out.toStdString();
        const QImage image(preview);
        EXPECT_EQ(image.size(), kPreviewSize * c.scale) << c.ratio;
        // The point scales with the preview: (424, 274) at ratio 1 becomes (848, 548) at ratio 2.
        EXPECT_EQ(image.pixel((kMainWindow + QPoint(400, 250)) * c.scale) & 0xFFFFFF, c.colour) << c.ratio;
    }
    // Exit code 2 tells wrong arguments apart from the 1 that a folder with problems gives.
    EXPECT_EQ(Brand({folder, QStringLiteral("--ratio"), QStringLiteral("3")}).code, 2) << "a usage error";
}

TEST(BrandCommand, NoFolderIsAnError) {
    TempDir work;
    const Outcome outcome = Brand(
        {work.file(QStringLiteral("nothing")), QStringLiteral("-o"), work.file(QStringLiteral("p.png"))});
    EXPECT_EQ(outcome.code, 1);
    EXPECT_NE(outcome.out.indexOf(QStringLiteral("is not a folder")), -1) << outcome.out.toStdString();
    // A run that stops at the missing folder must not leave a preview behind.
    EXPECT_FALSE(test::Exists(work.file(QStringLiteral("p.png"))));
}

TEST(BrandCommand, HelpNamesTheFilesAndTheKeys) {
    const Outcome outcome = Brand({QStringLiteral("--help")});
    EXPECT_EQ(outcome.code, 0);
    for (const char* part : {"-o,--output", "skin.png", "[branding] Title and EntryName"})
        EXPECT_NE(outcome.out.indexOf(QString::fromUtf8(part)), -1) << part << "\n"
                                                                    << outcome.out.toStdString();
}

} // namespace
} // namespace orvane
