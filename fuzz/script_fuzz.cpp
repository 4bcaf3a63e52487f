// The restart-script parser: any bytes either parse into commands that keep the runner inside what a
// restart script may do, or are refused as a whole; nothing else may happen.
#include "restart/script_parser.h"

#include "util/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

using orvane::script::Command;
using orvane::script::Parser;
using orvane::script::RefusedLine;

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray script(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        std::optional<QString> ended;
        int starts = 0;
        for (const Command& command : Parser::Parse(script, QStringLiteral("/opt/g"))) {
            switch (command.kind) {
            case Command::Kind::Nothing:
            case Command::Kind::Pause:
                break;
            case Command::Kind::Kill:
                Check(!ended && orvane::IsPlainFileName(command.first));
                ended = command.first;
                break;
            case Command::Kind::Delete:
                Check(orvane::IsPlainFileName(command.first));
                break;
            case Command::Kind::Start:
                // only the program the script ended, once, and never a script
                Check(++starts == 1 && ended == command.first);
                Check(!command.first.endsWith(u".bat", Qt::CaseInsensitive) &&
                      !command.first.endsWith(u".cmd", Qt::CaseInsensitive));
                break;
            case Command::Kind::Rename:
                Check(orvane::IsPlainFileName(command.first) && orvane::IsPlainFileName(command.second));
                break;
            }
        }
    } catch (const RefusedLine& refused) {
        Check(refused.line() >= 1);
    }
    return 0;
}
