// The hosts redirection on arbitrary hosts files and Server values. The input is the Server value, a
// NUL byte, then the hosts file. Every line comes back (as it was, or commented out), a line is
// commented out exactly when it is a host line that neither starts with the address nor holds "#",
// the block is appended exactly when no host line is active, and a second run leaves the file byte
// for byte alone. Fields are read as the resolver reads them: names are whole fields in any case, the
// address is the first field.
#include "fuzz/fuzz_support.h"
#include "game/hosts.h"
#include "util/address.h"
#include "util/errors.h"
#include "util/ini.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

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

QStringList Fields(const QByteArray& line) {
    return QString::fromLocal8Bit(line).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

bool IsHostLine(const QByteArray& line) {
    for (const QString& field : Fields(line)) {
        if (field.compare(orvane::TestAuthHost(), Qt::CaseInsensitive) == 0 ||
            field.compare(orvane::LiveAuthHost(), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool StartsWithAddress(const QByteArray& line, const QString& address) {
    return Fields(line).value(0) == address;
}

bool IsActive(const QByteArray& line, const QString& address) {
    return IsHostLine(line) && StartsWithAddress(line, address) && !line.contains('#');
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
            const bool stale =
                IsHostLine(lines[i]) && !StartsWithAddress(lines[i], address) && !lines[i].contains('#');
            Check(out[i] == (stale ? "# " + lines[i] : lines[i]));
            active = active || IsActive(out[i], address);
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
