// SPDX-License-Identifier: MIT
// The real POSIX layer with its plat_exit renamed out of the way: the fuzz
// target supplies the one the core calls, which returns to the fuzzer.
#define plat_exit posix_plat_exit
#include "../../src/platform/posix.cpp"
