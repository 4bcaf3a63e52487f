#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvane::test {

// A fresh folder that is removed with the object; path() ends in "/".
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path() + QStringLiteral("/"); }
    QString file(const QString& relative) const { return path() + relative; }

private:
    QTemporaryDir dir_;
};

void WriteFile(const QString& path, const QByteArray& content);
QByteArray ReadFile(const QString& path);
bool Exists(const QString& path);

// Processes window events until `condition` holds; false when `timeoutMs` passed first.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

// A symbolic link at `at` leading to `target` (a file, a folder, or nothing). On Linux raises when the
// system refuses; on Windows false when it made none: Wine 8 answers CreateSymbolicLinkW with success
// and makes nothing, and Windows refuses a user without the right to make links. A test that needs the
// link skips then, with NoSymbolicLinks as its reason.
bool MakeSymbolicLink(const QString& target, const QString& at);
inline constexpr char NoSymbolicLinks[] =
    "this system makes no symbolic links (Wine 8's CreateSymbolicLinkW reports success and makes none)";

// A stand-in program: a script with the given text, executable by its owner.
void WriteProgram(const QString& path, const QByteArray& text);

// What a stand-in program recorded in `path`, once the file holds whole lines; empty when it did not
// within `timeoutMs`. Started programs run on their own, so the test waits for them.
QByteArray WaitForRecord(const QString& path, int timeoutMs = 10000);

// Puts the current folder back when it goes: starting the game or a file changes it.
class CurrentFolderGuard final {
public:
    CurrentFolderGuard() : saved_(QDir::currentPath()) {}
    ~CurrentFolderGuard() { QDir::setCurrent(saved_); }
    Q_DISABLE_COPY_MOVE(CurrentFolderGuard)
    const QString& saved() const { return saved_; }

private:
    QString saved_;
};

// PATH for this process while the object lives.
class PathGuard final {
public:
    explicit PathGuard(const QString& path);
    ~PathGuard();
    Q_DISABLE_COPY_MOVE(PathGuard)

private:
    QByteArray saved_;
};

// This process as a program finds it at start when its environment holds `variables` ("NAME=value"):
// LANG and the LC_ variables set as given and otherwise unset, the locale still "C". The test then takes
// the locale from the environment as the program would. Variables and locale are put back when the
// object goes. Only while no other thread runs: the locale is the process's.
class LocaleEnvironmentGuard final {
public:
    explicit LocaleEnvironmentGuard(const QStringList& variables);
    ~LocaleEnvironmentGuard();
    Q_DISABLE_COPY_MOVE(LocaleEnvironmentGuard)

private:
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> saved_;
    std::string savedLocale_;
};

// The lines of a run log's file without their time stamps.
QStringList LogFileBodies(const QString& path);
template <typename Log> QStringList LogBodies(const Log& log) {
    return LogFileBodies(log.path());
}

} // namespace orvane::test
