// The UI tests run with GDI+ started and the resource cache filled, as the program does.
#include <gtest/gtest.h>

#include "base/GdiplusSession.h"
#include "ui/layer/ResourceCache.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    base::ScopedGdiplus gdiplus;
    if (!gdiplus.IsStarted()) return 1;
    layer::ResInitializer::Initialize();
    int result = RUN_ALL_TESTS();
    layer::ResInitializer::Uninitialize();
    return result;
}
