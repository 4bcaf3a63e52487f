#pragma once

#include <string>
#include <variant>
#include <vector>

namespace orvane::publish {

enum class Subcommand { Build, Check, Keygen, Keys, Sign, Push, Prune, Brand };

// The command line as CLI11 read it, before the values are turned into a command's options.
struct Arguments {
    Subcommand command = Subcommand::Check;
    std::string gameDir, outDir, selfFile, server, target;
    std::vector<std::string> startup, exclude;
    bool modifyHosts = false, strict = false, dryRun = false, quiet = false;
    bool followLinks = false, allowPlayerFiles = false;
    bool checksum = false;
    long long maxUpdateBytes = -1; // none
    int level = 6, patchHistory = 3, patchLevel = 19;
    unsigned threads = 0;
    std::string packer = "auto", progress = "auto", sizeField = "archive";
    std::vector<std::string> signKeys, checkKeys;
    std::string origin; // check: the address behind the cache TARGET names
    std::string expires, keyFile;
    bool signingKey = false; // keygen: a key that signs manifests by the key list, not a root
    // keys: the roots that sign the list, and what changes in it
    std::vector<std::string> rootKeys, addKeys, removeKeys, nextRoots;
    std::string destination, endpoint, region = "us-east-1";
    std::string grace; // empty: the default grace period
    int keepOld = -1;  // days, the older spelling of --grace; -1: not given
    unsigned uploads = 4;
    std::string brandDir, previewFile = "brand-preview.png";
    int previewRatio = 1; // brand: the device pixel ratio the windows are drawn at, 1 or 2
};

// The command draws windows: the program needs the toolkit's widgets, not only its core.
bool NeedsWidgets(int argc, char** argv);

// The ratio brand's --ratio names (1 when it names none), read before the command line is parsed: the
// toolkit takes its scale when the application is made. A wrong value is refused by the parse.
int PreviewRatio(int argc, char** argv);

// Reads the command line, or ends the program here with the exit status: the help or the version
// printed (0), a usage error printed (2).
std::variant<Arguments, int> ParseArguments(int argc, char** argv);

} // namespace orvane::publish
