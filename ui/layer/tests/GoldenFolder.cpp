// One subsystem's golden images: built once per set, with UNINST_GOLDEN_DIR naming its folder.
#include "ui/layer/tests/LayerTestSupport.h"

const char* layer_test::GoldenFolder() { return UNINST_GOLDEN_DIR; }
