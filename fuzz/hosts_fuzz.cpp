// The hosts redirection on arbitrary hosts files and Server values. The input is the Server value, a
// NUL byte, then the hosts file. Every line comes back (as it was, or commented out), the block is
// appended exactly when no host line is active, and a second run leaves the file byte for byte alone.
#include "fuzz/fuzz_support.h"
#include "game/hosts.h"
#include "util/address.h"
#include "util/errors.h"
#include "util/ini.h"

#include <QFile>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    Check(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

bool IsActive(const QByteArray& line, const QByteArray& address) {
    const bool hostLine = line.contains(orvane::TestAuthHost().toLocal8Bit()) ||
                          line.contains(orvane::LiveAuthHost().toLocal8Bit());
    return hostLine && line.startsWith(address) && !line.contains('#');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray server = split < 0 ? QByteArray("127.0.0.1") : input.left(split);
    const QByteArray hosts = split < 0 ? input : input.mid(split + 1);

    // the pure rewrite: nothing lost, nothing reordered
    const QString address = QString::fromLatin1(server);
    if (orvane::IsNumericAddress(address)) {
        const QList<QByteArray> lines = hosts.split('\n');
        const QList<QByteArray> out = orvane::RedirectHostLines(lines, address);
        Check(out.size() == lines.size() || out.size() == lines.size() + 4);
        bool active = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            Check(out[i] == lines[i] || out[i] == "# " + lines[i]);
            active = active || IsActive(out[i], server);
        }
        Check((out.size() == lines.size()) == active);
        Check(orvane::RedirectHostLines(out, address) == out);
    }

    // the whole file step, twice
    const QString dir = orvane::fuzz::ScratchDir();
    const QString hostsPath = dir + QStringLiteral("hosts");
    orvane::fuzz::WriteBytes(hostsPath, reinterpret_cast<const std::uint8_t*>(hosts.constData()),
                             std::size_t(hosts.size()));
    orvane::ModifyHosts(QString::fromLatin1(server), hostsPath);
    const QByteArray once = ReadBytes(hostsPath);
    orvane::ModifyHosts(QString::fromLatin1(server), hostsPath);
    Check(ReadBytes(hostsPath) == once);
    return 0;
}
