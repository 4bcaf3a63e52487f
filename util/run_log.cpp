#include "util/run_log.h"

#include "util/errors.h"
#include "util/file_ops.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUrl>

namespace orvane {
namespace {

QString RunFile(const QString& folder, const QString& name, int age) {
    const QString base = QDir::cleanPath(folder) + u'/' + name;
    if (age == 0)
        return base + QStringLiteral(".log");
    return base + u'.' + QString::number(age) + QStringLiteral(".log");
}

// The end of a URL's authority; a password can hold anything else ("@" and ":" included).
bool EndsAuthority(QChar c) {
    return c == u'/' || c == u'?' || c == u'#' || c.isSpace() || c.category() == QChar::Other_Control;
}

// Control characters as escapes, so that a text from outside can neither end a line nor fake one.
QString Printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (code == u'\n')
            out += QStringLiteral("\\n");
        else if (code == u'\r')
            out += QStringLiteral("\\r");
        else if (code == u'\t')
            out += QStringLiteral("\\t");
        else if (code < 0x20 || code == 0x7f)
            out += QStringLiteral("\\x%1").arg(unsigned(code), 2, 16, QLatin1Char('0'));
        else if (code == 0x85 || code == 0x2028 || code == 0x2029)
            out += QStringLiteral("\\u%1").arg(unsigned(code), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString Timestamp() {
    const QDateTime now = QDateTime::currentDateTime();
    return now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

} // namespace

QString RedactUrlCredentials(const QString& text) {
    QString out;
    qsizetype copied = 0;
    for (qsizetype scheme = text.indexOf(u"://"); scheme >= 0; scheme = text.indexOf(u"://", copied)) {
        const qsizetype start = scheme + 3;
        qsizetype end = start;
        while (end < text.size() && !EndsAuthority(text.at(end)))
            ++end;
        const qsizetype at = end > start ? text.lastIndexOf(u'@', end - 1) : -1;
        out += QStringView(text).mid(copied, start - copied);
        if (at >= start) {
            out += QStringLiteral("***");
            copied = at;
        } else {
            copied = start;
        }
    }
    out += QStringView(text).mid(copied);
    return out;
}

QStringList ProxyPasswords(const QStringList& proxySettings) {
    QStringList passwords;
    for (const QString& setting : proxySettings) {
        const qsizetype scheme = setting.indexOf(u"://");
        const qsizetype start = scheme >= 0 ? scheme + 3 : 0;
        qsizetype end = start;
        while (end < setting.size() && !EndsAuthority(setting.at(end)))
            ++end;
        const qsizetype at = end > start ? setting.lastIndexOf(u'@', end - 1) : -1;
        if (at < start)
            continue;
        const qsizetype colon = setting.indexOf(u':', start);
        if (colon < 0 || colon >= at)
            continue;
        const QString password = setting.mid(colon + 1, at - colon - 1);
        if (password.isEmpty())
            continue;
        passwords += password;
        const QString decoded = QUrl::fromPercentEncoding(password.toUtf8());
        if (decoded != password && !decoded.isEmpty())
            passwords += decoded;
    }
    return passwords;
}

RunLog::RunLog(const QString& folder, const QString& name, qint64 sizeLimit)
    : path_(RunFile(folder, name, 0)), sizeLimit_(sizeLimit) {
    // the oldest kept run is replaced by the one after it; a rename moves a link, never follows it
    for (int age = KeptRuns; age > 0; --age) {
        try {
            RenameReplacing(RunFile(folder, name, age - 1), RunFile(folder, name, age));
        } catch (const IoError&) {
            // a run that was never kept, or cannot be moved: the new log below is still made apart from it
        }
    }
    // whatever could not be moved away is not written into
    RemoveFile(path_);
    fd_ = CreateNewFile(path_);
}

void RunLog::addSecret(const QString& secret) {
    if (secret.isEmpty())
        return;
    QMutexLocker lock(&mutex_);
    secrets_ += secret;
}

void RunLog::write(const QString& text) {
    QMutexLocker lock(&mutex_);
    if (!fd_.valid() || full_)
        return;
    QString redacted = RedactUrlCredentials(text);
    for (const QString& secret : std::as_const(secrets_))
        redacted.replace(secret, QStringLiteral("***"));
    QString body = Printable(redacted);
    if (body.size() > MaxLineLength)
        body = body.left(MaxLineLength) + QStringLiteral("...");
    QByteArray line = (Timestamp() + u' ' + body + u'\n').toUtf8();
    if (written_ + line.size() > sizeLimit_) {
        full_ = true;
        line =
            (Timestamp() + QStringLiteral(" log: size limit reached, the rest of this run is not logged\n"))
                .toUtf8();
    }
    try {
        // one write per line on a file opened for appending: lines from threads never mix
        WriteAll(fd_.get(), line, path_);
        written_ += line.size();
    } catch (const IoError&) {
        // a full disk loses log lines, never the launcher
    }
}

void RunLog::request(const QString& url, int status, qint64 bytes) {
    // one arg() call: a "%2" in the URL is not a place for the next value
    write(QStringLiteral("request: %1 status %2 bytes %3")
              .arg(url, QString::number(status), QString::number(bytes)));
}

} // namespace orvane
