#pragma once

#include <QByteArray>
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

} // namespace orvane::test
