#pragma once

#include <QString>

namespace orvane::publish {

// Why the launcher could not handle a game file at this relative path ("/" separators), or an empty
// text when it can: the path becomes a manifest value, an archive address and a file on players'
// machines, which are often Windows ones.
QString ManifestPathProblem(const QString& relativePath);

// Whether a crc field can ever equal the text the launcher computes: unsigned decimal, no sign, no
// blanks, no leading zero, at most 4294967295.
bool IsMatchableCrcText(const QString& text);

} // namespace orvane::publish
