#pragma once

#include <QString>

namespace orvane {

// A numeric IP address: IPv4 as four decimal numbers 0..255, or IPv6 in its text form. Host names,
// blanks, zone suffixes and anything else are not. The one rule for a [misc] Server value: the hosts
// redirection writes only such an address, and the operator's tool publishes only such an address.
bool IsNumericAddress(const QString& text);

} // namespace orvane
