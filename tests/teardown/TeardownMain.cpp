// Entry point of the teardown program. Unlike the other test programs
// (tests/support/TestMain.cpp) it ends through a normal exit: static
// destructors, the runtime's and the remaining DLLs' own teardown all run
// after the module was unloaded, and ctest sees the status main returns.
#include <gmock/gmock.h>

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
