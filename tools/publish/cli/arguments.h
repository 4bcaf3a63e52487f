#pragma once

#include <string>
#include <variant>
#include <vector>

namespace orvane::publish {

enum class Subcommand { Build, Check, Keygen, Sign, Push, Prune };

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
    std::string destination, endpoint, region = "us-east-1";
    std::string grace; // empty: the default grace period
    int keepOld = -1;  // days, the older spelling of --grace; -1: not given
    unsigned uploads = 4;
};

// Reads the command line, or ends the program here with the exit status: the help or the version
// printed (0), a usage error printed (2).
std::variant<Arguments, int> ParseArguments(int argc, char** argv);

} // namespace orvane::publish
