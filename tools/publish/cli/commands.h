#pragma once

#include "update/crypto/ed25519.h"

#include "tools/publish/build/build_options.h"
#include "tools/publish/cli/progress.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <vector>

namespace orvane::publish {

constexpr int ExitOk = 0, ExitProblems = 1, ExitUsage = 2;

// How much a command tells on the console.
struct ConsoleOptions {
    bool quiet = false; // errors only
    ProgressStyle progress = ProgressStyle::Lines;
};

// The subcommands: each prints its report and returns the exit status. Errors are raised.
int RunBuild(const BuildOptions& options, const ConsoleOptions& console);
int RunDryRun(const BuildOptions& options, const ConsoleOptions& console);
struct PushOptions;
int RunPush(const PushOptions& options, const ConsoleOptions& console);
int RunPrune(const QString& outDir, qint64 graceSeconds, const ConsoleOptions& console);
// `origin`, when given, is the address behind the cache `target` names: what the cache serves old is a
// problem too.
int RunCheck(const QString& target, const ConsoleOptions& console, const std::atomic<bool>* stop,
             const std::vector<PublicKey>& keys = {}, const QString& origin = {});

// One line on `out`, in the locale's encoding.
void Print(std::FILE* out, const QString& text);

// "warning: <text>" on the error output for each one, unless quiet.
void PrintWarnings(const QStringList& warnings, const ConsoleOptions& console);

// "orvane-publish: <text>" on the error output.
void PrintError(const QString& text);

} // namespace orvane::publish
