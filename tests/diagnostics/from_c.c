/* Compiled as C by header_from_c_test: the C++ headers must name the C ones. */
#include "qvdynamic.h"
