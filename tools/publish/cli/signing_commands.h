#pragma once

#include "tools/publish/sign/key_list_signing.h"
#include "tools/publish/sign/signing.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvane::publish {

// keygen: a new key at `keyFile`, its public half printed: for the launcher (a root key), or for the
// key list (a signing key).
int RunKeygen(const QString& keyFile, bool signingKey = false);

// keys: OUT_DIR/updates.keys written anew from the one there (if any) with `change`, signed by `roots`.
int RunKeys(const QString& outDir, const std::vector<SigningKey>& roots, const KeyListChange& change,
            bool quiet);

// Before build or sign: raises Error unless every key may sign a manifest in `outDir` (SigningKeyProblem);
// returns the warnings for keys that expire within a week or before the manifest would.
QStringList CheckSigningKeys(const QString& outDir, const std::vector<SigningKey>& keys,
                             std::optional<qint64> expiresIn);

// sign: the manifest in `outDir` signed again with a new serial (and expiry), its entries as they are.
int RunSign(const QString& outDir, const std::vector<SigningKey>& keys, std::optional<qint64> expiresIn);

// The keys of --sign-key, "-" (standard input) at most once.
std::vector<SigningKey> ReadKeys(const QStringList& files, const QString& outDir);

// The keys as BuildOptions and SignManifest take them; `keys` must outlive the result.
std::vector<const SigningKey*> Pointers(const std::vector<SigningKey>& keys);

} // namespace orvane::publish
