/*
 * Runs one of two publisher programs to build update folders, and reads entries back from the
 * manifest they leave. A publisher that fails becomes an exception, so a caller that gets past the
 * call has a finished folder. Entries are found through fcount and the numbered F keys, with a
 * small INI reader. Publishing a single file joins both halves: it builds in temporary folders,
 * copies the archive to the served folder and hands back the manifest line.
 */
#include "tests/support/foreign_folder.h"

#include "tests/support/child_process.h"
#include "tests/support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace orvane::test {

namespace {

// Debian's interpreter starts faster than a version-manager shim found first on the PATH
QString Python() {
    const QString debian = QStringLiteral("/usr/bin/python3");
    return QFileInfo::exists(debian) ? debian : QStringLiteral("python3");
}

QString IndependentPublisher() {
    return QStringLiteral(ORVANE_TESTS_DIR "/support/independent_publisher.py");
}

// The check also catches RunCommand's -1, for a child that did not start or was ended by a signal.
void RunIndependent(const QStringList& arguments) {
    if (RunCommand(Python(), QStringList{IndependentPublisher()} + arguments) != 0)
        throw std::runtime_error("independent publisher failed: " + arguments.join(u' ').toStdString());
}

} // namespace

const char* PublisherName(Publisher publisher) {
    return publisher == Publisher::OrvanePublish ? "OrvanePublish" : "Independent";
}

void PublishFolder(Publisher publisher, const QString& source, const QString& out,
                   const PublishOptions& options) {
    QString program;
    QStringList arguments;
    if (publisher == Publisher::OrvanePublish) {
        // A mistake in the test itself: raising keeps the options from being dropped unnoticed.
        if (!options.independentArgs.isEmpty())
            throw std::logic_error("orvane-publish has none of the independent publisher's options");
        program = QStringLiteral(ORVANE_BIN_DIR "/orvane-publish");
        arguments = {QStringLiteral("build"), source, out, QStringLiteral("--quiet")};
        // The two programs take this option differently. For source "/tmp/g" and self "run.exe",
        // orvane-publish gets "/tmp/g/run.exe" while the independent publisher gets "run.exe".
        if (!options.self.isEmpty())
            arguments << QStringLiteral("--self") << QDir(source).filePath(options.self);
    } else {
        program = Python();
        arguments = {IndependentPublisher(), source, out};
        if (!options.self.isEmpty())
            arguments << QStringLiteral("--self") << options.self;
        arguments += options.independentArgs;
    }
    // Both programs take the same switch, repeated once for each glob.
    for (const QString& glob : options.startup)
        arguments << QStringLiteral("--startup") << glob;
    if (RunCommand(program, arguments) != 0)
        throw std::runtime_error(std::string(PublisherName(publisher)) +
                                 " failed: " + arguments.join(u' ').toStdString());
}

QString IndependentKeygen(const QString& keyFile) {
    // The public key stays on disk beside the private one: "root.key" gives "root.key.pub".
    const QString publicFile = keyFile + QStringLiteral(".pub");
    RunIndependent({QStringLiteral("keygen"), keyFile, publicFile});
    return QString::fromLatin1(ReadFile(publicFile));
}

void IndependentKeyList(const QString& out, const QStringList& arguments) {
    RunIndependent(QStringList{QStringLiteral("keys"), out} + arguments);
}

QString IniValue(const QByteArray& text, const QString& section, const QString& key) {
    // Empty until the first header, so keys above it belong to no named section.
    QString current;
    for (QByteArray line : text.split('\n')) {
        // Trimming also removes the CR of a CR LF line end, without which the closing bracket test
        // below would fail.
        line = line.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            current = QString::fromUtf8(line.mid(1, line.size() - 2)).trimmed();
            continue;
        }
        // Splits at the first equals sign only, so a value may contain more of them: "K=ab=="
        // gives "ab==".
        const qsizetype equals = line.indexOf('=');
        if (equals < 0 || current.compare(section, Qt::CaseInsensitive) != 0)
            continue;
        // The first match wins; a later duplicate of the key is not looked at.
        if (QString::fromUtf8(line.first(equals)).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(line.mid(equals + 1)).trimmed();
    }
    return {};
}

QStringList PublishedEntries(const QString& out) {
    const QByteArray manifest = ReadFile(QDir(out).filePath(QStringLiteral("updates.lst")));
    // A missing or unreadable fcount converts to 0 and gives an empty list.
    const int count = IniValue(manifest, QStringLiteral("files"), QStringLiteral("fcount")).toInt();
    QStringList entries;
    // A number without a key still adds an empty string, so the list has fcount items: with
    // fcount=2 and only F1 present, the second is empty.
    for (int i = 1; i <= count; ++i)
        entries << IniValue(manifest, QStringLiteral("files"), QStringLiteral("F%1").arg(i));
    return entries;
}

QString PublishedEntry(const QString& out, const QString& path) {
    for (const QString& entry : PublishedEntries(out)) {
        // The path is the text before the first bar: "data\a.bin|...|5|c" is compared as
        // "data\a.bin".
        if (entry.section(u'|', 0, 0).compare(path, Qt::CaseInsensitive) == 0)
            return entry;
    }
    throw std::runtime_error("the manifest in " + out.toStdString() + " has no entry " + path.toStdString());
}

QString PublishOneFile(Publisher publisher, const QString& served, const QString& path,
                       const QByteArray& content, QChar flag) {
    // Manifest paths use backslashes, files on disk and globs use slashes: "data\a.bin" is written
    // as "data/a.bin" and its archive is "data/a.bin.7z". The lookup at the end uses the original
    // form again.
    const QString relative = QString(path).replace(u'\\', u'/');
    const TempDir source;
    const TempDir out;
    WriteFile(source.file(relative), content);
    PublishOptions options;
    // The publisher sets the flag itself, so it is steered through the startup globs: naming the
    // file there asks for c, and with any other flag the list stays empty.
    if (flag == u'c')
        options.startup = {relative};
    PublishFolder(publisher, source.path(), out.path(), options);
    const QString archive = QDir(served).filePath(relative + QStringLiteral(".7z"));
    QDir().mkpath(QFileInfo(archive).absolutePath());
    // QFile::copy does not overwrite, so an archive left from an earlier call for the same path
    // has to go first.
    QFile::remove(archive);
    if (!QFile::copy(out.file(relative + QStringLiteral(".7z")), archive))
        throw std::runtime_error("cannot copy the archive of " + path.toStdString());
    return PublishedEntry(out.path(), path);
}

} // namespace orvane::test
