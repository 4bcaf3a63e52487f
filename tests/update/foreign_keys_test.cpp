// Key lists and the manifests their signing keys sign, written by the independent publisher
// (tests/support/independent_publisher.py) with the openssl command, through the real launch pass of a
// launcher that trusts one root key: the launcher must take what any tool writes to the format and
// refuse the same things from it as from our own publisher.
#include "tests/support/foreign_folder.h"
#include "tests/support/pass_support.h"
#include "tests/support/testutil.h"
#include "update/crypto/ed25519.h"
#include "util/run_log.h"

#include <QDateTime>
#include <QDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

#include <map>
#include <optional>
#include <vector>

using namespace orvane;
using namespace orvane::test;

namespace {

const QString NotSigned = QStringLiteral("The update list is not signed by this server");
const QString Older = QStringLiteral("The update list is older than one already installed");

// One publication and the pass that follows it. Keys are named: "root" (the launcher's), "next" (a
// successor root), "A" and "B" (signing keys).
struct Round {
    qint64 listSerial;             // 0: the list served before stays
    QStringList listed;            // signing keys the list names, each for 30 days
    QStringList roots = {"root"};  // who signs the list
    QStringList nextRoots = {};    // successors the list announces
    QStringList listArgs = {};     // more options of the independent `keys` command
    const char* manifestKey = "A"; // who signs the manifest
    QString refusal = {};          // the detail line of a refused list; empty when the release is taken
    const char* reason = "";       // what the log says of the refusal, when the case names it
    QStringList manifestArgs = {}; // more options of the independent publisher for the manifest
};

struct KeyCase {
    const char* name;
    std::vector<Round> rounds;
};

void PrintTo(const KeyCase& keyCase, std::ostream* out) {
    *out << keyCase.name;
}

std::string Label(const ::testing::TestParamInfo<KeyCase>& info) {
    return info.param.name;
}

class ForeignKeyList : public PassFixture, public ::testing::TestWithParam<KeyCase> {
protected:
    ForeignKeyList() {
        for (const char* name : {"root", "next", "A", "B"})
            publicKeys[name] = IndependentKeygen(KeyFile(name));
        config.updateKeys = {*PublicKey::fromBase64(publicKeys.at("root").toLatin1())};
        config.stateDir = state.file(QStringLiteral("orvane"));
        QDir().mkpath(config.stateDir);
        log.emplace(config.stateDir, QStringLiteral("game"));
        config.log = &*log;
        WriteFile(Local(QStringLiteral("system/a.dll")), Release(0));
    }

    QString KeyFile(const QString& name) const { return keys.file(name + QStringLiteral(".pem")); }
    static QByteArray Release(qsizetype round) { return "system a, release " + QByteArray::number(round); }

    // Publishes release `number` as `round` says: its key list, then the manifest.
    void PublishRound(const Round& round, qsizetype number) {
        const QString expiry = QDateTime::currentDateTimeUtc().addDays(30).toString(Qt::ISODate);
        QStringList list = {QStringLiteral("--serial"), QString::number(round.listSerial)};
        for (const QString& root : round.roots)
            list << QStringLiteral("--root-key") << KeyFile(root);
        for (const QString& key : round.listed)
            list << QStringLiteral("--key") << publicKeys.at(key) + u'=' + expiry;
        for (const QString& root : round.nextRoots)
            list << QStringLiteral("--next-root") << publicKeys.at(root);
        if (round.listSerial != 0)
            IndependentKeyList(served.path(), list + round.listArgs);

        WriteFile(source.file(QStringLiteral("system/a.dll")), Release(number));
        const QStringList signing = {QStringLiteral("--sign-key"), KeyFile(round.manifestKey),
                                     QStringLiteral("--serial"), QString::number(10 + number)};
        PublishFolder(
            Publisher::Independent, source.path(), served.path(),
            {.startup = {QStringLiteral("system/*")}, .independentArgs = signing + round.manifestArgs});
    }

