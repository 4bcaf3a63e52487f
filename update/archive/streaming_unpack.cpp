#include "update/archive/streaming_unpack.h"

#include "update/archive/lzma_raw.h"
#include "update/crypto/crc.h"
#include "update/crypto/sha256.h"
#include "util/errors.h"
#include "util/parallel_tasks.h"
#include "util/temp_file.h"
#include "util/thread_name.h"
#include "util/unique_fd.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

constexpr qint64 StartHeaderBytes = 32;
// Dictionary resets closer together than this stay in one block: a decoder of its own would cost more
// than it saves, and a stream of tiny blocks must not start a decoder every few bytes.
constexpr qint64 MinimumBlock = qint64(4) << 20;
// Decoded bytes are written, and read back for the hashes, in pieces of this size.
constexpr std::size_t OutputChunk = 1 << 20;
// A decoder that caught up with the line waits for this much before it goes on, and writes out what it
// decoded once it holds this much: a wake-up and a write for every kilobyte that arrives would cost more
// than the decoding.
constexpr qsizetype InputBatch = 128 << 10;
constexpr std::size_t OutputBatch = 512 << 10;
// What the decoders' dictionaries may take together, as when a whole archive is decoded on several cores.
constexpr quint64 DictionaryBudget = quint64(512) << 20;
constexpr unsigned MaxThreads = 16;
// How long a wait goes before it looks at the stop request again.
constexpr std::chrono::milliseconds StopLook{50};

// The LZMA2 property byte that names the largest dictionary; the decoder shrinks it to what it is told.
constexpr quint8 LargestDictionaryProperty = 40;

// Raised inside a decoder or the hasher once the streaming was abandoned: the reason is already kept.
struct Abandoned {};

struct Block {
    qint64 unpackedOffset = 0;
    qint64 unpackedSize = 0; // as its chunk headers so far promise
    QByteArray incoming;     // arrived, not yet taken by its decoder
    bool complete = false;   // every byte of it arrived, an end mark after them
    bool taken = false;      // a decoder has it
    bool done = false;       // decoded and written whole
    qint64 written = 0;      // decoded bytes in the staged file
};

quint16 BigEndian16(const char* bytes) {
    return quint16(quint8(bytes[0]) << 8 | quint8(bytes[1]));
}

quint64 LittleEndian64(const char* bytes) {
    quint64 value = 0;
    for (int i = 7; i >= 0; --i)
        value = value << 8 | quint8(bytes[i]);
    return value;
}

std::uint32_t LittleEndian32(const char* bytes) {
    return std::uint32_t(quint8(bytes[0])) | std::uint32_t(quint8(bytes[1])) << 8 |
           std::uint32_t(quint8(bytes[2])) << 16 | std::uint32_t(quint8(bytes[3])) << 24;
}

std::uint32_t Crc32(const char* data, std::size_t length) {
    return ~UpdateCRC32(0xFFFFFFFFu, data, length);
}

} // namespace

struct StreamingUnpack::State {
    State(StreamingLimits given, const std::atomic<bool>& stopFlag, std::shared_ptr<StreamingTurn> sharedTurn)
        : limits(given), stop(stopFlag), turn(std::move(sharedTurn)),
          dictionary(std::min<quint64>(limits.dictionary, quint64(std::max<qint64>(limits.maxBytes, 4096)))),
          threads(limits.threads > 0 ? limits.threads
                                     : unsigned(std::max<quint64>(
                                           std::min<quint64>({UsableCores(), MaxThreads,
                                                              DictionaryBudget / (dictionary + OutputChunk)}),
                                           1))) {}

    const StreamingLimits limits;
    const std::atomic<bool>& stop;
    const std::shared_ptr<StreamingTurn> turn;
    bool holdsTurn = false; // set by begin(), read once its threads are joined
    const quint64 dictionary;
    const unsigned threads;

    // the feeder's alone
    qint64 received = 0;    // of the archive
    QByteArray startHeader; // its first 32 bytes, as they come
    qint64 packEnd = -1;    // where the headers begin: the stream must end before
    QByteArray chunkHeader; // of the chunk being read, as far as it came
    qint64 payloadLeft = 0; // of the chunk being read
    qint64 unpackedPromised = 0;
    bool streamEnded = false; // its end mark came
    qint64 streamEnd = 0;     // the offset just after that mark

    // set by begin() before any thread starts, closed once they have all ended
    UniqueFd fd{-1};
    std::optional<TempFileGuard> stagedGuard;
    QString staged;

