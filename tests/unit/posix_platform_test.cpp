// SPDX-License-Identifier: MIT
// The POSIX file layer's promises: the input must be a regular file (and
// opening anything else never blocks), creation never replaces anything,
// and the existence test sees links themselves.
#include "../../src/platform/copy.h"
#include "../../src/platform/files.h"
#include "../../src/platform/process.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

struct Scratch {
    std::string dir;
    Scratch()
    {
        char t[] = "/tmp/sfxtail-plat-XXXXXX";
        dir = mkdtemp(t);
    }
    ~Scratch()
    {
        // Nothing to be done about a failed clean-up of a scratch folder.
        int status = system(("rm -rf '" + dir + "'").c_str());
        (void)status;
    }
    std::string at(const char *name) const { return dir + "/" + name; }
};

static void make_file(const std::string &path, const char *text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, text, strlen(text)), static_cast<ssize_t>(strlen(text)));
    close(fd);
}

static std::string contents(const std::string &path)
{
    char buf[64] = {};
    int fd = open(path.c_str(), O_RDONLY);
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

TEST(PosixPlatform, OpensOnlyRegularFiles)
{
    Scratch s;
    make_file(s.at("f"), "data");
    mkdir(s.at("d").c_str(), 0755);
    ASSERT_EQ(mkfifo(s.at("fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("f", s.at("link").c_str()), 0);

    int fd = plat_open_read(s.at("f").c_str());
    EXPECT_GE(fd, 0);
    char buf[8];
    EXPECT_EQ(plat_read(fd, buf, 8), 4);
    EXPECT_EQ(plat_read(fd, buf, 8), 0);
    EXPECT_TRUE(plat_seek(fd, 2));
    EXPECT_EQ(plat_tell(fd), 2);
    plat_close(fd);

    fd = plat_open_read(s.at("link").c_str());
    EXPECT_GE(fd, 0) << "a link to a file is that file";
    plat_close(fd);

    for (const std::string &p : {s.at("d"), s.at("fifo"), std::string("/dev/null"),
                                 std::string("/dev/zero"), s.at("missing")})
        EXPECT_LT(plat_open_read(p.c_str()), 0) << p;
}

TEST(PosixPlatform, CreationNeverReplacesAnything)
{
    Scratch s;
    make_file(s.at("f"), "keep");
    mkdir(s.at("d").c_str(), 0755);
    ASSERT_EQ(symlink("target", s.at("dangling").c_str()), 0);
    ASSERT_EQ(symlink("f", s.at("link").c_str()), 0);

    for (const char *name : {"f", "d", "dangling", "link"}) {
        EXPECT_TRUE(plat_exists(s.at(name).c_str())) << name;
        EXPECT_LT(plat_create_new(s.at(name).c_str()), 0) << name;
    }
    EXPECT_EQ(contents(s.at("f")), "keep");
    EXPECT_FALSE(plat_exists(s.at("target").c_str())) << "created through a dangling link";

    EXPECT_FALSE(plat_exists(s.at("new").c_str()));
    int fd = plat_create_new(s.at("new").c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_write(fd, "abc", 3), 3);
    EXPECT_EQ(plat_name_output(fd), 1);
    EXPECT_TRUE(plat_output_in_place(fd, s.at("new").c_str()));
    plat_close(fd);
    EXPECT_EQ(contents(s.at("new")), "abc");

    // A name taken while the output was written stays as it is.
    fd = plat_create_new(s.at("late").c_str());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(plat_write(fd, "abc", 3), 3);
    if (plat_exists(s.at("late").c_str())) {
        plat_close(fd);
        plat_keep_output();
        GTEST_SKIP() << "no files without a name on this file system";
    }
    make_file(s.at("late"), "someone else's");
    EXPECT_EQ(plat_name_output(fd), 0);
    plat_close(fd);
    plat_keep_output();
    EXPECT_EQ(contents(s.at("late")), "someone else's");
}

// A close the system refuses is reported, so that the output's close can
// stand for the writes it completes. Here the refusal is a descriptor
// closed already (EBADF); a deferred write error at the close, the case
// that matters, is made real by the FUSE test (tests/fuse.sh).
TEST(PosixPlatform, CloseOfAClosedDescriptorReportsFailure)
{
    Scratch s;
    int fd = plat_create_new(s.at("out").c_str());
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(plat_close(fd));
    EXPECT_FALSE(plat_close(fd)) << "closed twice";
    plat_keep_output();
}

// A read the system refuses, in the copy that runs here (splice through a
// pipe), is an error, never the end of the input: a copy taken for whole
// would be short. The input, open for writing only, refuses every read;
// its position at 1 keeps the copy off the shared-blocks path.
TEST(PosixPlatform, CopyReportsARefusedRead)
{
    Scratch s;
    make_file(s.at("in"), "MZ and then some bytes to copy");
    int in = open(s.at("in").c_str(), O_WRONLY);
    ASSERT_GE(in, 0);
    ASSERT_TRUE(plat_seek(in, 1));
    int out = plat_create_new(s.at("out").c_str());
    ASSERT_GE(out, 0);
    char buf[4096];
    EXPECT_EQ(plat_copy(in, out, buf, sizeof buf), -1);
    plat_keep_output();
    close(in);
    plat_close(out);
}
