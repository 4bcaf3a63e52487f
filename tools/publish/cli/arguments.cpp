/*
 * Turns the command line into an Arguments value, or into an exit code when there is nothing to
 * run. ParseArguments builds one CLI11 subcommand per Define function, and each option is bound to
 * a field of the same Arguments object, which CLI11 fills while parsing. Options that several
 * commands share come from the Add functions, so their wording and limits stay the same. Before
 * the real parse, a mistyped command name is caught by comparing it with the known ones.
 * NeedsWidgets and PreviewRatio read the raw words on their own and need no parse first.
 */
#include "tools/publish/cli/arguments.h"

#include "tools/publish/cli/commands.h"
#include "tools/publish/cli/help.h"

#include <QCoreApplication>
#include <QString>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <optional>
#include <utility>

namespace orvane::publish {

namespace {

// Letters to insert, delete or change to turn one word into the other.
std::size_t EditDistance(const std::string& a, const std::string& b) {
    // One row of the usual edit-distance table is kept. After round i, row[j] is the distance
    // between the first i letters of `a` and the first j letters of `b`; at the start `a`
    // contributes no letters, so reaching j letters takes j insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous round's row[j - 1], which the loop has already overwritten by the
        // time it is needed.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            // The cheapest of deleting a letter of `a`, inserting one of `b`, or changing one into
            // the other, which is free when they are equal. From bild to build this ends at 1, for
            // the one inserted u.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The first word that is no option, when it names no subcommand: the message naming the nearest one.
std::optional<QString> UnknownSubcommand(int argc, char** argv, const std::vector<std::string>& known) {
    // Starts at 1 to pass over the program's name. The first word without a dash settles the
    // answer either way; when there is none, as with --help alone, the parser is left to deal with
    // it.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.starts_with('-'))
            continue;
        if (std::find(known.begin(), known.end(), word) != known.end())
            return std::nullopt;
        // `known` must not be empty, since the result is dereferenced. On a tie the first name in
        // the list wins. For bild the distance to build is 1 and to brand 3, so build is
        // suggested.
        const auto nearest = std::min_element(known.begin(), known.end(), [&](const auto& a, const auto& b) {
            return EditDistance(word, a) < EditDistance(word, b);
        });
        return QCoreApplication::translate(
                   "Usage",
                   "unknown command '%1'; did you mean '%2'? (orvane-publish --help lists the commands)")
            .arg(QString::fromLocal8Bit(word.c_str()), QString::fromLocal8Bit(nearest->c_str()));
    }
    return std::nullopt;
}

// Used by build, check and push. Commands that offer just --quiet define it themselves.
void AddConsoleOptions(CLI::App* command, Arguments& a) {
    command->add_flag("-q,--quiet", a.quiet, Help(QT_TRANSLATE_NOOP("Usage", "Print errors only")));
    // A word outside the set is refused while parsing. capture_default_str copies the field's
    // present value into the help text, so the default has to be in Arguments before this runs.
    command
        ->add_option("--progress", a.progress,
                     Help(QT_TRANSLATE_NOOP(
                         "Usage", "auto: a bar on a terminal, lines otherwise; bar, lines or none as named")))
        ->check(CLI::IsMember({"auto", "bar", "lines", "none"}))
        ->capture_default_str();
}

// Used by build, where signing is optional, and by sign, where it is not. That is why no key is
// marked as required here; ParseArguments demands one for sign.
void AddSigningOptions(CLI::App* command, Arguments& a) {
    // One value per --sign-key: the word after the key file is then left for the positional
    // arguments instead of being taken as a second key.
    command
        ->add_option(
            "--sign-key", a.signKeys,
            Help(QT_TRANSLATE_NOOP(
                "Usage", "Private key file (PKCS#8 PEM) to sign the manifest with, - for standard input; "
                         "repeatable, one signature each")))
        ->allow_extra_args(false);
    command->add_option(
        "--expires", a.expires,
        Help(QT_TRANSLATE_NOOP("Usage",
                               "The manifest expires this long after now (30d, 12h, 90m; 30d by default "
                               "when signed; never for a list that does not expire, with a warning); "
                               "launchers with keys then refuse it until it is signed again")));
}

// How build packs: the archives' level and packer, the patches, the size field.
void AddPackingOptions(CLI::App* build, Arguments& a) {
    // Both ends of a CLI::Range are allowed, so 0 and 9 pass and 10 is a usage error.
    build->add_option("--level", a.level, Help(QT_TRANSLATE_NOOP("Usage", "LZMA2 compression level")))
        ->check(CLI::Range(0, 9))
        ->capture_default_str();
    build->add_flag(
        "--checksum", a.checksum,
        Help(QT_TRANSLATE_NOOP("Usage", "Read every file for its CRC-32, even one whose size and time match "
                                        "the last build's (OUT_DIR/.orvane-scan)")));
    // No default is captured, because the help describes it in words. The same -j means uploads
    // for push and goes to another field there.
    build->add_option("-j,--jobs", a.threads,
                      Help(QT_TRANSLATE_NOOP("Usage", "Packing threads (default: one per core)")));
    build
        ->add_option(
            "--packer", a.packer,
            Help(QT_TRANSLATE_NOOP(
                "Usage", "auto: the 7zz command for all but small files when it is on the PATH, else the "
                         "built-in packer; 7zz or builtin: that one for every file")))
        ->check(CLI::IsMember({"auto", "7zz", "builtin"}))
        ->capture_default_str();
    // The range starts at 0 because 0 has a meaning of its own, no patches, whereas the patch
    // level below starts at 1.
    build
        ->add_option(
            "--patch-history", a.patchHistory,
            Help(QT_TRANSLATE_NOOP(
                "Usage",
                "Earlier versions of a changed file that patches are made from (kept in OUT_DIR/history); "
                "0 makes none")))
        ->check(CLI::Range(0, 100))
        ->capture_default_str();
    build
        ->add_option("--patch-level", a.patchLevel,
                     Help(QT_TRANSLATE_NOOP("Usage", "zstd level of the patches")))
        ->check(CLI::Range(1, 22))
        ->capture_default_str();
    // The two choices give different numbers for the same file, so the value has to suit the
    // launchers that will read the list.
    build
        ->add_option(
            "--size-field", a.sizeField,
            Help(QT_TRANSLATE_NOOP(
                "Usage", "What the size field of [files] and [self] holds: archive, the archive's byte "
                         "count (the format's meaning); file, the file's size, which Orvane launchers 1.0 "
                         "require")))
        ->check(CLI::IsMember({"archive", "file"}))
        ->capture_default_str();
}

// What build lets through that it refuses by default, and the update size it refuses to exceed.
void AddGuardOptions(CLI::App* build, Arguments& a) {
    build->add_flag(
        "--follow-links", a.followLinks,
        Help(QT_TRANSLATE_NOOP("Usage", "Publish a file link inside GAME_DIR as the file it names "
                                        "(links leading outside are always refused)")));
    build->add_flag("--allow-player-files", a.allowPlayerFiles,
                    Help(QT_TRANSLATE_NOOP("Usage", "Publish files the launcher writes on players' machines "
                                                    "(system/Option.ini), replacing their settings")));
    // Zero passes the check, and with no default shown, the help does not suggest that a limit
    // applies unless one is given.
    build
        ->add_option(
            "--max-update-bytes", a.maxUpdateBytes,
            Help(QT_TRANSLATE_NOOP("Usage", "Fail instead of publishing when a player on the previous "
                                            "release would download more than N bytes")))
        ->check(CLI::NonNegativeNumber);
}

// Used by build, prune and push, which all write a.grace. Sharing the field is harmless because
// just one subcommand can be given in a run.
void AddGraceOption(CLI::App* command, Arguments& a) {
    command->add_option(
        "--grace", a.grace,
        Help(QT_TRANSLATE_NOOP("Usage", "How long objects, archives and patches a newer manifest no longer "
                                        "names stay, for players still fetching them (3d by default; 12h, "
                                        "90m)")));
}

// Returns the subcommand so that ParseArguments can pair it with its enum value. The options keep
// references to the fields of `a`, which therefore has to stay in place until parsing is over.
CLI::App* DefineBuild(CLI::App& cli, Arguments& a) {
    CLI::App* build = cli.add_subcommand(
        "build", Help(QT_TRANSLATE_NOOP(
                     "Usage", "Pack every file of GAME_DIR into OUT_DIR and write OUT_DIR/updates.lst")));
    // CLI11 fills positional arguments in the order they are added, so GAME_DIR has to be defined
    // before OUT_DIR.
    build
        ->add_option("GAME_DIR", a.gameDir,
                     Help(QT_TRANSLATE_NOOP("Usage", "The game folder as players should have it")))
        ->required();
    build
        ->add_option("OUT_DIR", a.outDir,
                     Help(QT_TRANSLATE_NOOP(
                         "Usage", "The update folder to serve (created when missing), outside GAME_DIR")))
        ->required();
    build
        ->add_option(
            "--startup", a.startup,
            Help(QT_TRANSLATE_NOOP(
                "Usage",
                "Files checked at every start (flag c), a glob on the path with / separators, e.g. "
                "'system/*.exe'; * stays within a folder name, ** spans folders, case is ignored and a "
                "matching folder takes everything in it; repeatable")))
        ->allow_extra_args(false);
    build
        ->add_option("--exclude", a.exclude,
                     Help(QT_TRANSLATE_NOOP(
                         "Usage", "Files left out, a glob as for --startup (e.g. '**/*.bak'); repeatable")))
        ->allow_extra_args(false);
    build->add_flag(
        "--strict", a.strict,
        Help(QT_TRANSLATE_NOOP("Usage", "A --startup or --exclude glob that matches no file is an error")));
    build->add_flag(
        "-n,--dry-run", a.dryRun,
        Help(QT_TRANSLATE_NOOP("Usage", "Print each file with its list, what changed since the release in "
                                        "OUT_DIR and the totals; write nothing")));
    AddGuardOptions(build, a);
    build->add_option(
        "--self", a.selfFile,
        Help(QT_TRANSLATE_NOOP("Usage", "The launcher executable, published as the self entry")));
    // The option is kept in a variable because --modify-hosts below refers to it.
    CLI::Option* serverOption = build->add_option(
        "--server", a.server,
        Help(QT_TRANSLATE_NOOP("Usage", "Address the game's login names are pointed at ([misc] Server)")));
    // --modify-hosts without --server is a usage error, so the hosts change cannot be asked for
    // without an address to point at.
    build
        ->add_flag("--modify-hosts", a.modifyHosts,
                   Help(QT_TRANSLATE_NOOP("Usage", "Let the full check point the login names at --server")))
        ->needs(serverOption);
    AddPackingOptions(build, a);
    AddConsoleOptions(build, a);
    AddSigningOptions(build, a);
    AddGraceOption(build, a);
    return build;
}

// One command makes both kinds of key. Without --signing the result is a root key, the kind
// launchers are given; with it, a key that first has to be listed through the keys command.
CLI::App* DefineKeygen(CLI::App& cli, Arguments& a) {
    CLI::App* keygen = cli.add_subcommand(
        "keygen", Help(QT_TRANSLATE_NOOP("Usage", "Make a new key; prints its public half")));
    keygen
        ->add_option(
            "KEYFILE", a.keyFile,
            Help(QT_TRANSLATE_NOOP("Usage", "Where the private key goes (never over an existing file)")))
        ->required();
    keygen->add_flag(
        "--signing", a.signingKey,
        Help(QT_TRANSLATE_NOOP("Usage", "A signing key, which signs manifests once a root key lists "
                                        "it in updates.keys; without it, a root key, which "
                                        "launchers are given")));
    return keygen;
}

// The list is changed by additions and removals, both optional, so the command can also be run
// with a root key alone, for instance to sign the list anew with a new serial.
CLI::App* DefineKeys(CLI::App& cli, Arguments& a) {
    CLI::App* keys = cli.add_subcommand(
        "keys",
        Help(QT_TRANSLATE_NOOP("Usage", "Write OUT_DIR/updates.keys, the signing keys in use, signed by "
                                        "root keys, with a new serial")));
    keys->add_option("OUT_DIR", a.outDir, Help(QT_TRANSLATE_NOOP("Usage", "The update folder")))
        ->required()
        ->check(CLI::ExistingDirectory);
    // Required, unlike --sign-key, because the list has to be signed by a root key in each run;
    // the parser enforces at least one.
    keys->add_option(
            "--root-key", a.rootKeys,
            Help(QT_TRANSLATE_NOOP("Usage", "Root private key file (PKCS#8 PEM) to sign the list with, - "
                                            "for standard input; repeatable")))
        ->required()
        ->allow_extra_args(false);
    keys->add_option(
            "--add", a.addKeys,
            Help(QT_TRANSLATE_NOOP("Usage", "A signing key's public half (base64, as keygen prints it) "
                                            "to list, or to list again with a new expiry; repeatable")))
        ->allow_extra_args(false);
    keys->add_option(
            "--remove", a.removeKeys,
            Help(QT_TRANSLATE_NOOP("Usage", "A listed key (its id or base64) to take off the list, such "
                                            "as a stolen one; repeatable")))
        ->allow_extra_args(false);
    keys->add_option(
            "--next-root", a.nextRoots,
            Help(QT_TRANSLATE_NOOP("Usage", "A new root key's public half (base64) that launchers trust "
                                            "from this list on; repeatable")))
        ->allow_extra_args(false);
    // Writes the same field as --expires of the signing options, but with another meaning and
    // default: 365d for the added keys here, 30d for a manifest there. No default is captured, so
    // how an unset value is read depends on the command.
    keys->add_option(
        "--expires", a.expires,
        Help(QT_TRANSLATE_NOOP("Usage", "How long the added keys stay valid (365d by default; 30d, "
                                        "12h, 90m)")));
    keys->add_flag("-q,--quiet", a.quiet, Help(QT_TRANSLATE_NOOP("Usage", "Print errors only")));
    return keys;
}

CLI::App* DefineSign(CLI::App& cli, Arguments& a) {
    CLI::App* sign = cli.add_subcommand(
        "sign", Help(QT_TRANSLATE_NOOP(
                    "Usage", "Sign OUT_DIR/updates.lst again with a new serial, without packing anything")));
    // The folder has to exist at parse time, as there must be a list to sign again. For build the
    // same field may name a folder that is still to be created.
    sign->add_option("OUT_DIR", a.outDir, Help(QT_TRANSLATE_NOOP("Usage", "The update folder")))
        ->required()
        ->check(CLI::ExistingDirectory);
    AddSigningOptions(sign, a);
    return sign;
}

// Does on its own the removal that build and push also take a --grace for, so the option's wording
// is shared with them.
CLI::App* DefinePrune(CLI::App& cli, Arguments& a) {
    CLI::App* prune = cli.add_subcommand(
        "prune", Help(QT_TRANSLATE_NOOP("Usage", "Remove from OUT_DIR what no manifest has named for the "
                                                 "grace period, without building")));
    prune->add_option("OUT_DIR", a.outDir, Help(QT_TRANSLATE_NOOP("Usage", "The update folder")))
        ->required()
        ->check(CLI::ExistingDirectory);
    AddGraceOption(prune, a);
    prune->add_flag("-q,--quiet", a.quiet, Help(QT_TRANSLATE_NOOP("Usage", "Print errors only")));
    return prune;
}

CLI::App* DefineCheck(CLI::App& cli, Arguments& a) {
    CLI::App* check = cli.add_subcommand(
        "check",
        Help(QT_TRANSLATE_NOOP(
            "Usage", "Read a manifest as the launcher does and report every problem it would meet")));
    // No path check is attached, since TARGET may be an address as well as a folder or file.
    check
        ->add_option("TARGET", a.target,
                     Help(QT_TRANSLATE_NOOP(
                         "Usage", "An update folder, a manifest file, or an http(s) address of either")))
        ->required();
    // Repeatable, with one key per --key, so that a TARGET written after it is not taken for
    // another key.
    check
        ->add_option(
            "--key", a.checkKeys,
            Help(QT_TRANSLATE_NOOP(
                "Usage", "A public key (base64) the manifest must be signed by, as a launcher built with "
                         "it; repeatable")))
        ->allow_extra_args(false);
    // Makes sense for a TARGET that is an address: StaleCacheProblems raises an error for a folder
    // on disk, which has no cache in front of it.
    check->add_option(
        "--origin", a.origin,
        Help(QT_TRANSLATE_NOOP("Usage", "The origin's address behind the cache TARGET is: reports "
                                        "a list or a legacy archive the cache serves old")));
    AddConsoleOptions(check, a);
    return check;
}

CLI::App* DefinePush(CLI::App& cli, Arguments& a) {
    CLI::App* push = cli.add_subcommand(
        "push",
        Help(QT_TRANSLATE_NOOP(
            "Usage", "Send OUT_DIR to S3-compatible storage: changed archives first, updates.lst last")));
    push->add_option("OUT_DIR", a.outDir, Help(QT_TRANSLATE_NOOP("Usage", "A built update folder")))
        ->required();
    // The description is a pattern to fill in rather than a sentence, so it is not marked for
    // translation.
    push->add_option("DESTINATION", a.destination, "s3://BUCKET/PREFIX")->required();
    push->add_option("--endpoint", a.endpoint,
                     Help(QT_TRANSLATE_NOOP("Usage", "The storage's address, e.g. https://s3.example.net")))
        ->required();
    push->add_option("--region", a.region, Help(QT_TRANSLATE_NOOP("Usage", "The storage's region")))
        ->capture_default_str();
    // Goes to a field of its own, counted in days, while --grace takes spans such as 12h. The
    // parser accepts both together and does not decide between them.
    push->add_option("--keep-old", a.keepOld,
                     Help(QT_TRANSLATE_NOOP("Usage", "Days, the older spelling of --grace")))
        ->check(CLI::NonNegativeNumber);
    AddGraceOption(push, a);
    // At least one upload is needed for any progress, hence the lower bound of 1; 65 or more is
    // refused as a usage error.
    push->add_option("-j,--jobs", a.uploads, Help(QT_TRANSLATE_NOOP("Usage", "Uploads at the same time")))
        ->check(CLI::Range(1, 64))
        ->capture_default_str();
    AddConsoleOptions(push, a);
    // Keeping the key out of the options matters because a command line can be seen in process
    // lists and shell histories.
    push->footer(Help(QT_TRANSLATE_NOOP("Usage", "The storage's key comes from AWS_ACCESS_KEY_ID and "
                                                 "AWS_SECRET_ACCESS_KEY, never the command line.")));
    return push;
}

CLI::App* DefineBrand(CLI::App& cli, Arguments& a) {
    CLI::App* brand = cli.add_subcommand(
        "brand", Help(QT_TRANSLATE_NOOP("Usage", "Check a branding folder as launchers do at start and draw "
                                                 "a preview of the windows with it")));
    brand
        ->add_option(
            "DIR", a.brandDir,
            Help(QT_TRANSLATE_NOOP("Usage", "The folder players get as branding/ beside the launcher")))
        ->required();
    // The preview has a default name, shown in the help through capture_default_str, so -o may be
    // left out.
    brand
        ->add_option("-o,--output", a.previewFile,
                     Help(QT_TRANSLATE_NOOP("Usage", "Where the preview PNG of the main window and the "
                                                     "options dialog goes")))
        ->capture_default_str();
    // The members are integers, so 1 and 2 pass and 3 is refused. PreviewRatio looks for this
    // option in the raw words, so a change to its name or values has to be made there too.
    brand
        ->add_option(
            "--ratio", a.previewRatio,
            Help(QT_TRANSLATE_NOOP("Usage", "Draw the windows at this device pixel ratio: 1, or 2 "
                                            "for the @2x pictures as high-density screens show them")))
        ->check(CLI::IsMember({1, 2}))
        ->capture_default_str();
    brand->add_flag("-q,--quiet", a.quiet, Help(QT_TRANSLATE_NOOP("Usage", "Print errors only")));
    brand->footer(Help(QT_TRANSLATE_NOOP(
        "Usage", "The folder holds skin.png, dialog_skin.png, the buttons' play_, fullcheck_, exit_, "
                 "close_ and options_ pictures (_normal, _hover, _down) and icon.png, each with its "
                 "@2x form, at the built-in pictures' sizes; any it lacks stay built in. updater.ini's "
                 "[branding] Title and EntryName name the window and the menu entry.")));
    return brand;
}

} // namespace

// The first word without a dash decides: -q brand gives true, while check brand gives false
// because brand is then the target of check. No words at all give false.
bool NeedsWidgets(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!word.starts_with('-'))
            return word == "brand";
    }
    return false;
}

