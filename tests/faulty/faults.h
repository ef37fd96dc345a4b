// SPDX-License-Identifier: MIT
// The faults the test build of the tool is asked for. SFXTAIL_FAULT lists
// them, separated by commas, each as the call and where it is made:
// CALL@PLACE, or CALL@PLACE:N for the Nth call there (the first without).
// "read@36,close@out": the read of the input that starts at offset 36
// reports an error, and so does the close of the output.
//
// Places:
//   OFFSET   the input's offset where the call is made: where a read starts,
//            where a seek goes to, what a tell would answer
//   search   on the input, from the search's first call (it asks where it
//            starts) until the output is created
//   copy     on the input (or, for pipe, at all) once the output is created
//   in, out  on the input, on the output, wherever in the run
//   buffer   the work buffer's allocation
//
// Calls:
//   read     a read of the input (also a splice out of it, or a shared
//            range) reports an error; at OFFSET, search, copy, in
//   eof      such a read returns 0, as at the end of the input; the same
//   write    a write of the output (also a splice into it) reports an
//            error; at out
//   seek, tell
//            that call on the input fails; at OFFSET, search, copy, in
//   stamp    a look at the input's size and time fails; at copy, in
//   grown    such a look sees the input one byte longer; at copy, in
//   close    the close fails (the descriptor is released all the same, as
//            by a close reporting a deferred write error); at in, out
//   hole     a lookup of the input's next hole loses the file position; at
//            search, in
//   alloc    the allocation fails; at buffer
//   pipe     the copy's pipe cannot be made; at copy
//   nosplice a splice out of the input, or into the output, is refused
//            (EINVAL), as by a file system that takes none; at in, out
//   noclone  a clone of the archive's blocks is refused (EOPNOTSUPP); at out
//   clone_cut
//            a clone stops part way: half the range is in the output, then
//            it fails (ENOSPC); at out
//   truncate the output cannot be emptied again; at out
//   server   the output's file system is taken for one that copies on the
//            server's side (NFS, SMB); at out
//   stop     (Windows) Ctrl-C reaches the console handler just before the
//            output is created; at out
//   notmpfile
//            (Linux) the output's creation without a name is refused
//            (EOPNOTSUPP), as by a file system that has none: it is made
//            under its name instead; at out
//   rewrite  just after such a read of the input, another program rewrites
//            it in place with the bytes of the file beside it named as it
//            is with ".NEW" added, and sets its modification time back:
//            size and time as they were; at OFFSET, search, copy, in
//   run      just after such a read, the shell command in SFXTAIL_RUN runs
//            in the tool's folder, and the tool goes on once it has ended:
//            another program at work during the search or the copy; the
//            same places
//
// SFXTAIL_SHORT_READ=N, apart from the faults, caps every read of the
// input at N bytes (its splices and shared ranges too), as a file system
// that serves short pieces anywhere in the file does (FUSE, network file
// systems): the run must come out the same.
//
// A fault that is not understood ends the run at its first call with
// status 98, and one that the run never reached ends it at its exit with
// status 97, each with a line on stderr: a row can only pass by failing
// the very call it names.
#ifndef SFXTAIL_TEST_FAULTS_H
#define SFXTAIL_TEST_FAULTS_H

#include <cstdint>

enum Op {
    OP_READ,
    OP_EOF,
    OP_WRITE,
    OP_SEEK,
    OP_TELL,
    OP_STAMP,
    OP_GROWN,
    OP_CLOSE,
    OP_HOLE,
    OP_ALLOC,
    OP_PIPE,
    OP_NOSPLICE,
    OP_STOP,
    OP_NOCLONE,
    OP_CLONE_CUT,
    OP_TRUNCATE,
    OP_SERVER,
    OP_NOTMPFILE,
    OP_REWRITE,
    OP_RUN,
    OP_COUNT
};

// What the wrappers tell of the run: the input's and the output's
// descriptors once they exist, and a tell on fd, with which the search
// starts.
void fault_input(int fd);
void fault_output(int fd);
void fault_told(int fd);

// A call of op on fd (-1 for none) at the input's offset (-1 where it does
// not matter); true when it is one to fail.
bool faulty(Op op, int fd, int64_t offset = -1);

// Whether a read of the input on fd at offset meets its end: where an eof
// fault was made, and at and after that offset from then on, as on a file
// cut short there.
bool input_ends(int fd, int64_t offset);

// At the exit: false, after a line on stderr, when a fault was never made.
bool faults_all_made();

// The most a read of the input may move: len, or less in the short-read
// mode.
long short_read(long len);

// What other programs do meanwhile (meanwhile.cpp): the input's name,
// noted at its open, and what every read of the input on fd that started
// at offset calls after it.
void note_input(const char *path);
void after_input_read(int fd, int64_t offset);

#endif
