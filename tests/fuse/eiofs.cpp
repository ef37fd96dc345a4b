// SPDX-License-Identifier: MIT
// A tiny in-memory filesystem whose flush fails: it serves one input file
// (copied in at the start) and takes new files, but every flush of a file
// created on it reports EIO, as NFS, CIFS or a full quota report a write
// they could not complete when the file is closed. The files created keep
// what was written, and opened again they close cleanly, so a test can
// read them back.
//
// With a fourth argument, READ_CAP, it is a sound file system that serves
// reads in short pieces instead, as FUSE file systems may with direct_io:
// no reply holds more than READ_CAP bytes, and flushes succeed.
//
// Usage: eiofs INPUT NAME MOUNTPOINT [READ_CAP]. The filesystem is mounted
// in the foreground; once it is, "mounted" goes to descriptor 3, so that a
// script can wait for it without a clock.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

struct File {
    std::string data;
};

static std::map<std::string, File> files; // by name, all in the root
static size_t read_cap;                   // 0: whole replies, failing flushes

static File *find(const char *path)
{
    if (path[0] != '/')
        return nullptr;
    auto it = files.find(path + 1);
    return it == files.end() ? nullptr : &it->second;
}

static int fs_getattr(const char *path, struct stat *st, fuse_file_info *)
{
    memset(st, 0, sizeof *st);
    if (strcmp(path, "/") == 0) {
        st->st_mode = S_IFDIR | 0755;
        st->st_nlink = 2;
        return 0;
    }
    File *f = find(path);
    if (f == nullptr)
        return -ENOENT;
    st->st_mode = S_IFREG | 0644;
    st->st_nlink = 1;
    st->st_size = static_cast<off_t>(f->data.size());
    return 0;
}

static int fs_readdir(const char *path, void *buf, fuse_fill_dir_t fill, off_t, fuse_file_info *,
                      fuse_readdir_flags)
{
    if (strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buf, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buf, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const auto &entry : files)
        fill(buf, entry.first.c_str(), nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    return 0;
}

static int fs_open(const char *path, fuse_file_info *fi)
{
    fi->fh = 0; // opened again later, to read back: closes cleanly
    return find(path) != nullptr ? 0 : -ENOENT;
}

static int fs_create(const char *path, mode_t, fuse_file_info *fi)
{
    if (find(path) != nullptr && (fi->flags & O_EXCL) != 0)
        return -EEXIST;
    if (strchr(path + 1, '/') != nullptr)
        return -ENOENT;
    files[path + 1].data.clear();
    fi->fh = 1; // opened by its creation: its flush fails
    return 0;
}

static int fs_read(const char *path, char *buf, size_t size, off_t off, fuse_file_info *)
{
    File *f = find(path);
    if (f == nullptr)
        return -ENOENT;
    size_t at = static_cast<size_t>(off);
    if (at >= f->data.size())
        return 0;
    size_t n = std::min(size, f->data.size() - at);
    if (read_cap > 0)
        n = std::min(n, read_cap);
    memcpy(buf, f->data.data() + at, n);
    return static_cast<int>(n);
}

static int fs_write(const char *path, const char *buf, size_t size, off_t off, fuse_file_info *)
{
    File *f = find(path);
    if (f == nullptr)
        return -ENOENT;
    size_t at = static_cast<size_t>(off);
    if (f->data.size() < at + size)
        f->data.resize(at + size);
    memcpy(&f->data[at], buf, size);
    return static_cast<int>(size);
}

static int fs_truncate(const char *path, off_t size, fuse_file_info *)
{
    File *f = find(path);
    if (f == nullptr)
        return -ENOENT;
    f->data.resize(static_cast<size_t>(size));
    return 0;
}

// The fault: what was written is kept, but the close is told it failed.
static int fs_flush(const char *, fuse_file_info *fi)
{
    return fi->fh != 0 && read_cap == 0 ? -EIO : 0;
}

static int fs_unlink(const char *path)
{
    return files.erase(path + 1) > 0 ? 0 : -ENOENT;
}

static void *fs_init(fuse_conn_info *, fuse_config *cfg)
{
    // Every close reaches flush; nothing is cached past it.
    cfg->direct_io = 1;
    const char line[] = "mounted\n";
    if (write(3, line, sizeof line - 1) < 0) {
    }
    close(3);
    return nullptr;
}

int main(int argc, char **argv)
{
    if (argc != 4 && argc != 5) {
        fprintf(stderr, "usage: eiofs INPUT NAME MOUNTPOINT [READ_CAP]\n");
        return 2;
    }
    if (argc == 5)
        read_cap = static_cast<size_t>(strtoul(argv[4], nullptr, 10));
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        fprintf(stderr, "eiofs: cannot read %s\n", argv[1]);
        return 2;
    }
    files[argv[2]].data.assign(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());

    fuse_operations ops{};
    ops.getattr = fs_getattr;
    ops.readdir = fs_readdir;
    ops.open = fs_open;
    ops.create = fs_create;
    ops.read = fs_read;
    ops.write = fs_write;
    ops.truncate = fs_truncate;
    ops.flush = fs_flush;
    ops.unlink = fs_unlink;
    ops.init = fs_init;
    char prog[] = "eiofs";
    char fg[] = "-f";
    char single[] = "-s";
    char *fuse_argv[] = {prog, fg, single, argv[3], nullptr};
    return fuse_main(4, fuse_argv, &ops, nullptr);
}
