// SplitFields: fields come out last first, never empty, never holding a delimiter, and joined back in
// order they are the text without its delimiters.
#include "fuzz/fuzz_support.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const QString delimiters = orvane::fuzz::Utf16(data, 2) + QStringLiteral("|");
    const QString text = orvane::fuzz::Utf16(data + 2, size - 2);
    const QStringList fields = orvane::SplitFields(text, delimiters);
    QString joined, stripped;
    for (qsizetype i = fields.size() - 1; i >= 0; --i) {
        const QString& field = fields[i];
        if (field.isEmpty())
            std::abort();
        for (const QChar c : field) {
            if (c != QChar(u'\0') && delimiters.contains(c))
                std::abort();
        }
        joined += field;
    }
    for (const QChar c : text) {
        if (c == QChar(u'\0') || !delimiters.contains(c))
            stripped += c;
    }
    if (joined != stripped)
        std::abort();
    return 0;
}