// Knows both spellings, --ratio 2 and --ratio=2, and looks at the following word just when there
// is one. Anything else, an invalid ratio included, gives 1 and is left for ParseArguments to
// refuse.
int PreviewRatio(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if ((word == "--ratio" && i + 1 < argc && std::string(argv[i + 1]) == "2") || word == "--ratio=2")
            return 2;
    }
    return 1;
}

// The variant holds Arguments when a command is to be run, otherwise the exit code to end with;
// help and error messages have been printed by then.
std::variant<Arguments, int> ParseArguments(int argc, char** argv) {
    CLI::App cli{Help(QT_TRANSLATE_NOOP(
        "Usage", "Builds, checks and pushes the update folder that Orvane launchers download from.\n"
                 "Exit codes: 0 ok, 1 problems found or failure, 2 usage."))};
    cli.name("orvane-publish");
    // Exactly one subcommand has to be given, which is what lets the commands share fields and
    // lets the loop after the parse find a single match.
    cli.require_subcommand(1);
    TranslateHelp(cli);

    // Declared before the subcommands because their options refer to its fields.
    Arguments a;
    // The braces are evaluated from left to right, so this is also the order in which the commands
    // are added and the help lists them.
    const std::pair<Subcommand, CLI::App*> subcommands[] = {
        {Subcommand::Build, DefineBuild(cli, a)}, {Subcommand::Keygen, DefineKeygen(cli, a)},
        {Subcommand::Keys, DefineKeys(cli, a)},   {Subcommand::Sign, DefineSign(cli, a)},
        {Subcommand::Check, DefineCheck(cli, a)}, {Subcommand::Push, DefinePush(cli, a)},
        {Subcommand::Prune, DefinePrune(cli, a)}, {Subcommand::Brand, DefineBrand(cli, a)},
    };
    for (const auto& subcommand : subcommands)
        TranslateSubcommandHelp(*subcommand.second);

    // Runs before the parse, so a typing error gets the message with the nearest name rather than
    // the parser's own. The names repeat those given to add_subcommand: a new command has to be
    // added here too, or it would be refused as unknown.
    if (const std::optional<QString> unknown = UnknownSubcommand(
            argc, argv, {"brand", "build", "check", "keygen", "keys", "prune", "push", "sign"})) {
        PrintError(*unknown);
        return ExitUsage;
    }
    try {
        cli.parse(argc, argv);
        for (const auto& [command, app] : subcommands) {
            // A CLI::App converts to true once it has been parsed, which marks the command the
            // user gave.
            if (*app)
                a.command = command;
        }
        // Checked by hand because the shared option cannot be marked as required. Thrown inside
        // the try block, it takes the same way out as the parser's errors and ends in ExitUsage.
        if (a.command == Subcommand::Sign && a.signKeys.empty())
            throw CLI::ValidationError(
                "--sign-key", Help(QT_TRANSLATE_NOOP("Usage", "sign needs at least one --sign-key")));
    } catch (const CLI::CallForHelp& e) {
        // CLI11 reports a request for help as an exception derived from ParseError, so these
        // handlers have to stand before that one. Here exit prints the help and returns 0, not a
        // usage error.
        return cli.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return cli.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        // exit is called to print the message. Its return value is dropped because CLI11 has a
        // different code for each kind of error, while this tool promises a single one for wrong
        // usage.
        cli.exit(e);
        return ExitUsage;
    }
    return a;
}

} // namespace orvane::publish
