#include "launcher/termination_signals.h"

#include "util/errors.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orvane {
namespace {

constexpr int Handled[] = {SIGTERM, SIGINT, SIGHUP};

// The pipe's write end for the handler, which can reach nothing else; -1 while no object exists.
std::atomic<int> wakeFd{-1};

extern "C" void OnTerminationSignal(int number) {
    const int saved = errno;
    const int fd = wakeFd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(number);
        // a full pipe already holds a request to close: this one can be dropped
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Error(QStringLiteral("Cannot watch for termination signals: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
    readEnd_.reset(ends[0]);
    writeEnd_.reset(ends[1]);
    int expected = -1;
    if (!wakeFd.compare_exchange_strong(expected, writeEnd_.get()))
        throw Error(QStringLiteral("Termination signals are already watched"));

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    // the first signal closes the launcher; a second one, while closing, acts as it would have
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &action, &previous_[i]);

    notifier_ = new QSocketNotifier(readEnd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readPending);
}

TerminationSignals::~TerminationSignals() {
    for (std::size_t i = 0; i < std::size(Handled); ++i)
        ::sigaction(Handled[i], &previous_[i], nullptr);
    wakeFd.store(-1);
}

void TerminationSignals::readPending() {
    unsigned char numbers[16];
    const ssize_t count = ::read(readEnd_.get(), numbers, sizeof numbers);
    for (ssize_t i = 0; i < count; ++i)
        Q_EMIT received(numbers[i]);
}

QString SignalName(int signalNumber) {
    switch (signalNumber) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QString::number(signalNumber);
    }
}

} // namespace orvane
