#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <ostream>

namespace orvane::test {

// Who writes an update folder: our own orvane-publish, or tests/support/independent_publisher.py,
// which follows the folder format alone and shares no code with the launcher or orvane-publish.
enum class Publisher { OrvanePublish, Independent };

const char* PublisherName(Publisher publisher);
inline void PrintTo(Publisher publisher, std::ostream* out) {
    *out << PublisherName(publisher);
}

struct PublishOptions {
    QStringList startup = {}; // "/" globs of the files checked at every start; the others on a full check
    QString self = {};        // the launcher's file in the source folder, published as the [self] entry
    // options of the independent publisher alone (--size-field file, --sha256, --item-name ...)
    QStringList independentArgs = {};
};

// Writes the update folder `out` from the game folder `source`; raises when the publisher fails.
void PublishFolder(Publisher publisher, const QString& source, const QString& out,
                   const PublishOptions& options = {});

// The value of `key` in `section` of an INI text, names compared without regard to case and blanks
// around the value dropped, as a player's launcher reads it; empty when missing. Line ends CR LF or LF.
QString IniValue(const QByteArray& text, const QString& section, const QString& key);

// The [files] entries F1 ... F<fcount> of the manifest in the update folder `out`.
QStringList PublishedEntries(const QString& out);
// The entry of `out`'s manifest whose path is `path` (backslashes), without regard to case; raises when
// there is none.
QString PublishedEntry(const QString& out, const QString& path);

// Publishes `content` as the one file `path` (backslashes) with `publisher`, puts its archive into the
// served folder `served`, and returns its [files] entry (flag c or n). Only the entry line is taken
// from the publisher's manifest, so that the caller can list it with entries of its own.
QString PublishOneFile(Publisher publisher, const QString& served, const QString& path,
                       const QByteArray& content, QChar flag = u'c');

// Makes a new Ed25519 key file `keyFile` with the independent publisher and returns its public key
// (base64); raises when it fails.
QString IndependentKeygen(const QString& keyFile);
// Writes `out`/updates.keys with the independent publisher's `keys` command and `arguments` (--root-key,
// --serial, --key ...); raises when it fails.
void IndependentKeyList(const QString& out, const QStringList& arguments);

} // namespace orvane::test
