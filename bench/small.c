/* SPDX-License-Identifier: MIT */
/* The least a small run must do, the floor the tool's small run is timed
 * against: open the input, create the output where nothing is, and copy
 * the archive with one read and one write. It knows where the archive
 * starts (argv[3]) and reads at most 1 MiB.
 *   small INPUT OUTPUT OFFSET */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

static char buf[1 << 20];

int main(int argc, char **argv)
{
    if (argc != 4)
        return 2;
    int in = open(argv[1], O_RDONLY | O_CLOEXEC);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (in < 0 || out < 0)
        return 1;
    ssize_t n = pread(in, buf, sizeof buf, atol(argv[3]));
    if (n < 0 || write(out, buf, (size_t)n) != n)
        return 1;
    return close(out) == 0 && close(in) == 0 ? 0 : 1;
}
