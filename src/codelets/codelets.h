// The built-in codelets and the accessors their bodies use.
#ifndef VREX_CODELETS_CODELETS_H
#define VREX_CODELETS_CODELETS_H

#include "codelets/codelet_info.h"
#include "codelets/generated/codelet_list.h"
#include "codelets/kernel_io.h"

#endif
