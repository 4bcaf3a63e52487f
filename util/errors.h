#pragma once

#include <QString>

#include <stdexcept>

namespace orvane {

// Every error the program raises. The message is what the error box shows.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// A file or folder operation that the system refused; the message carries the system's reason.
class IoError : public Error {
public:
    using Error::Error;
    IoError(const QString& message, int errorNumber) : Error(message), errorNumber_(errorNumber) {}
    // "<what>: <strerror(err)>"
    static IoError fromErrno(const QString& what, int err);
    // The system's errno when it gave one (ENOSPC: the disk is full), else 0.
    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_ = 0;
};

// Reading a list position that does not exist (an entry with too few fields).
class IndexError : public Error {
public:
    explicit IndexError(qsizetype index);
};

// A text that does not convert to the value that was asked for.
class ConvertError : public Error {
public:
    using Error::Error;
};

} // namespace orvane
