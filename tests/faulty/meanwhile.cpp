// SPDX-License-Identifier: MIT
// What other programs do while the tool runs (faults.h): "rewrite" copies
// a new version of the input over it in place, as `cp` onto an existing
// file does, and sets the modification time back, as `touch -d` does (the
// size stays); "run" runs a shell command.
#include "faults.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include "../../src/platform/windows/win.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

static std::string input_name;

void note_input(const char *path)
{
    input_name = path;
}

static std::string new_version()
{
    std::string bytes;
    FILE *f = fopen((input_name + ".NEW").c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.append(buf, n);
    fclose(f);
    return bytes;
}

static void rewrite_input()
{
    std::string bytes = new_version();
    bool done = false;
#ifdef _WIN32
    HANDLE h = CreateFileA(input_name.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    FILETIME created, accessed, written;
    DWORD put = 0;
    if (h != INVALID_HANDLE_VALUE) {
        done = GetFileTime(h, &created, &accessed, &written) != 0 &&
               WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) != 0 &&
               put == bytes.size() && SetFileTime(h, &created, &accessed, &written) != 0;
        CloseHandle(h);
    }
#else
    int fd = open(input_name.c_str(), O_WRONLY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0) {
        const timespec times[2] = {st.st_atim, st.st_mtim};
        done = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
               futimens(fd, times) == 0;
    }
    if (fd >= 0)
        close(fd);
#endif
    if (!done || bytes.empty())
        fprintf(stderr, "sfxtail_faulty: the input could not be rewritten\n");
}

// Waited for: the tool goes on once it has ended. Not system(), which
// would hold off SIGINT and SIGQUIT meanwhile.
static void run_command()
{
    const char *command = getenv("SFXTAIL_RUN");
#ifdef _WIN32
    if (command != nullptr)
        (void)system(command);
#else
    pid_t pid = command != nullptr ? fork() : -1;
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command, static_cast<char *>(nullptr));
        _exit(127);
    }
    while (pid > 0 && waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
#endif
}

void after_input_read(int fd, int64_t offset)
{
    // The read's own error stays for its caller to see.
    int saved_errno = errno;
    if (faulty(OP_REWRITE, fd, offset))
        rewrite_input();
    if (faulty(OP_RUN, fd, offset))
        run_command();
    errno = saved_errno;
}
