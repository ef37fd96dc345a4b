// SPDX-License-Identifier: MIT
#include "../platform/process.h"
#include "run.h"

// Initialises the platform layer, which may replace the arguments before run_main gets them.
int main(int argc, char **argv)
{
    plat_init();
    plat_args(&argc, &argv);
    run_main(argc, argv);
}