    std::mutex mutex;
    std::condition_variable dataArrived; // for the decoders: a block's bytes, a new block, the end
    std::condition_variable progressed;  // for the hasher, the feeder and finish(): bytes decoded or hashed
    std::vector<std::unique_ptr<Block>> blocks;
    qint64 pending = 0; // in the blocks' incoming and not yet taken
    bool fed = false;
    bool ended = false; // no block comes any more
    bool abandoned = false;
    QString reason;
    bool spent = false;  // finish() ran or runs
    unsigned idle = 0;   // decoders waiting for a block
    unsigned hungry = 0; // decoders waiting for their block's next bytes
    bool hashDone = false;
    std::uint32_t crc = 0;
    QByteArray sha256Hex;
    std::vector<std::jthread> decoders;
    std::jthread hasher;

    // With the lock held.
    void abandonLocked(const QString& why) {
        if (abandoned)
            return;
        abandoned = true;
        reason = why;
        dataArrived.notify_all();
        progressed.notify_all();
    }
    void abandon(const QString& why) {
        const std::lock_guard lock(mutex);
        abandonLocked(why);
    }
    // With the lock held: raises Abandoned when there is no more reason to go on.
    void lookLocked() {
        if (!abandoned && stop.load())
            abandonLocked(QStringLiteral("stopped"));
        if (abandoned)
            throw Abandoned{};
    }

    // With the lock held: how far the staged file is written without a gap from its start.
    qint64 frontLocked() const {
        qint64 front = 0;
        for (const auto& block : blocks) {
            if (!block->done)
                return block->unpackedOffset + block->written;
            front = block->unpackedOffset + block->unpackedSize;
        }
        return front;
    }
    bool allDoneLocked() const {
        return ended && std::all_of(blocks.begin(), blocks.end(), [](const auto& b) { return b->done; });
    }

    // -- the feeder

    // Appends stream bytes to the newest block, `unpacked` more bytes promised by them; waits while
    // too much is waiting for the decoders.
    void append(const char* data, qint64 length, qint64 unpacked = 0) {
        std::unique_lock lock(mutex);
        while (pending >= limits.pendingBytes) {
            lookLocked();
            dataArrived.notify_all(); // a decoder waiting for more takes what there is
            progressed.wait_for(lock, StopLook);
        }
        lookLocked();
        Block& block = *blocks.back();
        block.incoming.append(data, qsizetype(length));
        block.unpackedSize += unpacked;
        pending += length;
        fed = true;
        if (hungry > 0 && (block.incoming.size() >= InputBatch || pending >= limits.pendingBytes))
            dataArrived.notify_all();
    }

    void closeNewestLocked() {
        if (blocks.empty())
            return;
        Block& last = *blocks.back();
        last.incoming.append('\0'); // the end mark its decoder needs; the stream's last block has its own
        pending += 1;
        last.complete = true;
    }

    void startBlock() {
        const std::lock_guard lock(mutex);
        lookLocked();
        closeNewestLocked();
        auto block = std::make_unique<Block>();
        block->unpackedOffset = unpackedPromised;
        blocks.push_back(std::move(block));
        const auto untaken =
            std::size_t(std::count_if(blocks.begin(), blocks.end(), [](const auto& b) { return !b->taken; }));
        if (untaken > idle && decoders.size() < threads) {
            try {
                decoders.emplace_back([this] { decodeBlocks(); });
            } catch (const std::system_error&) {
                if (decoders.empty())
                    abandonLocked(QStringLiteral("no thread could be started to unpack it"));
            }
        }
        dataArrived.notify_all();
    }

    void endStream() {
        const std::lock_guard lock(mutex);
        lookLocked();
        Block& last = *blocks.back();
        last.incoming.append('\0');
        pending += 1;
        last.complete = true;
        ended = true;
        dataArrived.notify_all();
        progressed.notify_all();
    }

    void readStartHeader() {
        static constexpr char Signature[] = {'7', 'z', char(0xBC), char(0xAF), 0x27, 0x1C};
        const char* bytes = startHeader.constData();
        if (!startHeader.startsWith(QByteArrayView(Signature, sizeof Signature)) || bytes[6] != 0)
            throw Error(QStringLiteral("it does not start as a 7z archive"));
        if (Crc32(bytes + 12, 20) != LittleEndian32(bytes + 8))
            throw Error(QStringLiteral("its start header is damaged"));
        const quint64 nextHeaderOffset = LittleEndian64(bytes + 12);
        // a stream too long to fit the bound, deflated or not, could never be one we take
        if (nextHeaderOffset == 0 || nextHeaderOffset > quint64(limits.maxBytes) * 2 + (quint64(1) << 20))
            throw Error(QStringLiteral("its start header names no packed stream we can take"));
        packEnd = StartHeaderBytes + qint64(nextHeaderOffset);
    }

