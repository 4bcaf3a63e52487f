#include "tools/publish/pack/sevenzip_command.h"

#include "tools/publish/pack/packing_files.h"

#include "tools/publish/pack/dictionary.h"
#include "tools/publish/pack/sevenzip.h"

#include "update/archive/archive_reader.h"
#include "util/errors.h"
#include "util/temp_file.h"
#include "util/unique_fd.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane::publish {

namespace {

// what may wait in QProcess's buffer while 7zz is busy
constexpr qint64 MaxQueued = 4 << 20;
constexpr int PollMs = 500;

// A running 7zz, killed and reaped on every path out. It also dies with this program, so neither a
// crash nor a kill leaves it behind.
class SevenZipProcess final {
public:
    // `label` leads every error message.
    SevenZipProcess(const QString& program, const QStringList& arguments, QString label)
        : label_(std::move(label)) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // item names pass through 7zz's locale both ways
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process_.setProcessEnvironment(environment);
        const pid_t parent = ::getpid();
        process_.setChildProcessModifier([parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
        });
        process_.start(program, arguments);
        if (!process_.waitForStarted(-1))
            throw Error(QCoreApplication::translate("SevenZipCommand", "%1: cannot start %2: %3")
                            .arg(label_, program, process_.errorString()));
    }
    ~SevenZipProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(-1);
        }
    }
    Q_DISABLE_COPY_MOVE(SevenZipProcess)

    // Hands `data` to 7zz, waiting while too much is queued.
    void write(const char* data, qint64 size, const std::function<void(std::int64_t)>& onBytes) {
        if (process_.write(data, size) != size)
            fail();
        while (process_.bytesToWrite() > MaxQueued) {
            if (process_.waitForBytesWritten(PollMs))
                continue;
            if (process_.state() == QProcess::NotRunning)
                fail();
            if (onBytes)
                onBytes(0);
        }
    }

    // Closes 7zz's input, waits for its end and returns its standard output; raises Error unless it
    // exited with 0.
    QByteArray finish(const std::function<void(std::int64_t)>& onBytes) {
        process_.closeWriteChannel();
        while (!process_.waitForFinished(PollMs)) {
            if (process_.state() == QProcess::NotRunning)
                break;
            if (onBytes)
                onBytes(0);
        }
        if (process_.exitStatus() != QProcess::NormalExit || process_.exitCode() != 0)
            fail();
        return process_.readAllStandardOutput();
    }

private:
    [[noreturn]] void fail() {
        process_.waitForFinished(PollMs);
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(-1);
            throw Error(QCoreApplication::translate("SevenZipCommand", "%1: 7zz stopped reading its input")
                            .arg(label_));
        }
        const QString output = QString::fromUtf8(process_.readAllStandardError()).simplified();
        if (process_.exitStatus() != QProcess::NormalExit)
            throw Error(QCoreApplication::translate("SevenZipCommand", "%1: 7zz was killed").arg(label_));
        throw Error(QCoreApplication::translate("SevenZipCommand", "%1: 7zz failed with exit code %2%3")
                        .arg(label_)
                        .arg(process_.exitCode())
                        .arg(output.isEmpty() ? QString() : QStringLiteral(": ") + output));
    }

    QString label_;
    QProcess process_;
};

struct ListedItem {
    QString path;
    qint64 size = -1;
    QString crc;        // 8 hex digits; empty for an empty file
    QString attributes; // "A -rw-r--r--"; empty when none are stored
};

// The items of `7zz l -slt`: blocks of "Name = value" lines after the "----------" line.
std::vector<ListedItem> ParseListing(const QByteArray& listing) {
    std::vector<ListedItem> items;
    bool inItems = false;
    for (const QByteArray& raw : listing.split('\n')) {
        const QString line = QString::fromUtf8(raw).remove(u'\r');
        if (line == QStringLiteral("----------")) {
            inItems = true;
            continue;
        }
        const qsizetype eq = line.indexOf(QStringLiteral(" = "));
        if (!inItems || eq < 0)
            continue;
        const QString key = line.left(eq);
        const QString value = line.mid(eq + 3);
        if (key == QStringLiteral("Path"))
            items.push_back({value, -1, {}, {}});
        else if (items.empty())
            continue;
        else if (key == QStringLiteral("Size"))
            items.back().size = value.toLongLong();
        else if (key == QStringLiteral("CRC"))
            items.back().crc = value;
        else if (key == QStringLiteral("Attributes"))
            items.back().attributes = value;
    }
    return items;
}

// Why the listed archive is not the one that was fed; empty when it is.
QString ListingProblem(const std::vector<ListedItem>& items, const QString& itemName, qint64 size,
                       std::uint32_t crc) {
    if (items.size() != 1)
        return QCoreApplication::translate("SevenZipCommand", "it holds %1 items").arg(items.size());
    const ListedItem& item = items.front();
    if (item.path != itemName)
        return QCoreApplication::translate("SevenZipCommand", "its item is named '%1'").arg(item.path);
    // "A -rw-r--r--": Windows letters, then the Unix mode when one is stored
    const qsizetype blank = item.attributes.indexOf(u' ');
    if (item.attributes.left(blank).contains(u'D') ||
        (blank >= 0 && !item.attributes.mid(blank + 1).startsWith(u'-')))
        return QCoreApplication::translate("SevenZipCommand", "its item is not a regular file (%1)")
            .arg(item.attributes);
    if (item.size != size)
        return QCoreApplication::translate("SevenZipCommand", "its item has %1 bytes instead of %2")
            .arg(item.size)
            .arg(size);
    const QString expected =
        size == 0 ? QString() : QStringLiteral("%1").arg(crc, 8, 16, QChar(u'0')).toUpper();
    if (item.crc.compare(expected, Qt::CaseInsensitive) != 0 && !(size == 0 && item.crc == u"00000000"))
        return QCoreApplication::translate("SevenZipCommand", "its item's CRC-32 is '%1' instead of %2")
            .arg(item.crc, expected);
    return {};
}

