// The launcher against servers and networks that misbehave: every fault ends with a clear status, no
// partial manifest or archive left behind, the game's files as they were, and the next pass repairing
// them once the server is sound again.
#include "tests/support/child_process.h"
#include "tests/support/pass_support.h"
#include "tests/support/test_data.h"

#include <QDir>
#include <QSet>
#include <QUrl>

#include <gtest/gtest.h>

#include "tests/support/qt_print.h"

using namespace orvane;
using namespace orvane::test;

namespace {

const QByteArray OldContent = "old but good\n";
const QByteArray NewContent = "new\n";

struct FaultCase {
    const char* name;
    const char* base; // the updates base address: a path on the fault server, or a whole address
};

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
    return info.param.name;
}

class NetworkFault : public PassFixture, public ::testing::TestWithParam<FaultCase> {
public:
    QString FaultyBase() const {
        const QString base = QString::fromLatin1(GetParam().base);
        return base.contains(QStringLiteral("://")) ? base : server.url(base);
    }
};

using ManifestFault = NetworkFault;

// The manifest cannot be fetched: the error status, no manifest kept, the buttons free, no worker.
TEST_P(ManifestFault, ShowsTheErrorAndKeepsNoPartialManifest) {
    WriteFile(Local(QStringLiteral("l2.ini")), OldContent);
    WriteManifest({Publish(QStringLiteral("l2.ini"), NewContent)});
    UseUpdatesUrl(FaultyBase());
    RunLaunchPass();

    EXPECT_EQ(record.status, QStringLiteral("ERROR: LST file not found"));
    EXPECT_FALSE(Exists(Local(QStringLiteral("updates.lst"))));
    EXPECT_FALSE(record.busy);
    EXPECT_EQ(ReadFile(Local(QStringLiteral("l2.ini"))), OldContent);
    EXPECT_EQ(Leftovers({QStringLiteral("l2.ini")}), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, ManifestFault,
                         ::testing::Values(FaultCase{"UnknownHost", "http://updates.invalid/"},
                                           FaultCase{"ServerError", "status/500/"},
                                           FaultCase{"ClosedWithoutAnswer", "cut/accept/"},
                                           FaultCase{"CutAfterStatusLine", "cut/status/"},
                                           FaultCase{"CutAfterHeaders", "cut/headers/"},
                                           FaultCase{"CutInBody", "cut/body/"},
                                           FaultCase{"CutBeforeLastByte", "cut/last-byte/"},
                                           FaultCase{"CutInChunk", "cut/chunked/"},
                                           FaultCase{"RedirectToFtp", "redirect/ftp%3A%2F%2F127.0.0.1%2F/"},
                                           FaultCase{"RedirectLoop", "loop/"}),
                         CaseName);

using ArchiveFault = NetworkFault;

// An archive cannot be fetched: the old file stays whole, nothing half-downloaded stays beside it, the
// status names the file, and the next run against a sound server repairs it.
TEST_P(ArchiveFault, KeepsTheOldFileAndTheNextPassRepairsIt) {
    WriteFile(Local(QStringLiteral("system/l2.ini")), OldContent);
    WriteManifest({Publish(QStringLiteral("system\\l2.ini"), NewContent, u'n')});
    UseUpdatesUrl(FaultyBase()); // the manifest itself is served whole
    RunLaunchPass();
    ASSERT_TRUE(Exists(Local(QStringLiteral("updates.lst"))));

    RunFullCheck();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/l2.ini"))), OldContent);
    EXPECT_EQ(record.status, QStringLiteral("ERROR: l2.ini could not be updated"));
    EXPECT_EQ(Leftovers({QStringLiteral("system"), QStringLiteral("system/l2.ini")}), QStringList());
    EXPECT_FALSE(record.busy);

    CloseSession();
    UseUpdatesUrl(server.url());
    RunLaunchPass();
    RunFullCheck();
    EXPECT_EQ(ReadFile(Local(QStringLiteral("system/l2.ini"))), NewContent);
    EXPECT_EQ(record.status, QStringLiteral("All the files have been updated"));
    EXPECT_EQ(Leftovers({QStringLiteral("system"), QStringLiteral("system/l2.ini")}), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveFault,
                         ::testing::Values(FaultCase{"NotFound", "a/status/404/"},
                                           FaultCase{"ServerError", "a/status/500/"},
                                           FaultCase{"ClosedWithoutAnswer", "a/cut/accept/"},
                                           FaultCase{"CutAfterStatusLine", "a/cut/status/"},
                                           FaultCase{"CutAfterHeaders", "a/cut/headers/"},
                                           FaultCase{"CutInBody", "a/cut/body/"},
                                           FaultCase{"CutBeforeLastByte", "a/cut/last-byte/"},
                                           FaultCase{"CutInChunk", "a/cut/chunked/"},
                                           FaultCase{"RedirectToFtp", "a/redirect/ftp%3A%2F%2F127.0.0.1%2F/"},
                                           FaultCase{"RedirectLoop", "a/loop/"}),
                         CaseName);

// A body far longer than the entry's archive can be, with or without a length announced: the download
// stops at the entry's bound and the old file stays.
struct LongCase {
    const char* name;
    const char* base;
};

class LongBody : public PassFixture, public ::testing::TestWithParam<LongCase> {};

TEST_P(LongBody, StopsAtTheEntrysBound) {
    WriteFile(Local(QStringLiteral("l2.ini")), OldContent);
    WriteManifest({Publish(QStringLiteral("l2.ini"), Noise(3000))});
    UseUpdatesUrl(server.url(QString::fromLatin1(GetParam().base)));
    const PassResult result = RunLaunchPass();
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_EQ(result.failures[0].name, QStringLiteral("l2.ini"));
    EXPECT_EQ(ReadFile(Local(QStringLiteral("l2.ini"))), OldContent);
    EXPECT_EQ(Leftovers({QStringLiteral("l2.ini")}), QStringList());
    EXPECT_EQ(record.status, QStringLiteral("ERROR: l2.ini could not be updated"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LongBody,
                         ::testing::Values(LongCase{"Announced", "a/long/200000/"},
                                           LongCase{"Endless", "a/endless/"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Certificates made at test time: a private authority, a certificate from it for 127.0.0.1, one from it
// for another host name, and a self-signed one for 127.0.0.1.
class TlsFault : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        certs_ = new TempDir;
        const QString d = certs_->path();
        const auto openssl = [](const QStringList& arguments) {
            return RunCommand(QStringLiteral("openssl"), arguments) == 0;
        };
        const auto leaf = [&](const QString& name, const QString& altName) {
            WriteFile(d + name + QStringLiteral(".ext"), ("subjectAltName=" + altName).toUtf8());
            return openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", d + name + ".key", "-out",
                            d + name + ".csr", "-subj", "/CN=" + name}) &&
                   openssl({"x509", "-req", "-in", d + name + ".csr", "-CA", d + "ca.crt", "-CAkey",
                            d + "ca.key", "-CAcreateserial", "-days", "2", "-out", d + name + ".crt",
                            "-extfile", d + name + ".ext"});
        };
        ready_ = openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "ca.key", "-out",
                          d + "ca.crt", "-days", "2", "-subj", "/CN=Orvane Test Authority"}) &&
                 leaf(QStringLiteral("good"), QStringLiteral("IP:127.0.0.1")) &&
                 leaf(QStringLiteral("wronghost"), QStringLiteral("DNS:wrong.example")) &&
                 openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", d + "selfsigned.key",
                          "-out", d + "selfsigned.crt", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                          "subjectAltName=IP:127.0.0.1"});
        // the system's authorities and ours, for a private mount namespace
        WriteFile(d + "bundle.crt",
                  ReadFile(QStringLiteral("/etc/ssl/certs/ca-certificates.crt")) + ReadFile(d + "ca.crt"));
        served_ = new TempDir;
        WriteFile(served_->file(QStringLiteral("file.bin")), "served over tls");
    }
    static void TearDownTestSuite() {
        delete certs_;
        delete served_;
        certs_ = nullptr;
        served_ = nullptr;
    }

    static bool PrivateMountsWork() {
        return RunCommand(QStringLiteral("unshare"), {"-m", "sh", "-c", "mount --make-rprivate /"}) == 0;
    }

    // Runs orvane_fetch with `arguments` in a private mount namespace in which our authority is trusted
    // as well; its exit status.
    static int FetchTrustingOurAuthority(const QStringList& arguments) {
        return RunCommand(
            QStringLiteral("unshare"),
            QStringList{"-m", "sh", "-c",
                        "mount --make-rprivate / && mount --bind \"$1\" /etc/ssl/certs/ca-certificates.crt "
                        "|| exit 99; shift; exec \"$@\"",
                        "sh", certs_->file("bundle.crt"), ORVANE_BIN_DIR "/orvane_fetch"} +
                arguments);
    }
    static int FetchTrustingOurAuthority(const QString& url, const QString& destination) {
        return FetchTrustingOurAuthority(QStringList{url, destination});
    }

    QString Serve(const QString& name) {
        servers_.push_back(std::make_unique<TestHttpServer>(served_->path(), certs_->file(name + ".crt"),
                                                            certs_->file(name + ".key")));
        return servers_.back()->url(QStringLiteral("file.bin"));
    }

    static inline TempDir* certs_ = nullptr;
    static inline bool ready_ = false;
    static inline TempDir* served_ = nullptr;
    std::vector<std::unique_ptr<TestHttpServer>> servers_;
    TempDir local;
};

