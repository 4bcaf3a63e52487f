// Pushing an update folder to S3-compatible storage (s3rver, started on 127.0.0.1), and launchers
// updating from the storage's HTTP endpoint.
#include "tests/support/http_server.h"
#include "tests/support/pass_support.h"
#include "tests/support/storage_server.h"
#include "tests/support/test_data.h"
#include "tests/support/testutil.h"
#include "tools/publish/grace/grace.h"
#include "tools/publish/job/build_progress.h"
#include "tools/publish/job/stopped.h"
#include "tools/publish/push/push.h"
#include "tools/publish/push/s3_client.h"
#include "tools/publish/push/sigv4.h"
#include "update/crypto/ed25519.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

namespace {

using namespace orvane;
using namespace orvane::publish;
using namespace orvane::test;

// Runs the publisher against a local S3-compatible server and checks what ends up stored, what is
// reported and what a launcher then downloads. Tests build an update folder from a small source
// tree, push it by command line or by direct call, and read the storage back through a separate
// client. The direct call is used where a test needs its own clock, stop flag or summary. The last
// test needs no storage: it recomputes a request signature from headers echoed by a plain HTTP
// server.
const QByteArray Key = StorageServer::Key;

// Raises the stop flag once `after` archives were handled, as a Ctrl-C would.
class StopAfter final : public BuildProgress {
public:
    // Keeps a reference to the caller's flag, so the flag must outlive this object and be the same
    // one given to the push options.
    StopAfter(std::atomic<bool>& stop, int after) : stop_(stop), after_(after) {}
    void start(qint64, qint64) override {}
    void advance(qint64) override {}
    // Counts handled files whether or not they were uploaded. With `after` 1 the first call raises
    // the flag, and later calls just set it again. The counter is atomic so that calls from
    // several upload threads are not lost.
    void fileDone(const QString&, bool) override {
        if (++seen_ >= after_)
            stop_ = true;
    }
    void finish() override {}

private:
    std::atomic<bool>& stop_;
    int after_;
    std::atomic<int> seen_{0};
};

// Holds the storage, the source tree, the built folder and a player's installation. The exact
// upload counts in the tests rely on starting with nothing stored, and gtest constructs a new
// fixture for each test.
class Push : public ::testing::Test, public PassFixture {
protected:
    void SetUp() override {
        WriteFile(source.file("system/l2.exe"), "client, build 1");
        WriteFile(source.file("system/engine.dll"), Noise(300000, 1));
        WriteFile(source.file("maps/old.map"), Noise(50000, 2));
        WriteFile(source.file(QStringLiteral("music/thème 1.ogg")), Noise(20000, 3));
        UseUpdatesUrl(storage.updatesUrl());
    }

    int Run(const QStringList& arguments) { return RunPublisher(arguments, output); }
    // An ASSERT here returns from this helper only, so the calling test goes on after a failed
    // build, though it is marked as failed.
    void Build() {
        ASSERT_EQ(Run({QStringLiteral("build"), source.path(), out.path(), QStringLiteral("--startup"),
                       QStringLiteral("system/*"), QStringLiteral("--level"), QStringLiteral("1"),
                       QStringLiteral("-q")}),
                  0)
            << output.toStdString();
    }
    // without a progress style of its own, none
    int PushCommand(QStringList more = {}) {
        if (!more.contains(QStringLiteral("--progress")))
            more << QStringLiteral("--progress") << QStringLiteral("none");
        return Run(QStringList{QStringLiteral("push"), out.path(), QStringLiteral("s3://updates/l2"),
                               QStringLiteral("--endpoint"), storage.endpoint()} +
                   more);
    }
    // Leaves the grace period, clock and job count at their defaults; tests that depend on one of
    // them set it on the returned copy.
    PushOptions Options() const {
        PushOptions options;
        options.outDir = out.path();
        options.destination = QStringLiteral("s3://updates/l2");
        options.endpoint = storage.endpoint();
        options.accessKey = options.secretKey = Key;
        return options;
    }
    // Lists and fetches objects directly, so the tests check the storage itself and not just what
    // the push says it did.
    StorageClient Client() const {
        return StorageClient(
            {storage.endpoint(), QStringLiteral("updates"), QStringLiteral("us-east-1"), Key, Key}, nullptr);
    }
    QStringList StoredKeys() const {
        QStringList keys;
        for (const StoredObject& object : Client().list(QStringLiteral("l2/")))
            keys.append(object.key);
        keys.sort();
        return keys;
    }
    // What the built manifest names under the prefix: legacy archives, objects (archives' and patches')
    // and updates.lst.
    QStringList NamedKeys() const {
        // Read from the built folder at each call, so the result changes with the next Build(). A
        // test that needs the earlier release's keys must save them first.
        const Manifest manifest = Manifest::parse(ReadFile(out.file(QStringLiteral("updates.lst"))));
        QStringList keys{QStringLiteral("l2/updates.lst")};
        for (const QString& path : NamedPaths(manifest))
            keys.append(QStringLiteral("l2/") + path);
        keys.sort();
        return keys;
    }
    // Brings the player's folder up to date from the storage's HTTP endpoint.
    void UpdatePlayer() {
        // Ends the earlier session first, as a test may update the same player several times. Both
        // the launch pass and the full check must then finish without failures.
        CloseSession();
        EXPECT_TRUE(RunLaunchPass(60000).failures.isEmpty());
        EXPECT_TRUE(RunFullCheck(60000).failures.isEmpty());
    }

