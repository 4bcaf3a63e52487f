#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace orvane {

// Shows a program's texts in the player's language, as the system's locale names it: loads
// `<name>_<language>.qm` from the program's own translations (compiled in under ":/i18n" from
// translations/<name>_<language>.ts) and the toolkit's texts for that language (the standard buttons of
// message boxes) where the system has them. The translators belong to `app`. English, the language the
// texts are written in, needs no file.
void InstallTranslations(QCoreApplication& app, const QString& name);
// The same for a program that shows other programs' texts too: each of `names`, the first one first.
void InstallTranslations(QCoreApplication& app, const QStringList& names);

} // namespace orvane
