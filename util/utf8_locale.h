#pragma once

namespace orvane {

// Takes the locale from the environment, as a C program does at start, with one change: where the
// environment's character set is not UTF-8 (LC_ALL=C, a Latin-1 locale, a locale that is not
// installed), LC_CTYPE becomes C.UTF-8. Libraries convert names through LC_CTYPE (libarchive an item's
// name, both ways), and the names this program meets are UTF-8 whatever the environment says; in the C
// locale libarchive gives no name for a non-ASCII item and writes a damaged one.
// Call it in main right after the Qt application object is made (its constructor takes the locale from
// the environment again), before the program's own threads start or any library reads a name: the
// locale is the process's.
// Returns whether characters are UTF-8 now (false only where no UTF-8 locale is installed at all).
bool SetLocaleWithUtf8Characters();

} // namespace orvane
