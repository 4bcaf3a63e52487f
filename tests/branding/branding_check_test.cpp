#include "branding/branding_check.h"
#include "branding/outline.h"
#include "branding/picture_table.h"
#include "branding/png_chunks.h"
#include "tests/branding/branding_fixture.h"
#include "tests/support/testutil.h"
#include "util/errors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

using test::TempDir;

const PictureSlot& Place(const char* fileName) {
    for (const PictureSlot& place : BrandingPictures()) {
        if (QString::fromLatin1(place.fileName) == QString::fromLatin1(fileName))
            return place;
    }
    throw std::invalid_argument(fileName);
}

void Save(const QImage& image, const QString& path) {
    QFile::remove(path);
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

QByteArray Png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A whole PNG file of a small picture whose header declares `width` x `height` pixels: a decoder that
// trusted it would allocate the whole declared size.
QByteArray DeclaredHuge(quint32 width, quint32 height) {
    QByteArray png = Png(test::FittingPicture(Place("icon.png"), 1));
    auto put = [&](int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
    };
    put(16, width);
    put(20, height);
    // the header chunk's CRC-32 over its type and data, so only the size is a lie
    quint32 crc = 0xFFFFFFFFu;
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(png[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    return png; // the rest whole: only the header lies
}

// One branding folder: a fitting one changed by `spoil`, and what the check must find.
struct FolderCase {
    const char* name;
    QStringList groups; // written fitting first; empty: every group
    void (*spoil)(const QString& folder);
    const char* problemFile; // nullptr: no problem
    const char* reasonPart;  // a part of the problem's reason
    qsizetype pictures;      // pairs in the branding that is used
};

class FolderCases : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderCases, FoundAsLaunchersFindThem) {
    const FolderCase& c = GetParam();
    TempDir game;
    const QString folder = game.file(QStringLiteral("branding"));
    test::WriteFittingBranding(folder, c.groups);
    c.spoil(folder);

    const BrandingReport report = CheckBrandingFolder(folder);
    EXPECT_EQ(report.branding.size(), c.pictures);
    if (c.problemFile == nullptr) {
        EXPECT_TRUE(report.problems.empty()) << report.problems.front().file.toStdString() << " "
                                             << report.problems.front().reason.toStdString();
        return;
    }
    ASSERT_FALSE(report.problems.empty());
    EXPECT_EQ(report.problems.front().file.toStdString(), c.problemFile);
    EXPECT_NE(report.problems.front().reason.indexOf(QString::fromUtf8(c.reasonPart)), -1)
        << report.problems.front().reason.toStdString();
    // one picture that does not fit and nothing of the branding is used, the icon included
    EXPECT_TRUE(report.branding.empty());
    EXPECT_TRUE(report.branding.iconPng.isEmpty());
}

void Keep(const QString&) {}

INSTANTIATE_TEST_SUITE_P(
    Folders, FolderCases,
    ::testing::Values(
        FolderCase{"EveryPictureFits", {}, Keep, nullptr, "", 18},
        FolderCase{"OnlyTheSkinIsPartialBranding", {QStringLiteral("skin")}, Keep, nullptr, "", 1},
        FolderCase{"AnEmptyFolderIsNoBranding",
                   {QStringLiteral("skin")},
                   [](const QString& f) {
                       QFile::remove(f + QStringLiteral("/skin.png"));
                       QFile::remove(f + QStringLiteral("/skin@2x.png"));
                   },
                   nullptr,
                   "",
                   0},
        FolderCase{"ABlankOfTheWrongSize",
                   {},
                   [](const QString& f) {
                       Save(QImage(90, 99, QImage::Format_RGB32), f + QStringLiteral("/play_normal.png"));
                   },
                   "play_normal.png",
                   "is 90x99 pixels, the window needs 96x99",
                   0},
        FolderCase{"A2xAtThe1xSize",
                   {QStringLiteral("close")},
                   [](const QString& f) {
                       Save(test::FittingPicture(Place("close_down.png"), 1),
                            f + QStringLiteral("/close_down@2x.png"));
                   },
                   "close_down@2x.png",
                   "needs 40x40",
                   0},
        FolderCase{"TheSkinWithout2x",
                   {QStringLiteral("skin")},
                   [](const QString& f) { QFile::remove(f + QStringLiteral("/skin@2x.png")); },
                   "skin@2x.png",
                   "is missing",
                   0},
        FolderCase{"AButtonWithoutItsHoverLook",
                   {QStringLiteral("play"), QStringLiteral("skin")},
                   [](const QString& f) {
                       QFile::remove(f + QStringLiteral("/play_hover.png"));
                       QFile::remove(f + QStringLiteral("/play_hover@2x.png"));
                   },
                   "play_hover.png",
                   "is missing",
                   0},
        FolderCase{"TheKeyColourAbsentFromACorner",
                   {QStringLiteral("dialog_skin")},
                   [](const QString& f) {
                       QImage skin(f + QStringLiteral("/dialog_skin.png"));
                       skin.setPixel(199, 249, qRgb(1, 2, 3));
                       Save(skin, f + QStringLiteral("/dialog_skin.png"));
                   },
                   "dialog_skin.png",
                   "no key colour #00ff00",
                   0},
        FolderCase{"ASkinWithNoKeyColourAtAll",
                   {QStringLiteral("skin")},
                   [](const QString& f) {
                       QImage skin(800, 599, QImage::Format_RGB32);
                       skin.fill(qRgb(30, 60, 90));
                       Save(skin, f + QStringLiteral("/skin.png"));
                   },
                   "skin.png",
                   "mostly its key colour",
                   0},
        FolderCase{"ASkinThatIsMostlyKeyColour",
                   {QStringLiteral("dialog_skin")},
                   [](const QString& f) {
                       QImage skin(200, 250, QImage::Format_RGB32);
                       skin.fill(qRgb(0, 255, 0));
                       skin.setPixel(100, 100, qRgb(1, 1, 1));
                       Save(skin, f + QStringLiteral("/dialog_skin.png"));
                   },
                   "dialog_skin.png",
                   "mostly its key colour",
                   0},
        FolderCase{"A2xOutlineThatDiffers",
                   {QStringLiteral("skin")},
                   [](const QString& f) {
                       // a wide notch in the 2x outline that the 1x one does not have
                       QImage large(f + QStringLiteral("/skin@2x.png"));
                       QPainter(&large).fillRect(QRect(600, 0, 200, 60), QColor(0, 255, 0));
                       Save(large, f + QStringLiteral("/skin@2x.png"));
                   },
                   "skin@2x.png",
                   "outline that differs",
                   0},
        FolderCase{"AFileTooLargeIsNotRead",
                   {QStringLiteral("icon")},
                   [](const QString& f) {
                       // sparse: refused by its size before a byte is read
                       QFile file(f + QStringLiteral("/icon@2x.png"));
                       ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                       ASSERT_TRUE(file.resize(qint64(9) << 20));
                   },
                   "icon@2x.png",
                   "larger than 8388608 bytes",
                   0},
        FolderCase{"ADeclaredPixelBombIsNotDecoded",
                   {QStringLiteral("icon")},
                   [](const QString& f) {
                       test::WriteFile(f + QStringLiteral("/icon.png"), DeclaredHuge(60000, 60000));
                   },
                   "icon.png",
                   "more than 16777216",
                   0},
        FolderCase{"NotAPicture",
                   {QStringLiteral("exit")},
                   [](const QString& f) {
                       test::WriteFile(f + QStringLiteral("/exit_down.png"), "<html>not a picture</html>");
                   },
                   "exit_down.png",
                   "is not a PNG picture",
                   0},
        FolderCase{"ATruncatedPicture",
                   {QStringLiteral("options")},
                   [](const QString& f) {
                       const QByteArray whole = test::ReadFile(f + QStringLiteral("/options_hover@2x.png"));
                       test::WriteFile(f + QStringLiteral("/options_hover@2x.png"),
                                       whole.left(whole.size() / 2));
                   },
                   "options_hover@2x.png",
                   "cannot be decoded",
                   0},
        FolderCase{"APictureThatIsALink",
                   {QStringLiteral("skin")},
                   [](const QString& f) {
                       // the link names a picture that would fit: it is still not followed
                       ASSERT_TRUE(QFile::rename(f + QStringLiteral("/skin.png"),
                                                 f + QStringLiteral("/../real.png")));
                       ASSERT_TRUE(
                           QFile::link(f + QStringLiteral("/../real.png"), f + QStringLiteral("/skin.png")));
                   },
                   "skin.png",
                   "is a link",
                   0},
        FolderCase{"TheFolderThatIsALink",
                   {QStringLiteral("skin")},
                   [](const QString& f) {
                       ASSERT_TRUE(QDir().rename(f, f + QStringLiteral("-elsewhere")));
                       ASSERT_TRUE(QFile::link(f + QStringLiteral("-elsewhere"), f));
                   },
                   "branding",
                   "is a link",
                   0},
        FolderCase{"APipeDoesNotStallTheStart",
                   {QStringLiteral("close")},
                   [](const QString& f) {
                       const QString pipe = f + QStringLiteral("/close_hover.png");
                       QFile::remove(pipe);
                       ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
                   },
                   "close_hover.png",
                   "not a plain file",
                   0},
        FolderCase{"AFolderInPlaceOfAPicture",
                   {QStringLiteral("fullcheck")},
                   [](const QString& f) {
                       QFile::remove(f + QStringLiteral("/fullcheck_normal.png"));
                       ASSERT_TRUE(QDir().mkdir(f + QStringLiteral("/fullcheck_normal.png")));
                   },
                   "fullcheck_normal.png",
                   "not a plain file",
                   0}),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(BrandingFolder, AMissingFolderIsNoBrandingAndNoLogLine) {
    TempDir game;
    const BrandingReport report = CheckBrandingFolder(game.file(QStringLiteral("branding")));
    EXPECT_FALSE(report.folderFound);
    EXPECT_TRUE(report.branding.empty());
    EXPECT_TRUE(report.problems.empty());
    EXPECT_TRUE(BrandingLogLine(report).isEmpty());
}

TEST(BrandingFolder, TheBuiltInPicturesFitTheirOwnRules) {
    const BrandingReport report = CheckBrandingFolder(QStringLiteral(ORVANE_TESTS_DIR "/../assets"));
    EXPECT_TRUE(report.problems.empty())
        << report.problems.front().file.toStdString() << " " << report.problems.front().reason.toStdString();
    EXPECT_EQ(report.branding.size(), qsizetype(BrandingPictures().size()));
}

TEST(BrandingFolder, KeepsThePicturesAndTheIconAsRead) {
    TempDir game;
    const QString folder = game.file(QStringLiteral("branding"));
    test::WriteFittingBranding(folder, {QStringLiteral("icon"), QStringLiteral("exit")});
    const BrandingReport report = CheckBrandingFolder(folder);
    ASSERT_TRUE(report.problems.empty());
    EXPECT_EQ(report.branding.iconPng, PixelChunksOnly(test::ReadFile(folder + QStringLiteral("/icon.png"))));
    const PicturePair* exit = report.branding.picture(QStringLiteral("exit_hover.png"));
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->normal.size(), QSize(101, 27));
    EXPECT_EQ(exit->large.size(), QSize(202, 54));
    EXPECT_EQ(exit->normal.pixel(50, 10) & 0xFFFFFF,
              test::FittingColour(QStringLiteral("exit_hover.png")) & 0xFFFFFF);
    EXPECT_EQ(report.branding.picture(QStringLiteral("play_normal.png")), nullptr);
    EXPECT_EQ(BrandingLogLine(report), QStringLiteral("branding: 8 pictures used from branding/"));
}

TEST(BrandingFolder, TheLogLineNamesTheFirstFileAndItsReason) {
    TempDir game;
    const QString folder = game.file(QStringLiteral("branding"));
    test::WriteFittingBranding(folder, {QStringLiteral("skin"), QStringLiteral("play")});
    Save(QImage(10, 10, QImage::Format_RGB32), folder + QStringLiteral("/skin.png"));
    QFile::remove(folder + QStringLiteral("/play_down@2x.png"));
    const BrandingReport report = CheckBrandingFolder(folder);
    ASSERT_EQ(report.problems.size(), 2u);
    EXPECT_EQ(
        BrandingLogLine(report),
        QStringLiteral("branding: the built-in look is used: branding/skin.png is 10x10 pixels, the window "
                       "needs 800x599 (1 more problems; orvane-publish brand lists them all)"));
}

QByteArray Chunk(const char* type, const QByteArray& data, quint32 declaredLength = 0) {
    QByteArray chunk;
    const quint32 length = declaredLength ? declaredLength : quint32(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.append(char((length >> shift) & 0xFF));
    chunk.append(type).append(data).append("CRC!", 4);
    return chunk;
}

// The chunks a decoder gets: those that make the pixels, from a file whose every chunk lies within it.
TEST(PngChunks, OnlyThePixelsChunksOfAWholeFile) {
    const QByteArray png = Png(test::FittingPicture(Place("close_down.png"), 1));
    const qsizetype afterHeader = 8 + 12 + 13;
    const QByteArray end = png.right(12);
    ASSERT_TRUE(end.mid(4, 4) == "IEND");
    // a text and a colour profile between the header and the pixels: left out, the pixels the same
    QByteArray annotated = png.left(afterHeader) + Chunk("tEXt", "Comment\0hello") +
                           Chunk("iCCP", QByteArray(40, 'x')) + png.mid(afterHeader);
    const QByteArray kept = PixelChunksOnly(annotated);
    EXPECT_EQ(kept, png.left(8) + PixelChunksOnly(png).mid(8));
    EXPECT_EQ(kept.indexOf("tEXt"), -1);
    EXPECT_EQ(DecodePicture(annotated, QSize(20, 20)), DecodePicture(png, QSize(20, 20)));

    const struct {
        const char* name;
        QByteArray bytes;
        const char* reasonPart;
    } refused[] = {
        {"NoSignature", png.mid(1), "is not a PNG picture"},
        {"AChunkClaimingMoreThanTheFile",
         png.left(afterHeader) + Chunk("tEXt", "x", 0x7FFFFFF0u) + png.mid(afterHeader),
         "a chunk runs past the end of the file"},
        {"NoEndChunk", png.left(png.size() - 12), "the file ends before its last chunk"},
        {"AFrameCutShort", png.left(png.size() - 5), "a chunk runs past the end of the file"},
    };
    for (const auto& c : refused) {
        try {
            PixelChunksOnly(c.bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Error& error) {
            EXPECT_NE(error.message().indexOf(QString::fromUtf8(c.reasonPart)), -1)
                << c.name << ": " << error.message().toStdString();
        }
    }
}

// The outline's tolerance: smoothed edges agree, a shifted outline does not.
TEST(SkinOutline, SmoothedEdgesAgreeAndAShiftDoesNot) {
    const PictureSlot& place = Place("dialog_skin.png");
    const QImage normal = test::FittingPicture(place, 1);
    // every 2x block along the outline made half inside, half outside, as smoothing leaves it
    QImage smoothed = test::FittingPicture(place, 2);
    const QRgb key = qRgb(0, 255, 0);
    int edges = 0;
    for (int y = 1; y + 1 < normal.height(); ++y) {
        for (int x = 1; x + 1 < normal.width(); ++x) {
            const bool in = normal.pixel(x, y) != key;
            if (in == (normal.pixel(x + 1, y) != key) && in == (normal.pixel(x, y + 1) != key))
                continue;
            smoothed.setPixel(2 * x, 2 * y, in ? key : qRgb(9, 9, 9));
            smoothed.setPixel(2 * x + 1, 2 * y, in ? key : qRgb(9, 9, 9));
            ++edges;
        }
    }
    ASSERT_GT(edges, 40);
    EXPECT_EQ(OutlineMismatch(normal, smoothed), 0);
    EXPECT_FALSE(OutlineProblem(normal, smoothed));
    QImage shifted(smoothed.size(), QImage::Format_RGB32);
    shifted.fill(key);
    QPainter(&shifted).drawImage(QPoint(8, 0), test::FittingPicture(place, 2));
    EXPECT_GT(OutlineMismatch(normal, shifted), 100);
    EXPECT_TRUE(OutlineProblem(normal, shifted));
}

} // namespace
} // namespace orvane
