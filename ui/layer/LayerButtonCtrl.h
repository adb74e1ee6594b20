#pragma once
// A push button: a face strip with the frames normal, hover, pressed, disabled, and centred text.
// A press always ends in a click, wherever the button is released.
#include "ui/layer/LayerControlBase.h"

namespace layer {

class CImage;

// What Enter and Esc press in a window: its default button and its cancel (close) button.
enum class KeyRole { kNone, kDefault, kCancel };

class CLayerButtonCtrl : public CLayerControlBase {
public:
    enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };

    CLayerButtonCtrl() : CLayerControlBase(kLayerButton) { dragThrough_ = 0; }

    void SetImage(CImage* image) { image_ = image; }
    CImage* GetImage() const { return image_; }
    int GetState() const;
    void SetKeyRole(KeyRole role) { keyRole_ = role; }
    KeyRole GetKeyRole() const { return keyRole_; }
    // The keyboard's press: what a click does (nothing while disabled).
    virtual void Activate();

    void Paint(HDC hdc) override;
    void OnMouseEnter(UINT flags, int x, int y) override;
    void OnMouseMove(UINT flags, int x, int y) override;
    void OnMouseLeave() override;
    void OnLButtonDown(UINT flags, int x, int y, BOOL* handled) override;
    void OnLButtonUp(UINT flags, int x, int y, BOOL* handled) override;

protected:
    void SetHover();
    void ClearPressed();

    CImage* image_ = nullptr;
    KeyRole keyRole_ = KeyRole::kNone;
};

// The control as a button (check boxes are buttons too), or null: the controls that take the focus.
inline CLayerButtonCtrl* AsButton(ILayerControl* control) {
    if (!control) return nullptr;
    const int type = control->GetType();
    return type == kLayerButton || type == kLayerCheckbox ? static_cast<CLayerButtonCtrl*>(control) : nullptr;
}

}  // namespace layer
