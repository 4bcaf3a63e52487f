/*
 * Puts CLI11's help into the user's language and lays out its option lines. TranslateHelp prepares
 * the main command with a HelpFormatter, translated labels and the help and version flags, and
 * TranslateSubcommandHelp then sets the groups of a subcommand. The translations must be installed
 * before either runs, because Help looks a text up at once.
 */
#include "tools/publish/cli/help.h"

#include "util/version.h"

#include <QCoreApplication>
#include <QString>

#include <memory>

namespace orvane::publish {

// The lookup uses the context "Usage", so a text must be marked with that context to be found; one
// without a translation comes back in English.
std::string Help(const char* english) {
    return QCoreApplication::translate("Usage", english).toStdString();
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool positional) const {
    const qsizetype width = qsizetype(get_column_width());
    const QString name = QStringLiteral("  ") + QString::fromStdString(make_option_name(option, positional) +
                                                                       make_option_opts(option));
    QString text = name.leftJustified(width);
    if (const QString description = QString::fromStdString(make_option_desc(option));
        !description.isEmpty()) {
        const QString indent(width, u' ');
        // A name that fills the column or runs past it would touch its description, so the
        // description moves to the next line. With a width of 30, a name of 30 characters wraps
        // and one of 29 does not.
        if (name.size() >= width)
            text += u'\n' + indent;
        // Further lines of a description are indented to the same column as its first.
        text += QString(description).replace(u'\n', u'\n' + indent);
    }
    return (text + u'\n').toStdString();
}

void TranslateHelp(CLI::App& cli) {
    const auto formatter = std::make_shared<HelpFormatter>();
    cli.formatter(formatter);
    formatter->label("Usage", Help(QT_TRANSLATE_NOOP("Usage", "Usage")));
    formatter->label("OPTIONS", Help(QT_TRANSLATE_NOOP("Usage", "OPTIONS")));
    formatter->label("SUBCOMMAND", Help(QT_TRANSLATE_NOOP("Usage", "SUBCOMMAND")));
    formatter->label("Positionals", Help(QT_TRANSLATE_NOOP("Usage", "Positionals")));
    formatter->label("REQUIRED", Help(QT_TRANSLATE_NOOP("Usage", "REQUIRED")));
    formatter->label("Needs", Help(QT_TRANSLATE_NOOP("Usage", "Needs")));
    // CLI11 copies these defaults into an option when it is added, so the group is set before the
    // two flags below are made.
    cli.option_defaults()->group(Help(QT_TRANSLATE_NOOP("Usage", "Options")));
    cli.set_help_flag("-h,--help", Help(QT_TRANSLATE_NOOP("Usage", "Print this help message and exit")));
    cli.set_version_flag("--version", "orvane-publish " + OrvaneVersion().toStdString(),
                         Help(QT_TRANSLATE_NOOP("Usage", "Display program version information and exit")));
}

void TranslateSubcommandHelp(CLI::App& command) {
    // a subcommand's help flag is made before it takes the option group
    command.group(Help(QT_TRANSLATE_NOOP("Usage", "Subcommands")));
    command.get_help_ptr()->group(Help(QT_TRANSLATE_NOOP("Usage", "Options")));
}

} // namespace orvane::publish
