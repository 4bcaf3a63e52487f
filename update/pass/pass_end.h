#pragma once

#include "update/manifest/manifest.h"
#include "update/pass/pass_context.h"

#include <QString>
#include <QtGlobal>

namespace orvane {

class PassReporter;

// How a pass's files came out, for the lines it ends with.
struct PassEnd {
    PassKind kind = PassKind::Launch;
    const QList<FailedEntry>* failures = nullptr; // in manifest order
    qsizetype missingFullCheckFiles = 0;          // launch pass: files only a full check would fetch
    bool hostsRefused = false;                    // the full check could not point the login names
    // What ended the pass before all its entries, in the player's words (the disk's room): the detail
    // line then says this alone.
    QString halt;
    bool haltedBeforeWriting = false; // the pass changed no file: the status says so rather than a file
};

// Both gauges full after a pass that left nothing behind (else as they stopped), PLAY and FULL CHECK
// available again, and the status and detail lines: the first failed entry and its cause when one failed
// (never a claim of success), else what a full check would still fetch, else the hosts step's refusal, else
// "Up to date". Nothing but the gauges and the busy state on a stop request.
void ReportPassEnd(PassReporter& reporter, const PassEnd& end, qint64 totalBytes, bool stopped);

// Files of the full check that are not there at all: found by their names alone, no file is read. An
// entry whose checksum is "0" counts a missing file as current.
qsizetype MissingFullCheckFiles(const Manifest& manifest, const QString& gameDir);

} // namespace orvane
