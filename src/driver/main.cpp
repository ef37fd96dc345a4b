// SPDX-License-Identifier: MIT
#include "../platform/platform.h"
#include "run.h"

int main(int argc, char **argv)
{
    plat_init();
    plat_args(&argc, &argv);
    run_main(argc, argv);
}
