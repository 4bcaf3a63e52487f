#include "util/errors.h"
#include "util/run_log.h"

#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using orvane::test::Exists;
using orvane::test::ReadFile;
using orvane::test::TempDir;
using orvane::test::WriteFile;

namespace {

const QString kName = QStringLiteral("game-0123456789ab");

// The log's lines without their time stamps; fails the test on a line that does not start with one.
QStringList Bodies(const QString& path) {
    static const QRegularExpression stamped(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d) (.*)$)"));
    const QByteArray content = ReadFile(path);
    EXPECT_TRUE(content.isEmpty() || content.endsWith('\n')) << "the last line is not whole";
    QStringList bodies;
    for (const QString& line : QString::fromUtf8(content).split(u'\n', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = stamped.match(line);
        EXPECT_TRUE(match.hasMatch()) << line.toStdString();
        bodies += match.captured(2);
    }
    return bodies;
}

QStringList LogFiles(const TempDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// --- earlier runs ---

struct RotationCase {
    const char* name;
    int earlierRuns; // files from runs 1 (oldest) .. n, newest as <name>.log
};

class Rotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(Rotation, KeepsFourEarlierRunsAndRemovesTheOldest) {
    TempDir dir;
    const int runs = GetParam().earlierRuns;
    for (int run = 1; run <= runs; ++run) {
        const int age = runs - run;
        const QString file = age == 0 ? kName + ".log" : kName + '.' + QString::number(age) + ".log";
        WriteFile(dir.file(file), "run " + QByteArray::number(run));
    }
    // another game folder's log in the same state folder is not this one's
    WriteFile(dir.file(QStringLiteral("other-ba9876543210.log")), "other");

    RunLog log(dir.path(), kName);
    log.write(QStringLiteral("this run"));

    QStringList expected{QStringLiteral("other-ba9876543210.log"), kName + ".log"};
    const int kept = std::min(runs, RunLog::KeptRuns);
    for (int age = 1; age <= kept; ++age) {
        const QString file = kName + '.' + QString::number(age) + ".log";
        expected += file;
        EXPECT_EQ(ReadFile(dir.file(file)), "run " + QByteArray::number(runs - age + 1))
            << file.toStdString();
    }
    expected.sort();
    EXPECT_EQ(LogFiles(dir), expected);
    EXPECT_EQ(Bodies(log.path()), QStringList{QStringLiteral("this run")});
    EXPECT_EQ(log.path(), dir.file(kName + ".log"));
#ifndef Q_OS_WIN // no permission bits there: the file is under the user's own profile
    EXPECT_EQ(QFileInfo(log.path()).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ReadUser |
                                                                QFileDevice::WriteUser);
#endif
}

INSTANTIATE_TEST_SUITE_P(Runs, Rotation,
                         ::testing::Values(RotationCase{"First", 0}, RotationCase{"One", 1},
                                           RotationCase{"Three", 3}, RotationCase{"Four", 4},
                                           RotationCase{"Five", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PlantedCase {
    const char* name;
    bool targetExists;
};

class PlantedLink : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedLink, IsMovedAsideNeverWrittenThrough) {
    TempDir dir, elsewhere;
    const QString target = elsewhere.file(QStringLiteral("victim"));
    if (GetParam().targetExists)
        WriteFile(target, "keep me");
    ASSERT_TRUE(QFile::link(target, dir.file(kName + ".log")));

    RunLog log(dir.path(), kName);
    log.write(QStringLiteral("line"));

    EXPECT_EQ(Exists(target), GetParam().targetExists);
    if (GetParam().targetExists) {
        EXPECT_EQ(ReadFile(target), "keep me");
    }
    EXPECT_FALSE(QFileInfo(log.path()).isSymLink());
    EXPECT_EQ(Bodies(log.path()), QStringList{QStringLiteral("line")});
}

INSTANTIATE_TEST_SUITE_P(Targets, PlantedLink,
                         ::testing::Values(PlantedCase{"ToAFile", true}, PlantedCase{"ToNowhere", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RunLog, WithoutItsFolderRaises) {
    TempDir dir;
    EXPECT_THROW(RunLog(dir.file(QStringLiteral("missing")), kName), IoError);
}

// --- lines ---

TEST(RunLog, EachLineIsInTheFileWhenWriteReturns) {
    TempDir dir;
    RunLog log(dir.path(), kName);
    log.write(QStringLiteral("first"));
    // read through another handle while the log stays open: a crash now would lose nothing
    EXPECT_EQ(Bodies(log.path()), QStringList{QStringLiteral("first")});
    log.request(QStringLiteral("http://u.test/updates.lst"), 200, 1234);
    EXPECT_EQ(Bodies(log.path()),
              (QStringList{QStringLiteral("first"),
                           QStringLiteral("request: http://u.test/updates.lst status 200 bytes 1234")}));
}

struct LineCase {
    const char* name;
    const char* text;
    const char* written;
};

class Line : public ::testing::TestWithParam<LineCase> {};

TEST_P(Line, IsWrittenAsOneSafeLine) {
    TempDir dir;
    RunLog log(dir.path(), kName);
    log.addSecret(QStringLiteral("hunter2"));
    log.write(QString::fromUtf8(GetParam().text));
    EXPECT_EQ(Bodies(log.path()), QStringList{QString::fromUtf8(GetParam().written)});
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Line,
    ::testing::Values(
        LineCase{"Plain", "start: Orvane 1.0.0", "start: Orvane 1.0.0"},
        LineCase{"NewLinesCannotFakeALine", "error: a\n2020-01-01T00:00:00.000Z close: status 0\r",
                 "error: a\\n2020-01-01T00:00:00.000Z close: status 0\\r"},
        LineCase{"ControlCharacters", "tab\tescape\x1b[31mdel\x7f", "tab\\tescape\\x1b[31mdel\\x7f"},
        LineCase{"UnicodeLineSeparators", "a\u2028b\u2029c\u0085d", "a\\u2028b\\u2029c\\u0085d"},
        LineCase{"UrlCredentials", "settings: UpdatesUrl=http://op:s3cret@u.test/l2/",
                 "settings: UpdatesUrl=http://***@u.test/l2/"},
        LineCase{"RegisteredSecret", "error: proxy refused user:hunter2 twice: hunter2",
                 "error: proxy refused user:*** twice: ***"},
        LineCase{"NonAsciiKept", "game folder /srv/Игра", "game folder /srv/Игра"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunLog, RequestLinesKeepTheirValuesInPlaceAndHideCredentials) {
    TempDir dir;
    RunLog log(dir.path(), kName);
    log.request(QStringLiteral("https://op:pw@u.test/%2/%3.7z"), 404, 7);
    EXPECT_EQ(Bodies(log.path()),
              QStringList{QStringLiteral("request: https://***@u.test/%2/%3.7z status 404 bytes 7")});
}

TEST(RunLog, ALongLineIsCut) {
    TempDir dir;
    RunLog log(dir.path(), kName);
    log.write(QString(RunLog::MaxLineLength + 100, u'x'));
    EXPECT_EQ(Bodies(log.path()), QStringList{QString(RunLog::MaxLineLength, u'x') + QStringLiteral("...")});
}

TEST(RunLog, StopsAtItsSizeLimitWithOneLastLine) {
    TempDir dir;
    RunLog log(dir.path(), kName, 300);
    for (int i = 0; i < 20; ++i)
        log.write(QStringLiteral("line %1").arg(i));
    const QStringList bodies = Bodies(log.path());
    ASSERT_GE(bodies.size(), 2);
    EXPECT_EQ(bodies.front(), QStringLiteral("line 0"));
    EXPECT_EQ(bodies.back(), QStringLiteral("log: size limit reached, the rest of this run is not logged"));
    for (qsizetype i = 0; i + 1 < bodies.size(); ++i)
        EXPECT_EQ(bodies[i], QStringLiteral("line %1").arg(i));
    // the lines before the last one fit the limit
    const QByteArray content = ReadFile(log.path());
    EXPECT_LE(content.lastIndexOf('\n', content.size() - 2) + 1, 300);
}

TEST(RunLog, LinesFromManyThreadsStayWholeAndInTheirOrder) {
    TempDir dir;
    RunLog log(dir.path(), kName);
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                log.write(QStringLiteral("thread %1 line %2 %3")
                              .arg(t)
                              .arg(i)
                              .arg(QString(60, QChar(char16_t(u'a' + t)))));
        });
    }
    for (std::thread& writer : writers)
        writer.join();

    const QStringList bodies = Bodies(log.path());
    ASSERT_EQ(bodies.size(), kThreads * kLines);
    std::vector<int> next(kThreads, 0);
    static const QRegularExpression shape(QStringLiteral(R"(^thread (\d) line (\d+) ([a-h])\3{59}$)"));
    for (const QString& body : bodies) {
        const QRegularExpressionMatch match = shape.match(body);
        ASSERT_TRUE(match.hasMatch()) << body.toStdString();
        const int t = match.captured(1).toInt();
        EXPECT_EQ(match.captured(3), QString(QChar(char16_t(u'a' + t))));
        EXPECT_EQ(match.captured(2).toInt(), next[t]++);
    }
}

// --- what a log never shows ---

struct RedactCase {
    const char* name;
    const char* text;
    const char* redacted;
};

class UrlCredentials : public ::testing::TestWithParam<RedactCase> {};

TEST_P(UrlCredentials, AreHidden) {
    EXPECT_EQ(RedactUrlCredentials(QString::fromUtf8(GetParam().text)),
              QString::fromUtf8(GetParam().redacted));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UrlCredentials,
    ::testing::Values(
        RedactCase{"UserAndPassword", "GET http://user:pw@host/path", "GET http://***@host/path"},
        RedactCase{"UserOnly", "https://user@host/", "https://***@host/"},
        RedactCase{"AtAndColonInThePassword", "http://u:p@s:s@host:8080/x", "http://***@host:8080/x"},
        RedactCase{"EmptyUserInfo", "http://@host/", "http://***@host/"},
        RedactCase{"EndOfText", "proxy socks5h://u:pw@p", "proxy socks5h://***@p"},
        RedactCase{"TwoUrls", "from ftp://a:b@h1/ to http://c:d@h2", "from ftp://***@h1/ to http://***@h2"},
        RedactCase{"UrlInsideAnother", "http://a://b:c@d/", "http://a://***@d/"},
        RedactCase{"AtInThePath", "http://host/a@b", "http://host/a@b"},
        RedactCase{"AtInTheQuery", "http://host?mail=a@b", "http://host?mail=a@b"},
        RedactCase{"AtInTheFragment", "http://host#a@b", "http://host#a@b"},
        RedactCase{"AtAfterABlank", "http://host said x@y", "http://host said x@y"},
        RedactCase{"AtAfterALineEnd", "http://host\nx@y", "http://host\nx@y"},
        RedactCase{"MailAddressWithoutUrl", "mail admin@example.org", "mail admin@example.org"},
        RedactCase{"SchemeMarkAtTheEnd", "ends with ://", "ends with ://"},
        RedactCase{"NoUrl", "close: status 0", "close: status 0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProxyCase {
    const char* name;
    const char* setting;
    std::vector<const char*> passwords;
};

class Proxy : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(Proxy, PasswordsAreFound) {
    QStringList expected;
    for (const char* password : GetParam().passwords)
        expected += QString::fromUtf8(password);
    EXPECT_EQ(ProxyPasswords({QString::fromUtf8(GetParam().setting)}), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Proxy,
    ::testing::Values(ProxyCase{"WithScheme", "http://u:secret@proxy:3128", {"secret"}},
                      ProxyCase{"WithoutScheme", "u:secret@proxy:3128/", {"secret"}},
                      ProxyCase{"PercentEncoded", "http://u:p%40ss%3A1@proxy", {"p%40ss%3A1", "p@ss:1"}},
                      ProxyCase{"ColonInThePassword", "socks5h://u:x:y@p", {"x:y"}},
                      ProxyCase{"AtInThePassword", "http://u:a@b@p:1", {"a@b"}},
                      ProxyCase{"UserOnly", "http://user@proxy", {}},
                      ProxyCase{"EmptyPassword", "http://user:@proxy", {}},
                      ProxyCase{"NoCredentials", "http://proxy:3128", {}},
                      ProxyCase{"ColonOnlyInTheHost", "proxy:3128", {}}, ProxyCase{"Unset", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
