#pragma once

#include <QString>

namespace orvane::publish {

// Why the launcher could not handle a game file at this relative path ("/" separators), or an empty
// text when it can: the path becomes a manifest value, an archive address and a file on players'
// machines, which are often Windows ones.
QString ManifestPathProblem(const QString& relativePath);

// Why launchers refuse to let a release write this game file (a relative path, "/" separators): one
// of their own files or working files, by the rule they apply (ReservedPathProblem), for a launcher
// installed as "orvane" or as the --self name `selfName` (empty for none). Empty when they accept it.
QString LauncherFileProblem(const QString& relativePath, const QString& selfName);

// Why a release's [removed] section must not name this manifest path: launchers would never delete
// such a file, and one that did would take away its own files or the picture shipped beside it.
QString WithdrawalProblem(const QString& manifestPath, const QString& selfName);

// Whether a crc field can ever equal the text the launcher computes: unsigned decimal, no sign, no
// blanks, no leading zero, at most 4294967295.
bool IsMatchableCrcText(const QString& text);

} // namespace orvane::publish
