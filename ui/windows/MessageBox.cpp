#include "ui/windows/MessageBox.h"

#include <atomic>

#include "base/ProductConstants.h"

namespace {
std::atomic<bool> gSuppressed{false};
}

void SetMessageBoxSuppressed(bool suppressed) { gSuppressed = suppressed; }
bool IsMessageBoxSuppressed() { return gSuppressed; }

// The system box stands in until the product's own layered dialog exists.
int ShowMessageBox(const wchar_t* text, UINT type) {
    if (gSuppressed) return -1;
    return ::MessageBoxW(::GetActiveWindow(), text, kProductDisplayName, type);
}
