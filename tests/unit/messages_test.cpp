// SPDX-License-Identifier: MIT
// The catalogue's Shift-JIS bytes, and what fail prints and exits with.
#include "../../src/driver/messages.h"
#include "../../src/driver/state.h"
#include "../e2e/cases.h"
#include "../support/fixtures.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

// Checks the message catalogue in two ways. One test decodes each Shift-JIS entry and compares it
// with its UTF-8 text, `%s` placeholders left unfilled. The other runs fail once per code in a
// child process, which sends its output to a scratch file that the parent then compares with the
// expected text.
struct Text {
    const char *bytes;
    const char *reads;
};

static const std::string &NOTE = NOTE_JAPANESE;

TEST(Catalogue, DecodesToTheTexts)
{
    // Built inside the test because NOTE.c_str() needs the string behind NOTE to be constructed
    // already, which is not certain during static initialisation.
    const Text texts[] = {
        {MSG_OPEN, "err: %s が、開けません。\n"},
        {MSG_NOT_SFX, "err: %s は、LHA's SFX ではありません。\n"},
        {MSG_NO_ARCHIVE, "err: %s には、書庫がありません。\n"},
        {MSG_EXISTS, "err: %s が、すでに存在します。\n"},
        {MSG_WRITE, "err: %s へ出力中に問題が発生しました。\n"},
        {MSG_NO_MEMORY, "err: メモリーが確保できません。"},
        {MSG_USAGE, "usage: %s WinSFX.EXE\n"},
        {MSG_YIKES, "やばいっ！"},
        {MSG_NOTE, NOTE.c_str()},
    };
    for (const Text &t : texts)
        EXPECT_EQ(from_sjis(t.bytes), t.reads);
}

// fail() in a child whose standard output and standard error are one
// file, in C.UTF-8: the text a reader gets on POSIX, the system's reason
// (here EACCES) where the code has one, and the exit status.
struct FailCase {
    int code;
    const char *prints; // UTF-8, LF line ends
};

// errno is EACCES for every row, yet ERR_OUT_EXISTS expects "File exists", so that reason does not
// follow errno. Codes 0 and 99 expect the usage text but still their own exit status.
static const FailCase FAILS[] = {
    {ERR_USAGE, "usage: TOOL WinSFX.EXE\n"},
    {ERR_IN_OPEN, "err: IN.EXE cannot be opened: Permission denied.\n"},
    {ERR_NOT_SFX, "err: IN.EXE is not a self-extractor this tool knows.\n"},
    {ERR_NO_ARCHIVE, "err: IN.EXE holds no archive.\n"},
    {ERR_OUT_OPEN, "err: OUT.LZH cannot be created: Permission denied.\n"},
    {ERR_OUT_EXISTS, "err: OUT.LZH already exists: File exists.\n"},
    {ERR_OUT_WRITE, "Yikes!\nerr: writing OUT.LZH failed: Permission denied.\n"},
    {ERR_NO_MEMORY, "err: out of memory.\n"},
    {0, "usage: TOOL WinSFX.EXE\n"},
    {99, "usage: TOOL WinSFX.EXE\n"},
};

class Fail : public ::testing::TestWithParam<FailCase>
{
};

TEST_P(Fail, PrintsItsMessageAndExitsWithTheCode)
{
    const FailCase &c = GetParam();
    char path[] = "/tmp/sfxtail-fail-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The empty pattern accepts any stderr, since the child's goes to the file. errno is set last,
    // as the calls before it may change it.
    EXPECT_EXIT(
        {
            dup2(fd, 1);
            dup2(fd, 2);
            setenv("LC_ALL", "C.UTF-8", 1);
            strcpy(prog_name, "TOOL");
            strcpy(in_name, "IN.EXE");
            strcpy(out_name, "OUT.LZH");
            in_fd = open("/dev/null", O_RDONLY);
            errno = EACCES;
            fail(c.code);
        },
        ::testing::ExitedWithCode(c.code), "");
    // Opened anew by path, so reading starts at byte 0 whatever offset the child left on fd.
    std::ifstream f(path, std::ios::binary);
    std::ostringstream got;
    got << f.rdbuf();
    close(fd);
    unlink(path);
    EXPECT_EQ(got.str(), c.prints);
}

INSTANTIATE_TEST_SUITE_P(, Fail, ::testing::ValuesIn(FAILS),
                         [](const ::testing::TestParamInfo<FailCase> &i) {
                             // Codes must stay distinct and non-negative, because they form the
                             // test names: 99 gives "code_99".
                             return "code_" + std::to_string(i.param.code);
                         });