// A certificate that checks out is accepted (so the refusals below are the certificate's fault); a
// self-signed one and one for another host name are refused before anything is written.
TEST_F(TlsFault, OnlyATrustedCertificateForTheHostIsAccepted) {
    ASSERT_TRUE(ready_) << "openssl could not make the test certificates";
    const QString destination = local.file(QStringLiteral("out.bin"));
    if (!PrivateMountsWork())
        GTEST_SKIP() << "no private mount namespace here (unshare -m or mount refused)";
    ASSERT_EQ(FetchTrustingOurAuthority(Serve(QStringLiteral("good")), destination), 0);
    EXPECT_EQ(ReadFile(destination), QByteArray("served over tls"));

    for (const char* name : {"selfsigned", "wronghost"}) {
        WriteFile(destination, "old");
        EXPECT_EQ(FetchTrustingOurAuthority(Serve(QString::fromLatin1(name)), destination), 1) << name;
        EXPECT_EQ(ReadFile(destination), QByteArray("old")) << name;
    }
}

// Once on https, a redirection never leads down to plain http, where anyone on the path could answer;
// one to another https host (a mirror, a content network) is followed.
TEST_F(TlsFault, ARedirectionFromHttpsToHttpIsRefused) {
    ASSERT_TRUE(ready_) << "openssl could not make the test certificates";
    if (!PrivateMountsWork())
        GTEST_SKIP() << "no private mount namespace here (unshare -m or mount refused)";
    TestHttpServer plain(served_->path());
    const QString destination = local.file(QStringLiteral("out.bin"));
    const auto redirectTo = [this](const QString& target) {
        Serve(QStringLiteral("good"));
        return servers_.back()->url(QStringLiteral("redirect/") +
                                    QString::fromLatin1(QUrl::toPercentEncoding(target)));
    };
    EXPECT_EQ(FetchTrustingOurAuthority(redirectTo(plain.url(QStringLiteral("file.bin"))), destination), 1);
    EXPECT_FALSE(Exists(destination));
    EXPECT_TRUE(plain.requests().isEmpty()) << "the plain server was never asked";

    EXPECT_EQ(FetchTrustingOurAuthority(redirectTo(Serve(QStringLiteral("good"))), destination), 0);
    EXPECT_EQ(ReadFile(destination), QByteArray("served over tls"));
}

