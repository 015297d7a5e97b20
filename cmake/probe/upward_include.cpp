// Compiled against the engine alone by the test build.UpwardIncludeDoesNotCompile: the pad
// sits above the engine, so its header must not be found.
#include "pad/pad.h"
