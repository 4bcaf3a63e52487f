/*
 * Checks which strings count as a bare IPv4 or IPv6 address; text, blanks or line breaks around
 * one get it refused.
 */
#include "util/address.h"

#include <gtest/gtest.h>

using orvane::IsNumericAddress;

namespace {

TEST(IsNumericAddress, AcceptsOnlyAddresses) {
    for (const char* good :
         {"0.0.0.0", "255.255.255.255", "10.1.2.3", "::1", "2001:db8::7", "::ffff:10.0.0.1", "FE80::1"})
        EXPECT_TRUE(IsNumericAddress(QString::fromLatin1(good))) << good;
    for (const char* bad : {"", " 10.1.2.3", "10.1.2.3\n", "256.1.1.1", "1.2.3", "1.2.3.4.5", "localhost",
                            "fe80::1%eth0", "1.2.3.4/24", "evil.example\n1.2.3.4", "10.0.0.1 evil.example"})
        EXPECT_FALSE(IsNumericAddress(QString::fromLatin1(bad))) << bad;
    EXPECT_FALSE(IsNumericAddress(QStringLiteral("１.2.3.4"))); // full-width digit
    // The explicit length, 7 + 1 + 4, keeps the NUL and the text behind it in the string.
    EXPECT_FALSE(IsNumericAddress(QString::fromLatin1("1.2.3.4\0evil", 12)));
}

} // namespace