// A server that offers HTTP/2 over TLS gets the archives of a pass as streams of one connection.
TEST_F(TlsFault, ArchivesShareOneHttp2ConnectionWhenTheServerOffersIt) {
    ASSERT_TRUE(ready_) << "openssl could not make the test certificates";
    if (!PrivateMountsWork())
        GTEST_SKIP() << "no private mount namespace here (unshare -m or mount refused)";
    TempDir served, work;
    QStringList paths;
    for (int i = 0; i < 8; ++i) {
        paths << QStringLiteral("a%1.7z").arg(i);
        WriteFile(served.file(paths.back()), Noise(200000, quint32(i + 1)));
    }
    const ServerProcess nginx(
        QStringLiteral(ORVANE_TESTS_DIR "/support/nginx_server.py"),
        {served.path(), work.path(), certs_->file("good.crt"), certs_->file("good.key")});
    const QString base = QStringLiteral("https://127.0.0.1:%1/").arg(nginx.port());
    ASSERT_EQ(FetchTrustingOurAuthority(QStringList{"--queue", base, local.path()} + paths), 0);
    for (const QString& path : paths)
        EXPECT_EQ(ReadFile(local.file(path)), ReadFile(served.file(path))) << path.toStdString();

    // nginx writes a request's line once its answer went out
    const QByteArray log = [&] {
        const QString file = work.file(QStringLiteral("protocols.log"));
        WaitUntil([&] { return ReadFile(file).count('\n') >= paths.size(); });
        return ReadFile(file);
    }();
    QSet<QByteArray> requested, connections;
    for (const QByteArray& line : log.trimmed().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        ASSERT_EQ(fields.size(), 3) << log.toStdString();
        EXPECT_EQ(fields[1], QByteArray("HTTP/2.0")) << log.toStdString();
        requested.insert(fields[0]);
        connections.insert(fields[2]);
    }
    EXPECT_EQ(requested.size(), paths.size()) << log.toStdString();
    // streams share a connection: without multiplexing each of the transfers at once opens its own
    EXPECT_LE(connections.size(), 2) << log.toStdString();
}

// Without our authority in the system's store, even our good certificate is refused in-process.
TEST_F(TlsFault, AnUnknownAuthorityIsRefusedInProcess) {
    ASSERT_TRUE(ready_) << "openssl could not make the test certificates";
    PassFixture pass;
    pass.WriteManifest({});
    TestHttpServer tls(pass.served.path(), certs_->file("good.crt"), certs_->file("good.key"));
    pass.UseUpdatesUrl(tls.url());
    pass.RunLaunchPass();
    EXPECT_EQ(pass.record.status, QStringLiteral("ERROR: LST file not found"));
    EXPECT_FALSE(Exists(pass.Local(QStringLiteral("updates.lst"))));
}

} // namespace
