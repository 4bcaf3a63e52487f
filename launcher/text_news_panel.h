#pragma once

#include "launcher/news_browser.h"

namespace orvane {

// The news browser without the browser engine: a TextNewsBrowser filling `holder`, named "newsView",
// whose page and pictures are fetched on a thread of its own (launcher/news_fetch.h) and shown on the
// window's thread. A new load, and the browser's end, stop the fetch still running and wait for it,
// which takes a twentieth of a second at most, however slow the server.
std::unique_ptr<NewsBrowser> MakeTextNewsBrowser(QWidget& holder, std::function<void()> loaded);

} // namespace orvane
