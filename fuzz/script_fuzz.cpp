// The restart-script parser: any bytes either parse into commands that keep the runner inside what a
// restart script may do, or are refused as a whole; nothing else may happen.
#include "restart/script_parser.h"

#include "util/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using orvane::script::Command;
using orvane::script::Parser;
using orvane::script::UnsupportedLine;

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray script(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        for (const Command& command : Parser::Parse(script)) {
            switch (command.kind) {
            case Command::Kind::Nothing:
            case Command::Kind::Pause:
                break;
            case Command::Kind::Kill:
            case Command::Kind::Start:
                Check(orvane::IsPlainFileName(command.first));
                break;
            case Command::Kind::Rename:
                Check(orvane::IsPlainFileName(command.first) && orvane::IsPlainFileName(command.second));
                break;
            case Command::Kind::Delete:
                Check(!command.first.isEmpty());
                for (const QChar c : command.first)
                    Check(c != u'"' && c != u'*' && c != u'?' && c.unicode() >= 0x20);
                break;
            }
        }
    } catch (const UnsupportedLine& refused) {
        Check(refused.line() >= 1);
    }
    return 0;
}
