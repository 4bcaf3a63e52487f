#include "util/utf8_locale.h"

#include <clocale>

namespace orvane {

bool SetLocaleWithUtf8Characters() {
    // The launcher's file names go through the wide-character functions and its texts through QString;
    // the narrow characters matter only to libraries that convert names through the C runtime. A runtime
    // with UTF-8 locales (the universal one) takes ".UTF-8"; the older one keeps the ANSI code page and
    // this says so.
    std::setlocale(LC_ALL, "");
    return std::setlocale(LC_CTYPE, ".UTF-8") != nullptr;
}

} // namespace orvane
