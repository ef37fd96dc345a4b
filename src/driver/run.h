#ifndef SFXTAIL_RUN_H
#define SFXTAIL_RUN_H

// One whole run over the command line; never returns.
[[noreturn]] void run_main(int argc, char **argv);
// The program's base name for the usage line, from argv[0].
void derive_prog_name(const char *argv0);

#endif
