// SPDX-License-Identifier: MIT
// The faults the test build of the tool is asked for. SFXTAIL_FAULT lists
// the calls to fail, as in "read=3,close=1": the third read reports an
// error, the first close does.
//   read, write   a read of the input (also a splice out of it) or a write
//                 of the output (also a splice into it) reports an error
//   seek, tell, close, alloc
//                 that call of the files layer, or the allocation, fails
//   stamp         a look at the input's size and time fails
//   hole          a lookup of the input's next hole loses the file position
//   eof           a read returns 0, as at the end of the input
//   grown         a look at the input's size sees it one byte longer
//   pipe          the copy's pipe cannot be made
//   nosplice_in, nosplice_out
//                 a splice out of the input, or into the output, is refused
//                 (EINVAL), as by a file system that takes none
//   stop          (Windows) Ctrl-C reaches the console handler just before
//                 that creation of the output
//   notmpfile     (Linux) that creation of the output without a name is
//                 refused (EOPNOTSUPP), as by a file system that has none:
//                 the output is made under its name instead
//   rewrite       just after that read of the input (a splice or a shared
//                 range out of it counted too), another program rewrites
//                 it in place with the bytes of the file beside it named
//                 as it is with ".NEW" added, and sets its modification
//                 time back: size and time as they were
//   run           just after that read of the input, the shell command in
//                 SFXTAIL_RUN runs (in the tool's folder), and the tool
//                 goes on once it has ended: another program at work
//                 during the search or the copy
// A failed close still releases the descriptor, as a close reporting a
// deferred write error does.
//
// SFXTAIL_SHORT_READ=N, apart from the faults, caps every read of the
// input at N bytes (its splices and shared ranges too), as a file system
// that serves short pieces anywhere in the file does (FUSE, network file
// systems): the run must come out the same.
#ifndef SFXTAIL_TEST_FAULTS_H
#define SFXTAIL_TEST_FAULTS_H

enum Op {
    OP_READ,
    OP_SEEK,
    OP_TELL,
    OP_STAMP,
    OP_WRITE,
    OP_CLOSE,
    OP_ALLOC,
    OP_EOF,
    OP_GROWN,
    OP_PIPE,
    OP_NOSPLICE_IN,
    OP_NOSPLICE_OUT,
    OP_STOP,
    OP_HOLE,
    OP_REWRITE,
    OP_NOTMPFILE,
    OP_RUN,
    OP_COUNT
};

// Counts a call of op; true when it is the one to fail.
bool faulty(Op op);

// The most a read of the input may move: len, or less in the short-read
// mode.
long short_read(long len);

// What other programs do meanwhile: the input's name, noted at its open,
// and what every read of the input calls after it.
void note_input(const char *path);
void after_input_read();

#endif
