#pragma once

#include "update/crypto/crc.h"

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace orvane::test {

// The CRC-32 of `data` as a manifest entry writes it.
inline QString Crc(const QByteArray& data) {
    return CrcText(~UpdateCRC32(~0u, data.constData(), std::size_t(data.size())));
}

// Bytes that no compressor shrinks; the same for the same seed.
inline QByteArray Noise(qsizetype size, quint32 seed = 12345) {
    QByteArray data(size, '\0');
    quint32 x = seed;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = char(x >> 24);
    }
    return data;
}

} // namespace orvane::test
