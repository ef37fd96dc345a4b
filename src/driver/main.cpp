#include "../platform/platform.h"
#include "run.h"

int main(int argc, char **argv)
{
    plat_init();
    run_main(argc, argv);
}