    // The stream's bytes at `at` onwards: chunk headers read, bytes handed to the blocks.
    void consumeStream(const char* data, qint64 length, qint64 at) {
        while (length > 0 && !streamEnded) {
            if (at >= packEnd)
                throw Error(QStringLiteral("its LZMA2 stream runs into the headers"));
            const qint64 room = std::min(length, packEnd - at);
            if (payloadLeft > 0) {
                const qint64 take = std::min(payloadLeft, room);
                append(data, take);
                payloadLeft -= take;
                data += take;
                length -= take;
                at += take;
                continue;
            }
            chunkHeader.append(*data);
            ++data;
            --length;
            ++at;
            readChunkHeader(at);
        }
    }

    // One more byte of a chunk header came (the stream is at `at`).
    void readChunkHeader(qint64 at) {
        const quint8 control = quint8(chunkHeader[0]);
        if (control == 0x00) {
            if (blocks.empty())
                throw Error(QStringLiteral("its LZMA2 stream is empty"));
            chunkHeader.clear();
            streamEnded = true;
            streamEnd = at;
            endStream();
            return;
        }
        qsizetype needed = 0;
        if (control == 0x01 || control == 0x02)
            needed = 3;
        else if (control >= 0x80)
            needed = ((control >> 5) & 3) >= 2 ? 6 : 5;
        else
            throw Error(QStringLiteral("its content is not an LZMA2 stream"));
        if (chunkHeader.size() < needed)
            return;
        const char* bytes = chunkHeader.constData();
        qint64 unpacked = 0, packed = 0;
        bool resetsDictionary = false;
        if (control < 0x80) {
            unpacked = packed = qint64(BigEndian16(bytes + 1)) + 1;
            resetsDictionary = control == 0x01;
        } else {
            unpacked = (qint64(control & 0x1F) << 16 | BigEndian16(bytes + 1)) + 1;
            packed = qint64(BigEndian16(bytes + 3)) + 1;
            resetsDictionary = ((control >> 5) & 3) == 3;
        }
        if (unpacked > limits.maxBytes - unpackedPromised)
            throw Error(
                QStringLiteral("its LZMA2 stream unpacks to more than %1 bytes").arg(limits.maxBytes));
        bool newBlock = blocks.empty();
        if (!newBlock && resetsDictionary) {
            const std::lock_guard lock(mutex);
            newBlock = blocks.back()->unpackedSize >= MinimumBlock;
        }
        if (newBlock) {
            if (!resetsDictionary)
                throw Error(QStringLiteral("its LZMA2 stream does not start with a dictionary reset"));
            startBlock();
        }
        append(bytes, needed, unpacked);
        unpackedPromised += unpacked;
        payloadLeft = packed;
        chunkHeader.clear();
    }

    // -- a decoder

    void decodeBlocks() {
        NameThisThread("orvane-unpack");
        try {
            const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(OutputChunk);
            for (;;) {
                Block* block = nullptr;
                {
                    std::unique_lock lock(mutex);
                    ++idle;
                    for (;;) {
                        if (abandoned || stop.load())
                            break;
                        const auto untaken = std::find_if(blocks.begin(), blocks.end(),
                                                          [](const auto& b) { return !b->taken; });
                        if (untaken != blocks.end()) {
                            block = untaken->get();
                            break;
                        }
                        if (ended)
                            break;
                        dataArrived.wait_for(lock, StopLook);
                    }
                    --idle;
                    if (block == nullptr) {
                        if (!ended || abandoned)
                            lookLocked();
                        return;
                    }
                    block->taken = true;
                }
                decode(*block, buffer.get());
            }
        } catch (const Abandoned&) {
        } catch (const std::bad_alloc&) {
            abandon(QStringLiteral("not enough memory to unpack it"));
        } catch (const Error& error) {
            abandon(error.message());
        }
    }

    void writeOut(Block& block, const uint8_t* buffer, std::size_t& used, qint64& written) {
        if (used == 0)
            return;
        WriteAllAt(fd.get(), buffer, used, block.unpackedOffset + written,
                   QStringLiteral("Cannot write file \"%1\"").arg(staged));
        written += qint64(used);
        used = 0;
        const std::lock_guard lock(mutex);
        block.written = written;
        progressed.notify_all();
    }

