#include "media/LibraryBinding.h"

void AfterBind(TFFLibrary lib)
{
    // The log sink and the "unicode" protocol join here.
    (void)lib;
}