    StorageServer storage;
    TempDir source, out;
    QString output;
};

TEST_F(Push, PushesChangedObjectsOnlyAndLaunchersUpdateFromTheStorage) {
    Build();
    ASSERT_EQ(PushCommand(), 0) << output.toStdString();
    // Four source files, each with a legacy archive and an object, make 4 x 2 = 8. A first build
    // has no earlier version, so no patch is added.
    EXPECT_TRUE(output.contains(QStringLiteral("8 objects and archives: 8 uploaded (")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("updates.lst uploaded"))) << output.toStdString();
    EXPECT_EQ(StoredKeys(), NamedKeys());
    for (const char* legacy :
         {"l2/maps/old.map.7z", "l2/music/thème 1.ogg.7z", "l2/system/engine.dll.7z", "l2/system/l2.exe.7z"})
        EXPECT_TRUE(StoredKeys().contains(QString::fromUtf8(legacy))) << legacy;
    // Objects are named by hash under a folder of two hex digits; the anchors keep patches and
    // legacy archives out of the count.
    EXPECT_EQ(StoredKeys()
                  .filter(QRegularExpression(QStringLiteral("^l2/objects/[0-9a-f]{2}/[0-9a-f]{64}\\.7z$")))
                  .size(),
              4);
    UpdatePlayer();
    for (const char* file : {"system/l2.exe", "system/engine.dll", "maps/old.map"})
        EXPECT_EQ(ReadFile(Local(QString::fromUtf8(file))), ReadFile(source.file(QString::fromUtf8(file))))
            << file;

    // nothing changed: nothing goes up
    ASSERT_EQ(PushCommand(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(
        QStringLiteral("8 objects and archives: 0 uploaded (0 B), 8 unchanged; updates.lst unchanged")))
        << output.toStdString();

    // one file changed: its archive and the manifest
    WriteFile(source.file("system/l2.exe"), "client, build 2");
    Build();
    // The checks below read one output line per upload, so this push asks for the `lines` style in
    // place of the helper's `none`.
    ASSERT_EQ(PushCommand({QStringLiteral("--progress"), QStringLiteral("lines")}), 0)
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("uploaded l2/system/l2.exe.7z\n"))) << output.toStdString();
    // the new object, its patch from build 1 and the legacy archive
    EXPECT_TRUE(output.contains(QStringLiteral("9 objects and archives: 3 uploaded (")))
        << output.toStdString();
    // objects go up before the legacy archive that older launchers read
    EXPECT_LT(output.indexOf(QStringLiteral("uploaded l2/objects/")),
              output.indexOf(QStringLiteral("uploaded l2/system/l2.exe.7z")));
    EXPECT_TRUE(output.contains(QStringLiteral("updates.lst uploaded"))) << output.toStdString();
    // The player still holds build 1 from the first update, so this pass has to bring an existing
    // installation forward.
    UpdatePlayer();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/l2.exe"))), QByteArray("client, build 2"));
}

