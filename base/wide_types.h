// Refuses a build whose file offsets or times are 32 bits wide: there a
// caller log past 2 GiB cannot be read nor a directory listed, and every date
// ends in January 2038. The build asks for _FILE_OFFSET_BITS=64 and
// _TIME_BITS=64; included by failure.h, so every source checks it.
#pragma once

#include <sys/types.h>

#include <ctime>

static_assert(sizeof(off_t) >= 8,
              "off_t is narrower than 64 bits: build with -D_FILE_OFFSET_BITS=64");
static_assert(sizeof(std::time_t) >= 8,
              "time_t is narrower than 64 bits: build with -D_FILE_OFFSET_BITS=64 -D_TIME_BITS=64");
