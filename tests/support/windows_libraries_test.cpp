// The Windows build's own libraries under Wine (packaging/windows/deps.sh): libcurl fetching from a server
// on 127.0.0.1, libarchive reading a 7z archive made by 7zz, libcrypto's SHA-256 and Ed25519.
#include "tests/support/qt_print.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <future>
#include <memory>

namespace {

// Answers one request with `body`, on this thread's event loop.
class OneAnswerServer final {
public:
    // Port 0 takes a free port. The answer is sent from signal handlers, so the thread that made
    // the object must keep processing events while a client waits; the handlers also use `this`,
    // so the object must outlive the exchange.
    explicit OneAnswerServer(QByteArray body) : body_(std::move(body)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server_.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                request_ += socket->readAll();
                // A request may arrive in several pieces; the blank line ends its headers, and a
                // GET has no body to wait for.
                if (!request_.contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body_.size()) +
                              "\r\nConnection: close\r\n\r\n" + body_);
                // Closes only after the pending bytes are written, so a large body is not cut off.
                socket->disconnectFromHost();
            });
        });
    }
    quint16 port() const { return server_.serverPort(); }
    const QByteArray& request() const { return request_; }

private:
    QTcpServer server_;
    QByteArray body_;
    QByteArray request_;
};

// libcurl may call this many times for one body, with data that has no terminating zero. Returning
// any count other than the one received would make it abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* into) {
    static_cast<QByteArray*>(into)->append(data, qsizetype(size * count));
    return size * count;
}

QByteArray Resource(const QString& name) {
    QFile file(QStringLiteral(":/windows_libraries/") + name);
    // ASSERT_TRUE cannot be used in a function that returns a value. A resource that does not open
    // is recorded as a failure, and the test goes on with empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

} // namespace

TEST(WindowsLibrariesTest, CurlFetchesFromLoopback) {
    // Larger than libcurl's usual 16 KB per callback, so the pieces must also be joined correctly.
    const QByteArray body(100000, 'x');
    OneAnswerServer server(body);
    // The constructor does not check listen(); a port of 0 shows here that it failed.
    ASSERT_NE(server.port(), 0);
    // The transfer blocks, so it gets its own thread while this one serves the request. The async
    // policy is needed: a deferred task would never become ready, and the loop below would not
    // end. The port is copied so that the thread never touches the server object.
    auto fetched = std::async(std::launch::async, [port = server.port()] {
        QByteArray got;
        CURL* curl = curl_easy_init();
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/news.html";
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
        // Bounds the wait loop below: a stuck transfer ends with an error. The option is read as a
        // long from variable arguments, hence the L.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
        const CURLcode result = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        // An error comes back as text in place of the body, so the failed comparison shows its
        // reason.
        return result == CURLE_OK ? got : QByteArray("curl error ") + curl_easy_strerror(result);
    });
    // The server answers from within processEvents, so waiting on the future alone would stall
    // until the timeout.
    while (fetched.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    EXPECT_EQ(fetched.get(), body);
    EXPECT_TRUE(server.request().startsWith("GET /news.html HTTP/1.1\r\n"));
    // TLS is the system's
    EXPECT_NE(QByteArray(curl_version()).indexOf("Schannel"), -1) << curl_version();
}

TEST(WindowsLibrariesTest, ArchiveReadsA7zMadeBy7zz) {
    const QByteArray archive = Resource(QStringLiteral("sample.7z"));
    const QByteArray original = Resource(QStringLiteral("sample.txt"));
    ASSERT_FALSE(archive.isEmpty());
    // The deleter frees the reader even when an ASSERT leaves the test early.
    const std::unique_ptr<struct archive, int (*)(struct archive*)> reader(archive_read_new(),
                                                                           archive_read_free);
    archive_read_support_format_7zip(reader.get());
    archive_read_support_filter_all(reader.get());
    // libarchive reads from this memory without copying it, so `archive` must outlive the reader;
    // declared first, it is destroyed last.
    ASSERT_EQ(archive_read_open_memory(reader.get(), archive.constData(), size_t(archive.size())), ARCHIVE_OK)
        << archive_error_string(reader.get());
    archive_entry* entry = nullptr;
    ASSERT_EQ(archive_read_next_header(reader.get(), &entry), ARCHIVE_OK)
        << archive_error_string(reader.get());
    EXPECT_STREQ(archive_entry_pathname(entry), "sample.txt");
    // One spare byte exposes an entry that is too long: for a 10 byte original, a longer entry
    // reads as 11 and fails the check, where an exact buffer would hide the excess.
    QByteArray content(original.size() + 1, '\0');
    const la_ssize_t got = archive_read_data(reader.get(), content.data(), size_t(content.size()));
    ASSERT_EQ(got, original.size()) << archive_error_string(reader.get());
    content.resize(got);
    EXPECT_EQ(content, original);
}

// RFC 8032's first Ed25519 vector and FIPS 180-2's "abc".
TEST(WindowsLibrariesTest, CryptoKnownAnswers) {
    const QByteArray digest = [] {
        // A SHA-256 digest is 32 bytes, so the buffer fits exactly.
        unsigned char out[32];
        unsigned int length = 0;
        EVP_Digest("abc", 3, out, &length, EVP_sha256(), nullptr);
        return QByteArray(reinterpret_cast<const char*>(out), int(length)).toHex();
    }();
    EXPECT_EQ(digest, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    const QByteArray key =
        QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const QByteArray signature = QByteArray::fromHex(
        "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46b"
        "d25bf5f0595bbe24655141438e7a100b");
    EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(key.constData()), 32);
    ASSERT_NE(pkey, nullptr);
    const auto verify = [&](const QByteArray& message) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 does its own hashing, so the digest type must be null, and the message is given
        // whole in a single call. Each check gets a fresh context.
        EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey);
        const int ok = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()),
                                        64, reinterpret_cast<const unsigned char*>(message.constData()),
                                        size_t(message.size()));
        EVP_MD_CTX_free(ctx);
        // Only 1 means a valid signature; a mismatch gives 0 and other errors may be negative,
        // which a plain conversion to bool would accept.
        return ok == 1;
    };
    // The signature belongs to the empty message, so adding a single byte must make it fail.
    EXPECT_TRUE(verify(QByteArray()));
    EXPECT_FALSE(verify(QByteArray("x")));
    EVP_PKEY_free(pkey);
}
