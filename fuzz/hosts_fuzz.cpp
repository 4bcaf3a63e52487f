// The hosts redirection on arbitrary hosts files and Server values. The input is the Server value, a
// NUL byte, then the hosts file. Every line comes back in order: an entry for another numeric address
// that names a login host next to other names (before any "#") is split into the line without the login
// names and "address name..." after it; then a line is commented out exactly when it is a host line that
// neither starts with the address nor holds "#", the block is appended exactly when no host line is
// active, and a second run leaves the file byte for byte alone. Fields are split at ASCII blanks, names
// are whole fields in any case, the address is the first field.
#include "fuzz/fuzz_support.h"
#include "game/hosts.h"
#include "util/address.h"
#include "util/errors.h"
#include "util/ini.h"

#include <QFile>
#include <QStringList>

#include <algorithm>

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

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

QList<QByteArray> Fields(const QByteArray& line) {
    QList<QByteArray> fields;
    QByteArray field;
    for (const char c : line + ' ') {
        if (!Blank(c)) {
            field += c;
        } else if (!field.isEmpty()) {
            fields.append(field);
            field.clear();
        }
    }
    return fields;
}

bool IsLoginName(const QByteArray& field) {
    return field.toLower() == orvane::TestAuthHost().toLatin1().toLower() ||
           field.toLower() == orvane::LiveAuthHost().toLatin1().toLower();
}

bool IsHostLine(const QByteArray& line) {
    const QList<QByteArray> fields = Fields(line);
    return std::any_of(fields.begin(), fields.end(), IsLoginName);
}

// The line as the split leaves it: one line, or the other names' line and the login names' line.
QList<QByteArray> Split(const QByteArray& line, const QString& address) {
    const QByteArray entry = line.left(line.indexOf('#') < 0 ? line.size() : line.indexOf('#'));
    const QList<QByteArray> fields = Fields(entry);
    if (fields.isEmpty() || fields[0] == address.toLatin1() ||
        !orvane::IsNumericAddress(QString::fromLatin1(fields[0])))
        return {line};
    QByteArray logins = fields[0];
    qsizetype others = 0;
    for (qsizetype i = 1; i < fields.size(); ++i) {
        if (IsLoginName(fields[i]))
            logins += ' ' + fields[i];
        else
            ++others;
    }
    if (others == 0 || logins == fields[0])
        return {line};
    // the other line: the same bytes less each login name and the blanks before it
    QByteArray rest;
    qsizetype at = 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const qsizetype begin = entry.indexOf(fields[i], at);
        const qsizetype end = begin + fields[i].size();
        if (i == 0 || !IsLoginName(fields[i]))
            rest += line.mid(at, end - at);
        at = end;
    }
    return {rest + line.mid(at), logins};
}

bool StartsWithAddress(const QByteArray& line, const QString& address) {
    return Fields(line).value(0) == address.toLatin1();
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
        QList<QByteArray> split;
        for (const QByteArray& line : lines)
            split += Split(line, address);
        Check(out.size() == split.size() || out.size() == split.size() + 4);
        bool active = false;
        for (qsizetype i = 0; i < split.size(); ++i) {
            const bool stale =
                IsHostLine(split[i]) && !StartsWithAddress(split[i], address) && !split[i].contains('#');
            Check(out[i] == (stale ? "# " + split[i] : split[i]));
            active = active || IsActive(out[i], address);
        }
        Check((out.size() == split.size()) == active);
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
