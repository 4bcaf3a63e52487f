#pragma once

#include <QtGlobal>

#include <locale.h>

namespace orvane {

// UTF-8 character handling for one thread at a time, whatever the program's locale. libarchive converts
// item names through the calling thread's locale: in the C locale it gives no name for a non-ASCII item
// and writes a damaged archive for one.
class Utf8Locale final {
public:
    Utf8Locale() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr))) {}
    ~Utf8Locale() {
        if (locale_ != nullptr)
            ::freelocale(locale_);
    }
    Q_DISABLE_COPY_MOVE(Utf8Locale)

    // The calling thread converts characters as UTF-8 while the object lives.
    class Use final {
    public:
        explicit Use(const Utf8Locale& utf8)
            : previous_(utf8.locale_ != nullptr ? ::uselocale(utf8.locale_) : nullptr) {}
        ~Use() {
            if (previous_ != nullptr)
                ::uselocale(previous_);
        }
        Q_DISABLE_COPY_MOVE(Use)

    private:
        locale_t previous_;
    };

private:
    locale_t locale_;
};

} // namespace orvane
