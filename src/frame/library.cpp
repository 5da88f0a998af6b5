// The one-line exports of the library frame. Nothing runs when the library is
// loaded on Linux: every global starts empty and is built on first use.
#include "vrex.h"

const char *vrex_version = "VREX V2.1.3 ($Id: executor,v 1.66 1999/10/26 21:41:29 vrex Exp $)";

int vrex_sizeof_vrex_real(void) { return static_cast<int>(sizeof(vrex_real)); }