// An update folder signed by a key its key list names: the list goes up with the manifest, and a launcher
// that trusts only the root updates from the storage.
TEST_F(Push, TheKeyListGoesUpAndALauncherWithTheRootKeyUpdates) {
    TempDir keys;
    // Takes the text between the first "public-key " and the end of that line. It reads the shared
    // output, so it must be called after one keygen and before the next command.
    const auto publicKey = [this] {
        return output.section(QStringLiteral("public-key "), 1).section(u'\n', 0, 0);
    };
    ASSERT_EQ(Run({QStringLiteral("keygen"), keys.file("root.pem")}), 0) << output.toStdString();
    const QString root = publicKey();
    ASSERT_EQ(Run({QStringLiteral("keygen"), QStringLiteral("--signing"), keys.file("signing.pem")}), 0);
    const QString signing = publicKey();
    Build();
    ASSERT_EQ(Run({QStringLiteral("keys"), out.path(), QStringLiteral("--root-key"), keys.file("root.pem"),
                   QStringLiteral("--add"), signing}),
              0)
        << output.toStdString();
    // Signing comes after the key list is written, and both come before the push, so that the list
    // and the signed manifest go up together.
    ASSERT_EQ(
        Run({QStringLiteral("sign"), out.path(), QStringLiteral("--sign-key"), keys.file("signing.pem")}), 0)
        << output.toStdString();
    ASSERT_EQ(PushCommand(), 0) << output.toStdString();
    // A missing object becomes an empty array, so the comparison fails with a readable difference
    // instead of throwing.
    EXPECT_EQ(Client().get(QStringLiteral("l2/updates.keys"), 1 << 20).value_or(QByteArray()),
              ReadFile(out.file(QStringLiteral("updates.keys"))));
    // Only the root key is configured; the signing key can reach the launcher just through the
    // uploaded key list.
    config.updateKeys = ParsePublicKeys({root});
    UpdatePlayer();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/l2.exe"))), ReadFile(source.file("system/l2.exe")));
}

TEST_F(Push, CacheHeadersSayHowLongEachObjectMayBeKept) {
    Build();
    ASSERT_EQ(PushCommand(), 0) << output.toStdString();
    TempDir headers;
    // A second release is needed because patches appear only once a file has an earlier version.
    WriteFile(source.file("system/l2.exe"), "client, build 2");
    Build();
    ASSERT_EQ(PushCommand(), 0) << output.toStdString();
    const Manifest manifest = Manifest::parse(ReadFile(out.file(QStringLiteral("updates.lst"))));
    ASSERT_EQ(manifest.release.objects, QStringLiteral("objects/"));
    ASSERT_FALSE(manifest.patches.empty());
    const QByteArray object = ObjectPath(*manifest.release.objects,
                                         manifest.files.at(0).hashes->archiveSha256, QStringLiteral(".7z"))
                                  .toUtf8();
    const QByteArray patch = manifest.patches.at(0).path.toUtf8();
    // The manifest changes in place, so caches must revalidate it. A legacy archive keeps its path
    // across releases and may be stale for 60 seconds. Objects and patches are named by their own
    // SHA-256, so a changed content gets a new name and they may be kept for 31536000 seconds,
    // which is 365 days.
    for (const auto& [key, expected] : {std::pair{QByteArray("updates.lst"), "no-cache"},
                                        {QByteArray("system/l2.exe.7z"), "public, max-age=60"},
                                        {object, "public, max-age=31536000, immutable"},
                                        {patch, "public, max-age=31536000, immutable"}}) {
        QProcess curl;
        // The body is thrown away and the response headers go to standard output, where the check
        // reads them.
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                    QStringLiteral("-D"), QStringLiteral("-"),
                    storage.updatesUrl() + QString::fromUtf8(key)});
        ASSERT_TRUE(curl.waitForFinished(20000));
        const QString answer = QString::fromUtf8(curl.readAllStandardOutput());
        // Header names ignore case. The closing line break makes the value match to its end, so a
        // longer value than the expected one fails.
        EXPECT_TRUE(answer.contains(QStringLiteral("Cache-Control: %1\r\n").arg(QString::fromUtf8(expected)),
                                    Qt::CaseInsensitive))
            << key.constData() << "\n"
            << answer.toStdString();
    }
}

