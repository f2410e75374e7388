// Compiled by header_warnings_test with the warnings a module's build may
// turn on, as errors: every public header must pass them.
#include "qvdynamic.h"
#include "qvdynamic/ostream.h"
#include "qvdynamic_conformance.h"

int main() { return VarData(1.0).ToDouble() == 1.0 ? 0 : 1; }