    void decode(Block& block, uint8_t* buffer) {
        const quint8 property = LargestDictionaryProperty;
        const LzmaStream decoder =
            OpenRawLzmaDecoder(LZMA_FILTER_LZMA2, QByteArrayView(&property, 1), dictionary);
        if (!decoder)
            throw Error(QStringLiteral("not enough memory to unpack it"));
        lzma_stream& stream = *decoder;
        QByteArray input;
        std::size_t used = 0;
        qint64 written = 0;
        for (;;) {
            if (stream.avail_in == 0) {
                // what is decoded is written before a wait, so the hasher follows the line
                if (used >= OutputBatch)
                    writeOut(block, buffer, used, written);
                std::unique_lock lock(mutex);
                // less when the feeder waits for the decoders: what is here is all that comes
                while (!block.complete && (block.incoming.isEmpty() || (block.incoming.size() < InputBatch &&
                                                                        pending < limits.pendingBytes))) {
                    lookLocked();
                    ++hungry;
                    dataArrived.wait_for(lock, StopLook);
                    --hungry;
                }
                if (block.incoming.isEmpty()) // the end mark was given and did not end it
                    throw Error(QStringLiteral("its LZMA2 data is damaged"));
                lookLocked();
                input.clear();
                std::swap(input, block.incoming);
                pending -= input.size();
                progressed.notify_all();
                stream.next_in = reinterpret_cast<const uint8_t*>(input.constData());
                stream.avail_in = std::size_t(input.size());
            }
            stream.next_out = buffer + used;
            stream.avail_out = OutputChunk - used;
            const lzma_ret status = lzma_code(&stream, LZMA_RUN);
            used = OutputChunk - stream.avail_out;
            if (used == OutputChunk || status == LZMA_STREAM_END) {
                {
                    const std::lock_guard lock(mutex);
                    lookLocked();
                }
                writeOut(block, buffer, used, written);
            }
            if (status == LZMA_STREAM_END)
                break;
            if (status == LZMA_MEM_ERROR)
                throw std::bad_alloc();
            if (status != LZMA_OK)
                throw Error(QStringLiteral("its LZMA2 data is damaged"));
        }
        const std::lock_guard lock(mutex);
        // the end mark must be the block's last byte, after exactly the bytes its chunks promise
        if (!block.complete || !block.incoming.isEmpty() || stream.avail_in != 0 ||
            written != block.unpackedSize)
            throw Error(QStringLiteral("its LZMA2 data is damaged"));
        block.done = true;
        progressed.notify_all();
    }

    // -- the hasher

    void hashFront() {
        NameThisThread("orvane-unpack-sha");
        try {
            const auto buffer = std::make_unique_for_overwrite<char[]>(OutputChunk);
            Sha256 sha;
            std::uint32_t register_ = 0xFFFFFFFFu;
            qint64 at = 0;
            const QString what = QStringLiteral("Cannot read file \"%1\"").arg(staged);
            for (;;) {
                qint64 front = 0;
                {
                    std::unique_lock lock(mutex);
                    for (;;) {
                        lookLocked();
                        front = frontLocked();
                        if (front > at)
                            break;
                        if (allDoneLocked()) {
                            crc = ~register_;
                            sha256Hex = sha.finishHex();
                            hashDone = true;
                            progressed.notify_all();
                            return;
                        }
                        progressed.wait_for(lock, StopLook);
                    }
                }
                while (at < front) {
                    const std::size_t want = std::size_t(std::min<qint64>(front - at, OutputChunk));
                    const std::size_t got = ReadSomeAt(fd.get(), buffer.get(), want, at, what);
                    if (got == 0)
                        throw IoError::fromErrno(what, EIO);
                    sha.add(QByteArrayView(buffer.get(), qsizetype(got)));
                    register_ = UpdateCRC32(register_, buffer.get(), got);
                    at += qint64(got);
                }
            }
        } catch (const Abandoned&) {
        } catch (const Error& error) {
            abandon(error.message());
        } catch (const std::bad_alloc&) {
            abandon(QStringLiteral("not enough memory to hash it"));
        }
    }

    void joinAll() {
        {
            const std::lock_guard lock(mutex);
            dataArrived.notify_all();
            progressed.notify_all();
        }
        for (std::jthread& decoder : decoders)
            if (decoder.joinable())
                decoder.join();
        if (hasher.joinable())
            hasher.join();
        if (holdsTurn) {
            turn->give();
            holdsTurn = false;
        }
    }
};