// The filter switch for 7zz. Left to itself, 7zz picks a filter by the file's content, ARM64 and
// RISC-V among them, which launchers refuse. BCJ (x86 code, read after LZMA2) for the game's programs
// and libraries, which it shrinks; no filter for anything else.
QString FilterSwitch(QStringView itemName) {
    // the launcher's own update is stored as "<name>.New"
    if (itemName.endsWith(u".New"))
        itemName.chop(4);
    const bool x86Code =
        itemName.endsWith(u".exe", Qt::CaseInsensitive) || itemName.endsWith(u".dll", Qt::CaseInsensitive);
    return x86Code ? QStringLiteral("-mf=BCJ") : QStringLiteral("-mf=off");
}

} // namespace

QString MethodSwitch(int level, qint64 size) {
    if (level <= 0)
        return QStringLiteral("-m0=lzma2");
    // Launchers decode the blocks while the archive arrives, each on a core of its own: what is left once
    // the last byte is in is the last block's decoding, a fraction of a second for 8 MiB. The dictionary
    // resets cost 0.1 to 5 % of the packed size for game data, and a large text file up to 14 %
    // (bench/NOTES.md), which the faster unpacking pays back even on a slow line.
    constexpr qint64 MiB = qint64(1) << 20;
    const qint64 block = size < 32 * MiB ? 4 * MiB : 8 * MiB;
    return size >= 2 * block ? QStringLiteral("-m0=lzma2:c=%1b").arg(block) : QStringLiteral("-m0=lzma2");
}

QString DictionarySwitch(int level, qint64 size) {
    if (level <= 0)
        return {}; // stored, no dictionary
    if (size >= LevelDictionary(level))
        return {};
    return QStringLiteral("-md=%1b").arg(PackingDictionary(level, size));
}

QString FindSevenZipCommand() {
    return QStandardPaths::findExecutable(QStringLiteral("7zz"));
}

std::uint32_t PackWithCommand(const SevenZipCommand& command, const QString& source, const QString& itemName,
                              const QString& destination, int level,
                              const std::function<void(std::int64_t)>& onBytes) {
    struct stat sourceInfo {};
    const UniqueFd in = OpenPackingSource(source, sourceInfo);

    const QString tempName = destination + QStringLiteral(".part");
    const QByteArray tempPath = QFile::encodeName(tempName);
    // 7zz would add to a leftover archive instead of starting a new one
    if (::unlink(tempPath.constData()) != 0 && errno != ENOENT)
        throw IoError::fromErrno(tempName, errno);
    TempFileGuard guard(tempPath);

    ReadOutcome read;
    {
        // -mtr-: no attributes, or the item would be the pipe 7zz reads from instead of a file
        const qint64 size = qint64(sourceInfo.st_size);
        QStringList arguments{QStringLiteral("a"),
                              QStringLiteral("-t7z"),
                              MethodSwitch(level, size),
                              FilterSwitch(itemName),
                              QStringLiteral("-mx=%1").arg(level),
                              QStringLiteral("-mmt=%1").arg(command.threads),
                              QStringLiteral("-mtr-"),
                              QStringLiteral("-bd"),
                              QStringLiteral("-bso0"),
                              QStringLiteral("-bsp0")};
        // fed through a pipe, 7zz does not know the size and sets up the level's whole dictionary
        if (size >= 0)
            if (const QString dictionary = DictionarySwitch(level, size); !dictionary.isEmpty())
                arguments.append(dictionary);
        arguments << QStringLiteral("-si") + itemName << QStringLiteral("--") << tempName;
        SevenZipProcess pack(command.program, arguments, destination);
        read = ReadInChunks(in.get(), source, [&](const char* data, std::size_t size) {
            pack.write(data, qint64(size), onBytes);
            if (onBytes)
                onBytes(std::int64_t(size));
        });
        pack.finish(onBytes);

        SevenZipProcess list(command.program,
                             {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-t7z"),
                              QStringLiteral("--"), tempName},
                             destination);
        const QString problem =
            ListingProblem(ParseListing(list.finish(onBytes)), itemName, read.size, read.crc);
        if (!problem.isEmpty())
            throw Error(QCoreApplication::translate("SevenZipCommand",
                                                    "%1: 7zz's archive does not hold %2 as fed: %3")
                            .arg(destination, source, problem));
    }
    // the launcher's own rule, whatever 7zz was asked for
    if (const QString problem = UnreadablePackingProblem(tempName); !problem.isEmpty())
        throw Error(
            QCoreApplication::translate("SevenZipCommand", "%1: 7zz's archive %2").arg(destination, problem));

    const UniqueFd out(::open(tempPath.constData(), O_RDONLY | O_CLOEXEC));
    if (out.get() < 0 || ::fsync(out.get()) != 0)
        throw IoError::fromErrno(tempName, errno);
    guard.renameTo(destination);
    return read.crc;
}

} // namespace orvane::publish
