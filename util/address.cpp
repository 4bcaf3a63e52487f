#include "util/address.h"

#include <QByteArray>

#ifdef Q_OS_WIN
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace orvane {

bool IsNumericAddress(const QString& text) {
    // only the characters an address is written with: no blank, no NUL that would end the text early
    for (QChar c : text) {
        if (!(c.isDigit() && c.unicode() < 0x80) && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F') &&
            c != u'.' && c != u':')
            return false;
    }
    const QByteArray ascii = text.toLatin1();
    if (ascii.isEmpty())
        return false;
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, ascii.constData(), buffer) == 1 ||
           ::inet_pton(AF_INET6, ascii.constData(), buffer) == 1;
}

} // namespace orvane
