#pragma once
// A check box: an eight-frame box strip (four states unchecked, the same four checked) at the left
// edge, vertically centred, and the text to its right.
#include "ui/layer/LayerButtonCtrl.h"

namespace layer {

class CLayerCheckboxCtrl : public CLayerButtonCtrl {
public:
    CLayerCheckboxCtrl() {
        type_ = kLayerCheckbox;
        dragThrough_ = 0;
        format_ = 0x1001;
    }

    void SetCheck(int checked, int redraw);
    int GetCheck() const { return checked_; }
    void SetToggleOnClick(int toggle) { toggleOnClick_ = toggle; }

    void Paint(HDC hdc) override;
    void OnLButtonUp(UINT flags, int x, int y, BOOL* handled) override;
    // Toggles (when it toggles on click) before its click is posted, as a click does.
    void Activate() override;

private:
    int checked_ = 0;
    int toggleOnClick_ = 1;
};

}  // namespace layer