    // One launch pass of a fresh session; its error detail line (empty when the list was used).
    QString Pass() {
        CloseSession();
        const PassResult result = RunLaunchPass();
        EXPECT_TRUE(result.error.isEmpty() && result.failures.isEmpty()) << qPrintable(result.error);
        return record.detailIsError ? record.detail : QString();
    }

    TempDir keys;
    TempDir source;
    TempDir state;
    std::map<QString, QString> publicKeys;
    std::optional<RunLog> log;
};

TEST_P(ForeignKeyList, EachRoundIsTakenOrRefusedAsTheFormatSays) {
    qsizetype installed = 0;
    for (qsizetype number = 1; number <= qsizetype(GetParam().rounds.size()); ++number) {
        SCOPED_TRACE(number);
        const Round& round = GetParam().rounds[std::size_t(number - 1)];
        PublishRound(round, number);
        EXPECT_EQ(Pass(), round.refusal) << ReadFile(log->path()).constData();
        EXPECT_TRUE(ReadFile(log->path()).contains(round.reason)) << ReadFile(log->path()).constData();
        if (round.refusal.isEmpty())
            installed = number;
        EXPECT_EQ(ReadFile(Local(QStringLiteral("system/a.dll"))), Release(installed));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignKeyList,
    ::testing::Values(
        KeyCase{"ListAndManifestAreTaken", {{100, {"A"}}, {0, {}}, {101, {"A", "B"}, {"root"}, {}, {}, "B"}}},
        KeyCase{"AnEqualSerialWithOtherKeysIsRefused",
                {{100, {"A"}}, {100, {"A", "B"}, {"root"}, {}, {}, "B", Older, "the key list's serial 100"}}},
        KeyCase{"AManifestTheRootSignsItselfIsTaken", {{100, {"A"}, {"root"}, {}, {}, "root"}}},
        KeyCase{"AListWhoseSerialWentDownIsRefused",
                {{100, {"A"}},
                 {99, {"A"}, {"root"}, {}, {}, "A", Older, "the key list's serial 99 is lower than 100"}}},
        KeyCase{"AKeyLeftOutOfANewerListSignsNoMore",
                {{100, {"A"}},
                 {101, {"B"}, {"root"}, {}, {}, "B"},
                 {0, {}, {}, {}, {}, "A", NotSigned, "nor are in the key list (serial 101)"}}},
        KeyCase{"AListSignedByAnUnlistedSigningKeyIsRefused",
                {{100, {"A"}, {"A"}, {}, {}, "A", NotSigned, "the key list is signed by no root key"}}},
        KeyCase{"ARootHandOverIsTaken",
                {{100, {"A"}},
                 {101, {"A"}, {"next"}, {}, {}, "A", NotSigned, "the key list is signed by no root key"},
                 {101, {"A"}, {"root", "next"}, {"next"}},
                 {102, {"A"}, {"next"}},
                 {103, {"B"}, {"next"}, {}, {}, "B"}}},
        // the signed lines have one spelling: CR LF lines, no blank ones; after the signature lines, as
        // in a manifest, blank lines are ignored
        KeyCase{"LfLineEndsAreRefused",
                {{100,
                  {"A"},
                  {"root"},
                  {},
                  {"--line-ends", "lf"},
                  "A",
                  NotSigned,
                  "the key list cannot be read: line 1 does not end in CR LF"}}},
        KeyCase{"BlankLinesBetweenSectionsAreRefused",
                {{100,
                  {"A"},
                  {"root"},
                  {"next"},
                  {"--blank-between"},
                  "A",
                  NotSigned,
                  "the key list cannot be read"}}},
        KeyCase{"ATrailingBlankLineIsTaken", {{100, {"A"}, {"root"}, {}, {"--blank-end"}}}},
        // a manifest is signed as stored, in either line end
        KeyCase{"AManifestWithLfLinesIsTaken",
                {{100, {"A"}, {"root"}, {}, {}, "A", {}, "", {"--line-ends", "lf"}}}}),
    Label);

} // namespace
