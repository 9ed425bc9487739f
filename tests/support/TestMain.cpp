/*
 * Isolates the environment before Qt starts, runs the tests, and cleans up once the application
 * object is gone.
 */
#include "support/TestEnvironment.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    quillmere::test::isolateEnvironment();
    int rc = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    quillmere::test::removeEnvironment();
    return rc;
}
