#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <functional>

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

} // namespace orvane::test
