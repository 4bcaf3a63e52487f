#pragma once

#include <CLI/CLI.hpp>

#include <string>

namespace orvane::publish {

// A text of the command-line help in the user's language, for CLI11.
std::string Help(const char* english);

// CLI11's help as it is, but its left column measured in characters rather than bytes, so that a
// translated label ("REQUIRED") outside ASCII keeps the descriptions in line.
class HelpFormatter final : public CLI::Formatter {
public:
    std::string make_option(const CLI::Option* option, bool positional) const override;
};

// The help's own words and the version flag, in a formatter the subcommands share; each subcommand
// takes the option group and its help flag's group as it is made (TranslateSubcommandHelp).
void TranslateHelp(CLI::App& cli);
void TranslateSubcommandHelp(CLI::App& command);

} // namespace orvane::publish