// Archives no manifest names any more stay for the grace period, counted from the push that first
// found them so, and then go; the manifest never names a missing archive.
TEST_F(Push, OldArchivesGoOnlyAfterTheGracePeriod) {
    Build();
    PushUpdateFolder(Options(), nullptr);
    // Saved before the rebuild, since NamedKeys() follows the manifest now in the folder.
    const QStringList before = NamedKeys();
    QFile::remove(source.file("maps/old.map"));
    Build();
    QStringList gone; // the old map's archive and its object
    for (const QString& key : before) {
        if (!NamedKeys().contains(key))
            gone.append(key);
    }
    ASSERT_EQ(gone.size(), 2) << gone.join(u' ').toStdString();
    PushOptions options = Options();
    const qint64 day = 86400;
    options.graceSeconds = 7 * day;
    // A fixed clock lets the test pass days without waiting. The push below is the first to find
    // the two keys unnamed, so the 7 days count from this moment.
    options.now = 1'800'000'000;
    PushSummary summary = PushUpdateFolder(options, nullptr);
    EXPECT_TRUE(summary.manifestUploaded);
    // Compared as ordered lists: `gone` keeps the sorted order of NamedKeys(), and the summary
    // must report the same order.
    EXPECT_EQ(summary.waiting, gone);
    EXPECT_TRUE(summary.deleted.isEmpty());
    EXPECT_TRUE(StoredKeys().contains(QStringLiteral("l2/maps/old.map.7z")));

    options.now += 6 * day; // still within the 7 days
    summary = PushUpdateFolder(options, nullptr);
    // The manifest is unchanged, so this push uploads none, yet it still has to look at the
    // waiting archives.
    EXPECT_FALSE(summary.manifestUploaded);
    EXPECT_EQ(summary.waiting, gone);

    // The total is now 6 + 1 = 7 days, exactly the grace period, so reaching the limit is enough
    // for deletion.
    options.now += day; // 7 days after it was first found unnamed
    summary = PushUpdateFolder(options, nullptr);
    EXPECT_EQ(summary.deleted, gone);
    EXPECT_EQ(StoredKeys(), NamedKeys());
    EXPECT_FALSE(StoredKeys().contains(QStringLiteral("l2/maps/old.map.7z")));
    // The record of waiting archives is kept in the storage beside them, and goes when its last
    // entry does.
    EXPECT_FALSE(StoredKeys().contains(QStringLiteral("l2/.orvane-stale"))) << "nothing left to wait for";

    // --keep-old 0 on the command line deletes at once
    QFile::remove(source.file("system/engine.dll"));
    Build();
    ASSERT_EQ(PushCommand({QStringLiteral("--keep-old"), QStringLiteral("0")}), 0) << output.toStdString();
    // Deletions are printed even though the helper asked for no progress output.
    EXPECT_TRUE(output.contains(QStringLiteral("deleted l2/system/engine.dll.7z\n"))) << output.toStdString();
    EXPECT_FALSE(StoredKeys().contains(QStringLiteral("l2/system/engine.dll.7z")));
}

// A push stopped half way has sent archives but not the manifest: players still get the previous
// release, whole; the next push finishes the job.
TEST_F(Push, InterruptedPushLeavesThePreviousReleaseServing) {
    Build();
    PushUpdateFolder(Options(), nullptr);
    UpdatePlayer();
    // The served manifest's bytes are kept, to show later that the stopped push did not touch it.
    const QByteArray previous = Client().get(QStringLiteral("l2/updates.lst"), 1 << 20).value();
    WriteFile(source.file("maps/new1.map"), Noise(400000, 4));
    WriteFile(source.file("maps/new2.map"), Noise(400000, 5));
    Build();
    const qsizetype storedBefore = StoredKeys().size();

    std::atomic<bool> stop{false};
    StopAfter stopper(stop, 1);
    PushOptions options = Options();
    // With one job, no other upload can be under way when the flag goes up, so exactly one new
    // object is stored before the stop.
    options.jobs = 1;
    options.stop = &stop;
    EXPECT_THROW(PushUpdateFolder(options, &stopper), StoppedError);
    EXPECT_EQ(Client().get(QStringLiteral("l2/updates.lst"), 1 << 20).value(), previous);
    EXPECT_EQ(StoredKeys().size(), storedBefore + 1) << StoredKeys().join(u' ').toStdString();
    // Four objects from the first release plus the one just sent make 5. Had a legacy archive gone
    // first, the total above would match but this count would stay at 4.
    EXPECT_EQ(StoredKeys().filter(QStringLiteral("l2/objects/")).size(), 5) << "objects go up first";
    UpdatePlayer();
    EXPECT_FALSE(Exists(Local(QStringLiteral("maps/new1.map"))));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/engine.dll"))), Noise(300000, 1));

    ASSERT_EQ(PushCommand(), 0) << output.toStdString();
    // Six files now give 6 x 2 = 12 names. The two new maps need 4 uploads, and the stopped push
    // already made one, so 3 remain.
    EXPECT_TRUE(output.contains(QStringLiteral("12 objects and archives: 3 uploaded (")))
        << output.toStdString();
    UpdatePlayer();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("maps/new2.map"))), Noise(400000, 5));
}

