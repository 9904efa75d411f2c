// Test program entry: headless Qt, and optionally a process locale with a decimal comma for the number tables.
#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ZEL08_TEST_LOCALE=de_DE.UTF-8 runs the tests as on a German bench PC: QApplication takes the C library's
// locale from the environment, as the recorder's own start does. A locale that cannot be set, or one without
// a decimal comma, ends the run with a failure: a quiet fallback to "C" would prove nothing.
void apply_test_locale(const QByteArray& name) {
    if (name.isEmpty()) return;
    const char* set = std::setlocale(LC_ALL, name.constData());
    const std::lconv* conv = std::localeconv();
    if (!set || !conv || std::strcmp(conv->decimal_point, ",") != 0) {
        std::fprintf(stderr, "ZEL08_TEST_LOCALE=%s: %s\n", name.constData(),
                     set ? "the locale has no decimal comma" : "the locale cannot be set (is it generated?)");
        std::abort();
    }
    std::fprintf(stderr, "Process locale: %s\n", set);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    const QByteArray locale = qgetenv("ZEL08_TEST_LOCALE");
    if (!locale.isEmpty()) {
        qputenv("LC_ALL", locale);
        qputenv("LANG", locale);
    }
    QApplication app(argc, argv);
    apply_test_locale(locale);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
