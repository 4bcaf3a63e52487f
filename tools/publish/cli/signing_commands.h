#pragma once

#include "tools/publish/sign/signing.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orvane::publish {

// keygen: a new key at `keyFile`, its public half printed for the launcher's build.
int RunKeygen(const QString& keyFile);

// sign: the manifest in `outDir` signed again with a new serial (and expiry), its entries as they are.
int RunSign(const QString& outDir, const std::vector<SigningKey>& keys, std::optional<qint64> expiresIn);

// The keys of --sign-key, "-" (standard input) at most once.
std::vector<SigningKey> ReadKeys(const QStringList& files, const QString& outDir);

// The keys as BuildOptions and SignManifest take them; `keys` must outlive the result.
std::vector<const SigningKey*> Pointers(const std::vector<SigningKey>& keys);

} // namespace orvane::publish
