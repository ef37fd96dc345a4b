// SPDX-License-Identifier: MIT
// Run after run in one process (as the fuzz target makes them), each meets
// what a process of its own would: nothing that a module learnt in one run
// is taken for true in the next.
#include "../../src/driver/run.h"
#include "../../src/driver/state.h"
#include "../../src/extract/extract.h"
#include "../../src/platform/copy.h"
#include "../../src/platform/process.h"
#include "../support/fixtures.h"

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

struct Scratch {
    std::string dir;
    Scratch()
    {
        char t[] = "/tmp/sfxtail-start-XXXXXX";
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

static void write_at(const std::string &path, off_t at, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

static std::string read_all(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream got;
    got << f.rdbuf();
    return got.str();
}

// Each input searched and copied out in a run of its own, in this process;
// exits 0 where each gave its archive.
[[noreturn]] static void search_both(const std::vector<std::string> &ins, const std::string *outs)
{
    for (size_t run = 0; run < ins.size(); run++) {
        run_start();
        in_fd = open(ins[run].c_str(), O_RDONLY);
        in_stamped = plat_stamp(in_fd, &in_stamp);
        strcpy(out_name, outs[run].c_str());
        work_buf = static_cast<uint8_t *>(plat_alloc_zero(BUF_SIZE));
        if (in_fd < 0 || work_buf == nullptr)
            _exit(2);
        extract_lzh();
        close(in_fd);
        plat_free(work_buf, BUF_SIZE);
    }
    _exit(0);
}

// The search of the first run stops before a big hole it has found ahead;
// the second run's file has no hole, and its search must not pass over the
// place where the first one's was.
TEST(RunStart, SecondSearchKnowsNothingOfTheFirstsHole)
{
    Scratch s;
    const std::string first = s.at("FIRST.EXE");
    const std::string second = s.at("SECOND.EXE");
    std::string head(4096, 'a');
    put(head, 100, "-lh5-");
    write_at(first, 0, head);
    write_at(first, 4096 + (1 << 20), std::string(4096, 'z'));
    std::string small(8000, 'b');
    put(small, 6002, "-lh5-");
    write_at(second, 0, small);
    int probe = open(first.c_str(), O_RDONLY);
    off_t hole = lseek(probe, 0, SEEK_HOLE);
    close(probe);
    if (hole != 4096)
        GTEST_SKIP() << "the scratch folder's file system shows no hole at 4096";

    const std::string outs[] = {s.at("FIRST.LZH"), s.at("SECOND.LZH")};
    EXPECT_EXIT(search_both({first, second}, outs), ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(read_all(outs[1]) == small.substr(6000)) << "not the second file's archive";
}

static int open_pipes()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (dirent *e = d != nullptr ? readdir(d) : nullptr) {
        char link[64] = "";
        std::string path = std::string("/proc/self/fd/") + e->d_name;
        if (readlink(path.c_str(), link, sizeof link - 1) > 0 && strncmp(link, "pipe:", 5) == 0)
            n++;
    }
    if (d != nullptr)
        closedir(d);
    return n;
}

// The first run's output takes no splice (it is opened for appending), so
// its copy goes through the buffer; the second run's output takes one, and
// its copy splices again, through a pipe of its own.
TEST(RunStart, SecondCopyFindsItsOwnWay)
{
#if !defined(__linux__)
    GTEST_SKIP() << "the copy splices on Linux only";
#endif
    Scratch s;
    const std::string in_path = s.at("IN");
    write_at(in_path, 0, std::string(100000, 'x'));
    int in = open(in_path.c_str(), O_RDONLY);
    int appending = open(s.at("OUT1").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int plain = open(s.at("OUT2").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_TRUE(in >= 0 && appending >= 0 && plain >= 0);
    std::string buf(65536, '\0');
    // From an offset no block size divides: no sharing of blocks, a splice.
    ASSERT_EQ(lseek(in, 100, SEEK_SET), 100);
    plat_copy_start();
    while (plat_copy(in, appending, buf.data(), 4096) > 0) {
    }
    ASSERT_EQ(lseek(in, 100, SEEK_SET), 100);
    plat_copy_start();
    int before = open_pipes();
    EXPECT_GT(plat_copy(in, plain, buf.data(), 4096), 0);
    EXPECT_EQ(open_pipes(), before + 2) << "the second copy does not splice";
    while (plat_copy(in, plain, buf.data(), 4096) > 0) {
    }
    EXPECT_EQ(read_all(s.at("OUT2")), std::string(100000 - 100, 'x'));
    close(in);
    close(appending);
    close(plain);
}
