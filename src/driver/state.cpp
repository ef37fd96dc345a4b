// SPDX-License-Identifier: MIT
#include "state.h"

// Storage the driver and extraction share; run_start resets all but in_stamp, which in_stamped
// guards.
char prog_name[NAME_SIZE];
char in_name[NAME_SIZE];
char out_name[OUT_NAME_SIZE];
int in_fd = -1;
FileStamp in_stamp;
bool in_stamped;
int out_fd = -1;
uint8_t *work_buf = nullptr;
