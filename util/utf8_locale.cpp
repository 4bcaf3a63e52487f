#include "util/utf8_locale.h"

#include <QByteArray>

#include <clocale>
#include <langinfo.h>

namespace orvane {

namespace {

bool CharactersAreUtf8() {
    const QByteArray codeset(::nl_langinfo(CODESET));
    return codeset.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
           codeset.compare("utf8", Qt::CaseInsensitive) == 0;
}

} // namespace

bool SetLocaleWithUtf8Characters() {
    // a locale that is not installed leaves the C locale, which the switch below then fixes
    std::setlocale(LC_ALL, "");
    if (CharactersAreUtf8())
        return true;
    for (const char* utf8 : {"C.UTF-8", "C.utf8"}) {
        if (std::setlocale(LC_CTYPE, utf8) != nullptr)
            return CharactersAreUtf8();
    }
    return false;
}

} // namespace orvane
