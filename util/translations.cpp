#include "util/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace orvane {

namespace {

// Loads `name` for `locale` from `folder` into a translator that `app` owns; a language without a file
// leaves the texts as they are written.
void Install(QCoreApplication& app, const QLocale& locale, const QString& name, const QString& folder) {
    auto* translator = new QTranslator(&app);
    if (translator->load(locale, name, QStringLiteral("_"), folder) &&
        QCoreApplication::installTranslator(translator))
        return;
    delete translator;
}

} // namespace

void InstallTranslations(QCoreApplication& app, const QString& name) {
    InstallTranslations(app, QStringList{name});
}

void InstallTranslations(QCoreApplication& app, const QStringList& names) {
    const QLocale locale = QLocale::system();
    Install(app, locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // the translator installed last is asked first
    for (auto name = names.crbegin(); name != names.crend(); ++name)
        Install(app, locale, *name, QStringLiteral(":/i18n"));
}

} // namespace orvane
