// The key list a root signs, the floor records kept of it, the roots announced through it, and the
// signature block found from the end of a signed file.
#include "tests/support/qt_print.h"
#include "tests/support/testutil.h"
#include "tools/publish/sign/key_list_signing.h"
#include "tools/publish/sign/signing.h"
#include "update/manifest/key_floor.h"
#include "update/manifest/key_list.h"
#include "update/manifest/key_trust.h"
#include "update/manifest/manifest.h"
#include "util/errors.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace orvane;
using orvane::publish::SigningKey;
using namespace orvane::test;

namespace {

// The four keys are made at first use and stay the same for the whole run, so a list signed in one
// helper verifies in another. They differ from run to run, so no expectation may spell out key
// text or ids.
const SigningKey& Root() {
    static const SigningKey key = SigningKey::generate();
    return key;
}
const SigningKey& Successor() {
    static const SigningKey key = SigningKey::generate();
    return key;
}
// Plays two parts: a second signing key where a list names it, and a root nobody trusts where it
// signs a list.
const SigningKey& Foreign() {
    static const SigningKey key = SigningKey::generate();
    return key;
}
const SigningKey& Signer() {
    static const SigningKey key = SigningKey::generate();
    return key;
}

// The checks are handed this time instead of reading the clock, so expiries do not depend on the
// day of the run. The noon hour is also the text that the expiry case in
// OnlyThePublishersSpellingIsRead replaces.
const QDateTime Now = QDateTime(QDate(2027, 1, 1), QTime(12, 0), QTimeZone::utc());

// Builds a list directly, without the publisher's rules, so a test can choose any serial, expiry
// or set of roots. Serial, keys and successors must be set before the message is taken, because
// the signatures cover all three. With no roots the list comes out unsigned.
KeyList Signed(qint64 serial, std::vector<ListedKey> keys, std::vector<const SigningKey*> roots,
               std::vector<PublicKey> next = {}) {
    KeyList list;
    list.serial = serial;
    list.keys = std::move(keys);
    list.nextRoots = std::move(next);
    const QByteArray message = KeyList::SignedMessage(list.unsignedText());
    for (const SigningKey* root : roots)
        list.signatures.push_back({root->publicKey().id(), root->sign(message)});
    return list;
}

// A list as a server would send it: Signer is its one signing key, valid for 30 days from Now.
QByteArray SignedText(qint64 serial, const std::vector<const SigningKey*>& roots,
                      std::vector<PublicKey> next = {}) {
    return Signed(serial, {{Signer().publicKey(), Now.addDays(30)}}, roots, std::move(next)).text();
}

TEST(KeyListFormat, TheWriterReadsBackExactly) {
    const KeyList written =
        Signed(1767225600, {{Signer().publicKey(), Now.addDays(30)}, {Foreign().publicKey(), Now.addDays(1)}},
               {&Root(), &Successor()}, {Successor().publicKey()});
    const QByteArray text = written.text();
    const KeyList read = KeyList::parse(text);
    EXPECT_TRUE(read.problem.isEmpty()) << qPrintable(read.problem);
    EXPECT_EQ(read.serial, written.serial);
    EXPECT_EQ(read.keys, written.keys);
    EXPECT_EQ(read.nextRoots, written.nextRoots);
    EXPECT_EQ(read.signatures, written.signatures);
    // Writing the parsed list again must give the same bytes, since the signatures hold only for
    // that exact text.
    EXPECT_EQ(read.text(), text);
    // The reader takes the signed message from the received text, the writer from its fields. If
    // the two differed, no signature on a correct list would verify.
    EXPECT_EQ(read.signature.signedMessage, KeyList::SignedMessage(written.unsignedText()));
    ASSERT_NE(read.find(Foreign().publicKey().id()), nullptr);
    EXPECT_EQ(read.find(Foreign().publicKey().id())->expires, Now.addDays(1));
    // Root signed this list but is not among its keys: find() looks through the listed signing
    // keys only.
    EXPECT_EQ(read.find(Root().publicKey().id()), nullptr);
    // a root's signature over a key list never passes for one over a manifest with the same bytes
    EXPECT_NE(KeyList::SignedMessage("x"), Manifest::SignedMessage("x"));
}

TEST(KeyListFormat, OnlyThePublishersSpellingIsRead) {
    const QByteArray good = Signed(7, {{Signer().publicKey(), Now}}, {}, {Successor().publicKey()}).text();
    const QByteArray key = Signer().publicKey().base64();
    // Each case changes a copy of the good text in one place. The shortened key, for example,
    // keeps 40 base64 characters, which decode to 30 bytes instead of 32, and the last case
    // appends MaxBytes line feeds so that the whole is sure to exceed the limit.
    const struct {
        const char* name;
        QByteArray text;
    } cases[] = {
        {"line ends without CR", QByteArray(good).replace("\r\n", "\n")},
        {"no keys section", QByteArray(good).replace("[keys]", "[kes]")},
        {"serial with a leading zero", QByteArray(good).replace("serial=7", "serial=07")},
        {"negative serial", QByteArray(good).replace("serial=7", "serial=-7")},
        {"keys numbered from 2", QByteArray(good).replace("K1=", "K2=")},
        {"key not base64 of 32 bytes", QByteArray(good).replace(key, key.left(40))},
        {"expiry not in UTC form", QByteArray(good).replace("T12:00:00Z", " 12:00:00")},
        {"a line the list does not have", QByteArray(good).replace("[roots]", "extra=1\r\n[roots]")},
        {"roots without a key", QByteArray(good).left(good.indexOf("R1="))},
        {"blank line", QByteArray(good).replace("[roots]", "\r\n[roots]")},
        {"empty", QByteArray()},
        {"too long", good + QByteArray(KeyList::MaxBytes, '\n')},
    };
    for (const auto& c : cases) {
        const KeyList list = KeyList::parse(c.text);
        EXPECT_FALSE(list.problem.isEmpty()) << c.name;
        // A refused list must come back without keys or successors, so nothing half read can be
        // used by a caller that overlooks the problem text.
        EXPECT_TRUE(list.keys.empty() && list.nextRoots.empty()) << c.name;
    }
}

TEST(SignatureBlockFromTheEnd, FindsTheLastBlockAndWhatFollowsIt) {
    const QByteArray body = "[files]\r\nfcount=0\r\n";
    // The line carries no line end of its own; the cases add CR LF, LF or nothing. Reading a block
    // does not verify it, so any 64 bytes will do as the signature.
    const QByteArray line = Manifest::SignatureLine({"0123456789abcdef", QByteArray(64, 'x')});
    // A block can be present and still have a problem: when another section follows, its one
    // signature is still counted but the problem is set. An empty block is present with no
    // signatures and no problem, and the section name counts only when it starts its line.
    const struct {
        const char* name;
        QByteArray text;
        bool present;
        qsizetype signatures;
        bool problem;
    } cases[] = {
        {"none", body, false, 0, false},
        {"ends without a line end", body + "[signature]\r\n" + line, true, 1, false},
        {"LF and blank lines", body + "[signature]\n\n" + line + "\n  \n" + line + "\n\n", true, 2, false},
        {"a block and nothing in it", body + "[signature]\r\n", true, 0, false},
        {"a section after the signature", body + "[signature]\r\n" + line + "\r\n[files]\r\nF3=x|1|1|c\r\n",
         true, 1, true},
        {"two blocks", body + "[signature]\r\n" + line + "\r\n[signature]\r\n" + line + "\r\n", true, 1,
         true},
        {"the section name inside a line", body + "x[signature]\r\n" + line + "\r\n", false, 0, false},
    };
    for (const auto& c : cases) {
        const SignatureBlock block = ReadSignatureBlock(c.text);
        EXPECT_EQ(block.present, c.present) << c.name;
        EXPECT_EQ(qsizetype(block.signatures.size()), c.signatures) << c.name;
        EXPECT_EQ(!block.problem.isEmpty(), c.problem) << c.name << ": " << qPrintable(block.problem);
    }
    // what the block covers: every byte before its line
    EXPECT_EQ(ReadSignatureBlock(body + "[signature]\r\n" + line).signedMessage,
              Manifest::SignedMessage(body));
}

TEST(KeyListFloorRecord, ReadsBackAndRefusesAnythingElse) {
    // The second announcement is no key list at all. The record stores announcements as they are
    // and leaves judging them to TrustedRoots.
    const KeyListFloor floor{42, QByteArray(64, 'a'), {SignedText(1, {&Root()}), "x"}};
    EXPECT_EQ(KeyListFloor::parse(floor.text()), floor);
    const QByteArray text = floor.text();
    for (const QByteArray& bad :
         {QByteArray(text).replace("serial 42", "serial 042"),
          QByteArray(text).replace("sha256 a", "sha256 A"),
          QByteArray(text).replace("announced ", "announced !"), text.chopped(1), text + "other\n",
          QByteArray(text).replace("orvane-key-floor 1", "orvane-key-floor 2")})
        EXPECT_FALSE(KeyListFloor::parse(bad)) << bad.left(120).constData();
    // A higher serial is admitted whatever its digest. The same serial passes only with the same
    // digest, so two different lists cannot share serial 42, and a lower serial is refused even
    // with the digest on record.
    EXPECT_TRUE(floor.admits(43, "b"));
    EXPECT_TRUE(floor.admits(42, QByteArray(64, 'a')));
    EXPECT_FALSE(floor.admits(42, QByteArray(64, 'b')));
    EXPECT_FALSE(floor.admits(41, QByteArray(64, 'a')));
}

TEST(KeyListFloorRecord, BothPlacesAreWrittenPrivatelyAndTheHigherCounts) {
    TempDir state, game;
    // The address is spelled with capitals, the default port and a doubled slash, to be matched
    // below against its plain spelling.
    const KeyListFloors floors(state.file("orvane"), game.path(), "HTTP://Updates.example.net:80//l2");
    // Before the first raise() neither place has a record, and that counts as no floor rather than
    // as an error.
    EXPECT_TRUE(floors.current().empty());
    floors.raise({5, QByteArray(64, 'a'), {}});
    // another spelling of the same address finds the same record
    EXPECT_EQ(KeyListFloors(state.file("orvane"), {}, "http://updates.example.net/l2/").current().size(), 1u);
    for (const QString& path : {floors.statePath(), floors.gamePath()}) {
        struct stat info {};
        // lstat does not follow a symbolic link, so the mode checked is that of the record itself.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << qPrintable(path);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // Only the game folder's copy is replaced. The state folder still says 5, so the two places
    // now disagree.
    WriteFile(floors.gamePath(), KeyListFloor{9, QByteArray(64, 'b'), {}}.text());
    const std::vector<KeyListFloor> current = floors.current();
    // One floor comes back for each place that has a record, the state folder's first. The next
    // line indexes the second, so the count must hold.
    ASSERT_EQ(current.size(), 2u);
    EXPECT_FALSE(current[1].admits(5, QByteArray(64, 'a'))); // the game folder's higher serial refuses it
}

TEST(AnnouncedRoots, OnlyAChainFromTheConfiguredRootsCounts) {
    const PublicKey root = Root().publicKey(), successor = Successor().publicKey(),
                    foreign = Foreign().publicKey();
    const QByteArray handOver = SignedText(10, {&Root()}, {successor});
    // Signed by the successor alone, so it means nothing until the hand-over from Root has been
    // accepted.
    const QByteArray further = SignedText(11, {&Successor()}, {foreign});
    // In the chain case the later link is stored first, so a single pass in stored order would
    // miss it: further can be accepted only after handOver has added the successor. The last case
    // swaps the announced key inside the signed text, which breaks Root's signature, and neither
    // key is gained.
    const struct {
        const char* name;
        QList<QByteArray> announcements;
        std::vector<PublicKey> trusted;
    } cases[] = {
        {"none", {}, {root}},
        {"the root's hand-over", {handOver}, {root, successor}},
        {"a chain, stored in any order", {further, handOver}, {root, successor, foreign}},
        {"a chain without its first link", {further}, {root}},
        {"announced by a foreign root", {SignedText(10, {&Foreign()}, {foreign})}, {root}},
        {"changed after signing",
         {QByteArray(handOver).replace(successor.base64(), foreign.base64())},
         {root}},
    };
    for (const auto& c : cases) {
        // The floor's own serial 1 has no bearing on the result; the announcements carry serials
        // 10 and 11 and count by their signatures.
        const std::vector<PublicKey> roots =
            TrustedRoots({root}, {KeyListFloor{1, QByteArray(64, 'a'), c.announcements}});
        // The order is compared too: configured roots first, then each successor after the root
        // that announced it.
        EXPECT_EQ(roots, c.trusted) << c.name;
    }
}

// CheckSignatures' refusals that the pass tests do not reach: the fetch is asked only when no root signed.
TEST(KeyListSignatures, TheKeyListIsFetchedOnlyWhenNoRootSigned) {
    int fetched = 0;
    // Counts its calls, so the test can tell whether the server would have been asked. The list it
    // returns names Signer until 30 days after Now.
    const KeyListFetch fetch = [&fetched] {
        ++fetched;
        return SignedText(10, {&Root()});
    };
    // Signs a small manifest with the given key and passes it through ReadSignatureBlock, so the
    // check gets its block the way a real manifest would supply it.
    const auto blockBy = [](const SigningKey& key) {
        const QByteArray body = "[files]\r\nfcount=0\r\n";
        return ReadSignatureBlock(
            body + "[signature]\r\n" +
            Manifest::SignatureLine({key.publicKey().id(), key.sign(Manifest::SignedMessage(body))}));
    };
    const std::vector<PublicKey> roots{Root().publicKey()};
    EXPECT_TRUE(CheckSignatures(blockBy(Root()), roots, {}, fetch, Now).problem.isEmpty());
    EXPECT_EQ(CheckSignatures(ReadSignatureBlock("[files]\r\n"), roots, {}, fetch, Now).detail,
              NotSignedText());
    // Neither check so far had a reason to ask: one manifest was signed by a root, the other had
    // no signature for a list to vouch for.
    EXPECT_EQ(fetched, 0);
    const SignatureCheck bySigner = CheckSignatures(blockBy(Signer()), roots, {}, fetch, Now);
    EXPECT_EQ(fetched, 1);
    EXPECT_TRUE(bySigner.problem.isEmpty()) << qPrintable(bySigner.problem);
    ASSERT_TRUE(bySigner.keyList);
    // The result names both links of the chain: keyId is the key that signed the manifest, rootId
    // the root whose signature made the list count.
    EXPECT_EQ(bySigner.keyId, Signer().publicKey().id());
    EXPECT_EQ(bySigner.keyList->rootId, Root().publicKey().id());
    // within the hour a clock may be behind, an expired key still counts
    EXPECT_TRUE(CheckSignatures(blockBy(Signer()), roots, {}, fetch, Now.addDays(30).addSecs(1800))
                    .problem.isEmpty());
    // 7200 seconds is two hours past the expiry and so outside the hour allowed; the 1800 seconds
    // above were inside it. The detail speaks of expiry, not of a missing signature.
    EXPECT_EQ(CheckSignatures(blockBy(Signer()), roots, {}, fetch, Now.addDays(30).addSecs(7200)).detail,
              ExpiredText());
    // An error thrown by the fetch must not escape CheckSignatures. It becomes a refusal whose
    // text ends with the error's own message.
    const SignatureCheck unreachable = CheckSignatures(
        blockBy(Signer()), roots, {}, []() -> QByteArray { throw Error("HTTP 404"); }, Now);
    EXPECT_TRUE(unreachable.problem.endsWith("the key list cannot be had: HTTP 404"))
        << qPrintable(unreachable.problem);
}

// The publisher's side: what a new list keeps of the old one, and which keys may sign a manifest.
TEST(KeyListSigning, ANewListKeepsRenewsAndDropsKeys) {
    // With no earlier list, both keys are new and get a lifetime of 86400 seconds, one day. The
    // serial is the time of signing in seconds, so a list made later has a higher one.
    const std::optional<KeyList> first = publish::NextKeyList(
        std::nullopt, {{Signer().publicKey(), Foreign().publicKey()}, {}, {}, 86400}, {&Root()}, Now);
    ASSERT_EQ(first->keys.size(), 2u);
    EXPECT_EQ(first->serial, Now.toSecsSinceEpoch());
    EXPECT_TRUE(KeyList::parse(first->text()).problem.isEmpty());
    const QDateTime later = Now.addDays(2);
    // Two days on, both one-day expiries have passed. Signer is listed again, Foreign is dropped
    // by its id and Successor is announced, with both roots signing.
    const KeyList second = publish::NextKeyList(first,
                                                {{Signer().publicKey()},
                                                 {QString::fromLatin1(Foreign().publicKey().id())},
                                                 {Successor().publicKey()},
                                                 86400},
                                                {&Root(), &Successor()}, later);
    EXPECT_EQ(second.serial, later.toSecsSinceEpoch());
    ASSERT_EQ(second.keys.size(), 1u);
    // Counted from the new signing time, not added to the old expiry: the key now runs until Now
    // plus three days.
    EXPECT_EQ(second.keys[0].expires, later.addDays(1)); // listed again: a new expiry
    EXPECT_EQ(second.nextRoots, std::vector<PublicKey>{Successor().publicKey()});
    EXPECT_EQ(second.signatures.size(), 2u);
    // Dropping an id the list does not hold raises an error, so a mistyped id cannot pass as a key
    // withdrawn.
    EXPECT_THROW(publish::NextKeyList(second, {{}, {"0000000000000000"}, {}, 86400}, {&Root()}, later),
                 Error);

    // Without a key list there is nothing to be missing from, so no key is objected to. Once a
    // list exists, a key must be on it and unexpired, or be a root that signed it.
    EXPECT_TRUE(publish::SigningKeyProblem(std::nullopt, Foreign().publicKey(), Now).isEmpty());
    EXPECT_TRUE(publish::SigningKeyProblem(second, Signer().publicKey(), later).isEmpty());
    EXPECT_TRUE(publish::SigningKeyProblem(second, Root().publicKey(), later).isEmpty());
    EXPECT_TRUE(publish::SigningKeyProblem(second, Foreign().publicKey(), later).contains("--add"));
    // Signer expires one day after later, so two days after it the key is still listed but no
    // longer usable.
    EXPECT_TRUE(
        publish::SigningKeyProblem(second, Signer().publicKey(), later.addDays(2)).contains("expired"));
}

} // namespace
