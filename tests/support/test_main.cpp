// One main for every test program, with a QCoreApplication for logic tests and a QApplication for widget
// tests (ORVANE_TEST_WIDGETS). Listing the tests creates neither: the list is taken without the tests'
// environment.
#ifdef ORVANE_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include "util/utf8_locale.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // servers in the tests listen on 127.0.0.1 only; a proxy from the environment must not be asked
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    TestApplication app(argc, argv);
    // as the programs' mains do
    orvane::SetLocaleWithUtf8Characters();
    return RUN_ALL_TESTS();
}