StreamingUnpack::StreamingUnpack(StreamingLimits limits, const std::atomic<bool>& stop,
                                 std::shared_ptr<StreamingTurn> turn)
    : state_(std::make_unique<State>(limits, stop, std::move(turn))) {}

StreamingUnpack::~StreamingUnpack() {
    state_->abandon(QStringLiteral("given up"));
    state_->joinAll();
}

void StreamingUnpack::begin(const QString& staged) {
    State& s = *state_;
    // under the lock throughout: a transfer that begins late, after a stop, meets a finish() on the
    // pass's thread
    const std::lock_guard lock(s.mutex);
    if (s.spent || s.abandoned)
        return;
    if (s.fd.valid()) {
        s.abandonLocked(QStringLiteral("it was begun twice"));
        return;
    }
    if (s.turn) {
        if (!s.turn->take()) {
            s.abandonLocked(QStringLiteral("another file is being unpacked while it arrives"));
            return;
        }
        s.holdsTurn = true;
    }
    RemoveRaw(staged);
    // O_EXCL: nothing that is already there is written through or over, a link least of all
    UniqueFd fd = OpenRaw(staged, kOpenReadWrite | kOpenCreateNew | kOpenNoFollow, 0644);
    if (!fd.valid()) {
        s.abandonLocked(
            QStringLiteral("cannot create \"%1\": %2").arg(staged, QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    s.stagedGuard.emplace(staged);
    s.staged = staged;
    s.fd = std::move(fd);
    try {
        s.hasher = std::jthread([&s] { s.hashFront(); });
    } catch (const std::system_error&) {
        s.abandonLocked(QStringLiteral("no thread could be started to hash it"));
    }
}

void StreamingUnpack::piece(qint64 offset, const char* data, qsizetype length) {
    State& s = *state_;
    {
        const std::lock_guard lock(s.mutex);
        if (s.spent || s.abandoned)
            return;
        if (length == 0 && offset == 0 && s.received == 0)
            return;
        if (!s.fd.valid() || !s.hasher.joinable()) {
            s.abandonLocked(QStringLiteral("it has no staged file"));
            return;
        }
        if (offset != s.received) {
            s.abandonLocked(offset == 0 ? QStringLiteral("its download started over")
                                        : QStringLiteral("its download continues a part fetched earlier"));
            return;
        }
    }
    try {
        qint64 at = offset;
        s.received += length;
        if (s.startHeader.size() < StartHeaderBytes) {
            const qint64 take = std::min<qint64>(StartHeaderBytes - s.startHeader.size(), length);
            s.startHeader.append(data, qsizetype(take));
            data += take;
            length -= qsizetype(take);
            at += take;
            if (s.startHeader.size() < StartHeaderBytes)
                return;
            s.readStartHeader();
        }
        s.consumeStream(data, length, at);
    } catch (const Abandoned&) {
    } catch (const std::bad_alloc&) {
        s.abandon(QStringLiteral("not enough memory to unpack it"));
    } catch (const Error& error) {
        s.abandon(error.message());
    }
}

std::optional<StreamedItem> StreamingUnpack::finish() {
    State& s = *state_;
    {
        std::unique_lock lock(s.mutex);
        s.spent = true;
        if (!s.fd.valid())
            s.abandonLocked(QStringLiteral("nothing of it was streamed"));
        else if (!s.ended)
            s.abandonLocked(QStringLiteral("its LZMA2 stream did not end"));
        while (!s.abandoned && !s.hashDone) {
            if (s.stop.load())
                s.abandonLocked(QStringLiteral("stopped"));
            else
                s.progressed.wait_for(lock, StopLook);
        }
    }
    s.joinAll();
    if (s.abandoned) {
        s.fd.reset();
        s.stagedGuard.reset();
        return std::nullopt;
    }
    if (s.fd.close() != 0) {
        s.abandon(
            QStringLiteral("cannot write \"%1\": %2").arg(s.staged, QString::fromLocal8Bit(strerror(errno))));
        s.stagedGuard.reset();
        return std::nullopt;
    }
    s.stagedGuard->keep();
    s.stagedGuard.reset();
    StreamedItem item;
    item.packedSize = s.streamEnd - StartHeaderBytes;
    item.size = s.unpackedPromised;
    item.crc = s.crc;
    item.sha256Hex = s.sha256Hex;
    return item;
}

QString StreamingUnpack::abandonReason() const {
    const std::lock_guard lock(state_->mutex);
    return state_->reason;
}

bool StreamingUnpack::started() const {
    const std::lock_guard lock(state_->mutex);
    return state_->fed;
}

} // namespace orvane
