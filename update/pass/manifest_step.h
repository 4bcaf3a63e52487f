#pragma once

#include "update/manifest/manifest.h"
#include "update/pass/pass_context.h"

#include <optional>

namespace orvane {

// Downloads updates.lst beside its place (at most ManifestMaxBytes) from the update folder; from a
// mirror only when the update folder fails, and only a release not older than the highest accepted
// before (one without a serial only when no other source answers). The request is compressed, and
// conditional on the copy kept in the state folder: a 304 makes that copy this run's download. Reads it
// from the bytes as they arrived and applies the trust rules (with the build's keys: signed by
// one, or by a signing key of the key list fetched from the same source only then; not older than a
// release accepted before, not expired). Only a manifest that passes is put in
// place of the name and returned; otherwise the status and detail lines say why and nothing of it is
// used. None on a stop request. Raises when the download cannot be written or read.
std::optional<Manifest> FetchTrustedManifest(const PassContext& context);

} // namespace orvane
