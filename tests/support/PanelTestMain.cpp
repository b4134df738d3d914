/*
 * Runs the linked tests under one QApplication, offscreen unless the environment already names a
 * platform, which must be settled before construction.
 */
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Q_INIT_RESOURCE(resources);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pyrmeld"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
