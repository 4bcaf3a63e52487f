// What the run log hides: after RedactUrlCredentials no address in the text keeps credentials, and a
// second pass changes nothing. ProxyPasswords must take any setting.
#include "fuzz/fuzz_support.h"
#include "util/run_log.h"

namespace {

bool EndsAuthority(QChar c) {
    return c == u'/' || c == u'?' || c == u'#' || c.isSpace() || c.category() == QChar::Other_Control;
}

// Every "://" is followed by an authority without "@", or by "***@" and a host without "@".
bool KeepsNoCredentials(const QString& text) {
    for (qsizetype mark = text.indexOf(u"://"); mark >= 0; mark = text.indexOf(u"://", mark + 1)) {
        const qsizetype start = mark + 3;
        qsizetype end = start;
        while (end < text.size() && !EndsAuthority(text.at(end)))
            ++end;
        const QStringView authority = QStringView(text).mid(start, end - start);
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0 && authority.left(at) != u"***")
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString redacted = orvane::RedactUrlCredentials(text);
    if (!KeepsNoCredentials(redacted) || orvane::RedactUrlCredentials(redacted) != redacted)
        std::abort();
    for (const QString& password : orvane::ProxyPasswords(text.split(u'\n'))) {
        if (password.isEmpty())
            std::abort();
    }
    return 0;
}
