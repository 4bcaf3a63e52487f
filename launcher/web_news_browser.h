#pragma once

#include "launcher/news_browser.h"

namespace orvane {

// The news browser on the browser engine: a view named "newsView" over a NewsPage.
std::unique_ptr<NewsBrowser> MakeWebNewsBrowser(QWidget& holder, std::function<void()> loaded);

} // namespace orvane
