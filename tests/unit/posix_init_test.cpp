// SPDX-License-Identifier: MIT
// plat_init reopens closed standard descriptors: otherwise the input or
// the output would get number 1, and console text would land in the
// archive. Each case runs in a child process (a death test), whose
// standard descriptors it may close.
#include "../../src/platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

enum { REOPENED_ABOVE_2 = 0, LEFT_CLOSED = 1, NOT_WRITABLE = 2, GOT_A_LOW_NUMBER = 3 };

// Closes the descriptors, calls plat_init, and ends with what it found.
[[noreturn]] static void closed_then_init(const std::vector<int> &closed)
{
    for (int fd : closed)
        close(fd);
    plat_init();
    for (int fd : closed) {
        if (fcntl(fd, F_GETFD) < 0)
            _exit(LEFT_CLOSED);
        if (fd > 0 && write(fd, "", 0) != 0)
            _exit(NOT_WRITABLE);
    }
    int next = open("/dev/null", O_RDONLY);
    _exit(next > 2 ? REOPENED_ABOVE_2 : GOT_A_LOW_NUMBER);
}

class PosixInit : public testing::TestWithParam<std::vector<int>> {};

TEST_P(PosixInit, ReopensClosedStandardDescriptors)
{
    EXPECT_EXIT(closed_then_init(GetParam()), testing::ExitedWithCode(REOPENED_ABOVE_2), "");
}

INSTANTIATE_TEST_SUITE_P(Closed, PosixInit,
                         testing::Values(std::vector<int>{0}, std::vector<int>{1},
                                         std::vector<int>{2}, std::vector<int>{0, 1, 2}),
                         [](const testing::TestParamInfo<std::vector<int>> &p) {
                             std::string name = "fd";
                             for (int fd : p.param) {
                                 name += '_';
                                 name += std::to_string(fd);
                             }
                             return name;
                         });
