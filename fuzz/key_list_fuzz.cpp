// The key list and the key list floor record on arbitrary bytes. A list that reads writes back to the
// same body; its signatures count only by the root that signed the seeds (corpus/key_list/, made by
// orvane-publish keys), so a root is announced only by a list whose signature by that root verifies;
// a record that reads writes back to the same bytes, and what it announces is verified again.
#include "fuzz/fuzz_support.h"
#include "update/manifest/key_floor.h"
#include "update/manifest/key_list.h"
#include "update/manifest/key_trust.h"
#include "update/manifest/manifest.h"
#include "util/errors.h"

#include <algorithm>

namespace {

using namespace orvane;

// the root key of the seeds
const PublicKey& SeedRoot() {
    static const PublicKey root = *PublicKey::fromBase64("S5BOpRMgrDtKl630nl1IKyypLluNmq56BRmKV1qNzsw=");
    return root;
}

bool SignedBySeedRoot(const KeyList& list) {
    return std::any_of(list.signature.signatures.begin(), list.signature.signatures.end(),
                       [&list](const ManifestSignature& s) {
                           return s.keyId == SeedRoot().id() &&
                                  SeedRoot().verifies(list.signature.signedMessage, s.signature);
                       });
}

void CheckList(const QByteArray& bytes) {
    const KeyList list = KeyList::parse(bytes);
    if (list.problem.isEmpty()) {
        const QByteArray body =
            list.signature.present
                ? bytes.left(list.signature.signedMessage.size() - qsizetype(sizeof "orvane-keys-v1"))
                : bytes;
        fuzz::Check(list.unsignedText() == body, "a list reads back to its own body");
        const KeyList again = KeyList::parse(list.text());
        fuzz::Check(again.problem.isEmpty() && again.serial == list.serial && again.keys == list.keys &&
                        again.nextRoots == list.nextRoots,
                    "the writer's text reads back the same list");
    } else {
        fuzz::Check(list.keys.empty() && list.nextRoots.empty(), "a list with a problem lists nothing");
    }
    // kept as an announcement, it adds its roots only when the seeds' root signed it
    const std::vector<PublicKey> roots =
        TrustedRoots({SeedRoot()}, {KeyListFloor{0, QByteArray(64, '0'), {bytes}}});
    const bool trusted = list.problem.isEmpty() && list.signature.problem.isEmpty() && SignedBySeedRoot(list);
    fuzz::Check(roots.front() == SeedRoot(), "the configured root stays first");
    fuzz::Check(roots.size() == 1 || trusted, "only a list the root signed announces a root");
    for (const PublicKey& root : roots)
        fuzz::Check(root == SeedRoot() ||
                        std::find(list.nextRoots.begin(), list.nextRoots.end(), root) != list.nextRoots.end(),
                    "an announced root is one the list names");

    // fetched for a manifest no root signed: never trusted unless the root signed it
    const QByteArray body = "[files]\r\nfcount=0\r\n";
    const SignatureBlock block =
        ReadSignatureBlock(body + "[signature]\r\n" +
                           Manifest::SignatureLine({"0123456789abcdef", QByteArray(64, 'x')}) + "\r\n");
    const SignatureCheck check = CheckSignatures(
        block, {SeedRoot()}, {}, [&bytes] { return bytes; }, QDateTime::currentDateTimeUtc());
    fuzz::Check(!check.problem.isEmpty() && !check.detail.isEmpty(),
                "a signature nobody made never verifies");
}

void CheckFloor(const QByteArray& bytes) {
    const std::optional<KeyListFloor> floor = KeyListFloor::parse(bytes);
    if (!floor)
        return;
    fuzz::Check(floor->text() == bytes, "a record writes back to its bytes");
    fuzz::Check(floor->admits(floor->serial, floor->sha256) &&
                    (floor->serial == 0 || !floor->admits(floor->serial - 1, floor->sha256)),
                "a floor admits its own list and nothing below");
    for (const QByteArray& announcement : floor->announcements)
        CheckList(announcement);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CheckList(bytes);
    CheckFloor(bytes);
    return 0;
}
