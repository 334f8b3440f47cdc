// svdlib: the library the program loads by name for overwriting removal.
#include "wipe.h"

// Built without exceptions: nothing can escape to the caller.
extern "C" __attribute__((visibility("default"))) bool WipeFile(const char* fileName)
{
    return svd::Wipe(fileName);
}
