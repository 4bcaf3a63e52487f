#pragma once

#include <QUrl>

namespace orvane {

// Addresses the news panel may show: http and https pages with a host.
bool IsNewsUrl(const QUrl& url);

} // namespace orvane
