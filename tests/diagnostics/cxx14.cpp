// Compiled as C++14 by header_cxx14_test: the headers must stop with one
// clear message.
#include "qvdynamic.h"
