// The request signature of S3-compatible storage, against the worked examples of its documentation
// (example keys and bucket, 24 May 2013).
#include "tools/publish/push/sigv4.h"

#include <gtest/gtest.h>

namespace orvane::publish {
namespace {

const QByteArray Secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
const QByteArray EmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// The string to sign uses this timestamp twice: whole on its second line, and its first eight
// digits in the scope 20130524/us-east-1/s3/aws4_request.
const SigningScope Scope{"20130524T000000Z", "us-east-1", "s3"};

// Builds what the GET examples share. The payload hash goes in twice, as a signed header and as
// the last field, because the canonical request holds it in both places.
SignedRequest Get(const QByteArray& path, const QByteArray& query) {
    return {"GET",
            path,
            query,
            {{"Host", "examplebucket.s3.amazonaws.com"},
             {"x-amz-date", "20130524T000000Z"},
             {"x-amz-content-sha256", EmptyHash}},
            EmptyHash};
}

struct Example {
    const char* name;
    SignedRequest request;
    QByteArray signature;
};

TEST(SigV4, DocumentedExamples) {
    SignedRequest range = Get("/test.txt", {});
    // Added after the x-amz headers, so the expected signature is met only if headers are sorted
    // by name before signing.
    range.headers.append(qMakePair(QByteArray("Range"), QByteArray("bytes=0-9")));
    const QByteArray putHash = "44ce7dd67c959e0d3524ffac1771dfbba87d2b6b4b4e99e42034a8b803f8b072";
    // The path is already percent-encoded and is signed as it stands; encoding it again would turn
    // %24 into %2524.
    const SignedRequest put{"PUT",
                            "/test%24file.text",
                            {},
                            {{"Host", "examplebucket.s3.amazonaws.com"},
                             {"Date", "Fri, 24 May 2013 00:00:00 GMT"},
                             {"x-amz-date", "20130524T000000Z"},
                             {"x-amz-storage-class", "REDUCED_REDUNDANCY"},
                             {"x-amz-content-sha256", putHash}},
                            putHash};
    // A query key with no value, such as lifecycle, is signed as "lifecycle=".
    const Example examples[] = {
        {"GET Object", range, "f0e8bdb87c964420e857bd35b5d6ed310bd44f0170aba48dd91039c6036bdb41"},
        {"PUT Object", put, "98ad721746da40c64f1a55b78f14c238d841ea1380cd77a1b5971af0ece108bd"},
        {"GET Bucket Lifecycle", Get("/", "lifecycle"),
         "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543"},
        // the parameters are signed sorted, in whatever order they were written
        {"GET Bucket (List Objects)", Get("/", "prefix=J&max-keys=2"),
         "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"},
    };
    for (const Example& example : examples) {
        SCOPED_TRACE(example.name);
        EXPECT_EQ(Signature(example.request, Scope, Secret), example.signature);
    }
}

TEST(SigV4, CanonicalRequestAndStringToSignOfTheGetObjectExample) {
    SignedRequest request = Get("/test.txt", {});
    request.headers.append(qMakePair(QByteArray("Range"), QByteArray("bytes=0-9")));
    // Header names come out in lower case, and the empty third line is the empty query.
    EXPECT_EQ(CanonicalRequest(request), QByteArray("GET\n/test.txt\n\n"
                                                    "host:examplebucket.s3.amazonaws.com\n"
                                                    "range:bytes=0-9\n"
                                                    "x-amz-content-sha256:") +
                                             EmptyHash +
                                             "\nx-amz-date:20130524T000000Z\n\n"
                                             "host;range;x-amz-content-sha256;x-amz-date\n" +
                                             EmptyHash);
    // The last line is the SHA-256 of the canonical request, so a failure here alone points to the
    // scope or the hashing, not to the headers.
    EXPECT_EQ(StringToSign(request, Scope),
              QByteArray("AWS4-HMAC-SHA256\n20130524T000000Z\n20130524/us-east-1/s3/aws4_request\n"
                         "7344ae5b7ee6c3e7e6b0fe0640412a37625d1fbfff95c48bbb2dc43964946972"));
}

TEST(SigV4, QueriesAreWrittenSortedAndEncoded) {
    // Values go in raw and are encoded once: a blank becomes %20, not a plus sign, and a slash
    // becomes %2F.
    EXPECT_EQ(SortedQuery({{"prefix", "l2/sub dir/"}, {"list-type", "2"}, {"continuation-token", "a+b="}}),
              QByteArray("continuation-token=a%2Bb%3D&list-type=2&prefix=l2%2Fsub%20dir%2F"));
    // With true the slashes stay. The Cyrillic letter is two UTF-8 bytes, each encoded on its own.
    EXPECT_EQ(UriEncode("maps/\xd0\xba a~b.7z", true), QByteArray("maps/%D0%BA%20a~b.7z"));
}

} // namespace
} // namespace orvane::publish