TEST_F(Push, RefusesWithoutCredentialsOrAnUpdateFolder) {
    Build();
    QProcess process;
    // A separate process with its own copy of the environment can run without the two variables
    // while the test's own environment stays as it is.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("AWS_ACCESS_KEY_ID"));
    environment.remove(QStringLiteral("AWS_SECRET_ACCESS_KEY"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ORVANE_BIN_DIR "/orvane-publish"),
                  {QStringLiteral("push"), out.path(), QStringLiteral("s3://updates/l2"),
                   QStringLiteral("--endpoint"), storage.endpoint()});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAll().contains("Set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY"));

    // Exit code 1 goes with a push that was tried and refused, 2 with a command line that lacks a
    // required option. The first case passes the source tree, which holds no built manifest.
    const struct {
        QStringList arguments;
        int code;
        const char* line;
    } cases[] = {
        {{QStringLiteral("push"), source.path(), QStringLiteral("s3://updates/l2"),
          QStringLiteral("--endpoint"), storage.endpoint()},
         1,
         "build the update folder first"},
        {{QStringLiteral("push"), out.path(), QStringLiteral("updates/l2"), QStringLiteral("--endpoint"),
          storage.endpoint()},
         1,
         "is no s3://BUCKET/PREFIX address"},
        {{QStringLiteral("push"), out.path(), QStringLiteral("s3://nobucket/l2"),
          QStringLiteral("--endpoint"), storage.endpoint()},
         1,
         "the storage answered HTTP 404 (NoSuchBucket"},
        {{QStringLiteral("push"), out.path(), QStringLiteral("s3://updates/l2")},
         2,
         "--endpoint is required"},
    };
    for (const auto& c : cases) {
        // Names the case in each failure message, as all of them share the same two checks.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Run(c.arguments), c.code) << output.toStdString();
        EXPECT_TRUE(output.contains(QString::fromUtf8(c.line))) << output.toStdString();
    }
}

// s3rver does not check signatures: what curl signs is checked here against the signature computed by
// the documented rules, on a request whose key needs encoding and whose query has parameters that
// must be sorted.
TEST(StorageSignature, CurlSignsWhatTheDocumentedRulesSign) {
    TempDir root;
    TestHttpServer echo(root.path());
    const QByteArray secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    // The endpoint already has a path, /headers, whose answer lists the request headers received.
    // Bucket and key are appended to it, which gives the path signed below.
    const StorageClient client({echo.url(QStringLiteral("headers")), QStringLiteral("updates"),
                                QStringLiteral("eu-west-3"), "AKIDEXAMPLE", secret},
                               nullptr);
    // Given out of order on purpose: sorted by name they run continuation-token, list-type,
    // prefix. The space, slashes and plus sign in the values need percent-encoding.
    const QByteArray query =
        SortedQuery({{"prefix", "l2/sub dir/"}, {"list-type", "2"}, {"continuation-token", "a+b"}});
    const std::optional<QByteArray> echoed =
        client.get(QStringLiteral("l2/th\u00e8me 1.ogg.7z"), 1 << 20, query);
    ASSERT_TRUE(echoed.has_value());
    QHash<QByteArray, QByteArray> headers;
    for (const QByteArray& line : echoed->split('\n')) {
        // Splits at the first colon only, so a host value with a port stays whole. Lines without a
        // name before a colon are skipped, and names are lower-cased to match those in
        // SignedHeaders.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    // Captures the date, the list of signed headers and the signature. The spaces after the commas
    // are optional, so either spacing is accepted.
    const QRegularExpression authorization(
        QStringLiteral("^AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/(\\d{8})/eu-west-3/s3/aws4_request, "
                       "?SignedHeaders=([a-z0-9;-]+), "
                       "?Signature=([0-9a-f]{64})$"));
    const auto match = authorization.match(QString::fromUtf8(headers.value("authorization")));
    ASSERT_TRUE(match.hasMatch()) << headers.value("authorization").toStdString();

    SignedRequest request;
    request.method = "GET";
    // The expected path is written out by hand: è is the UTF-8 bytes C3 A8, the space becomes %20
    // and the slashes stay.
    request.path = "/headers/updates/l2/th%C3%A8me%201.ogg.7z";
    request.query = query;
    // Only the headers curl says it signed go in, in its order; one more or one fewer would give
    // another signature.
    for (const QString& name : match.captured(2).split(u';'))
        request.headers.append({name.toUtf8(), headers.value(name.toUtf8())});
    request.payloadHash = headers.value("x-amz-content-sha256");
    // SHA-256 of empty input, since a GET has no body.
    EXPECT_EQ(request.payloadHash,
              QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_TRUE(match.captured(2).contains(QStringLiteral("x-amz-content-sha256")));
    // The time must be the one curl sent, as it enters the signature; the region and service match
    // the credential scope checked above.
    const SigningScope scope{headers.value("x-amz-date"), "eu-west-3", "s3"};
    // On a mismatch the canonical request is printed, to be compared piece by piece with what curl
    // signed.
    EXPECT_EQ(Signature(request, scope, secret), match.captured(3).toUtf8())
        << CanonicalRequest(request).toStdString();
}

} // namespace
