#pragma once

#include <QtGlobal>

namespace orvane::sevenzip {

// The property ids of 7z headers, as the launcher reads them and the operator's tool writes them.
enum PropertyId : quint8 {
    End = 0x00,
    Header = 0x01,
    ArchiveProperties = 0x02,
    MainStreamsInfo = 0x04,
    FilesInfo = 0x05,
    PackInfo = 0x06,
    UnpackInfo = 0x07,
    SubStreamsInfo = 0x08,
    Size = 0x09,
    Crc = 0x0A,
    Folder = 0x0B,
    CodersUnpackSize = 0x0C,
    NumUnpackStream = 0x0D,
    EmptyStream = 0x0E,
    EmptyFile = 0x0F,
    Name = 0x11,
    MTime = 0x14,
    Attributes = 0x15,
    EncodedHeader = 0x17,
};

} // namespace orvane::sevenzip
