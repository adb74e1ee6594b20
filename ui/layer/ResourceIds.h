#pragma once
// The ids the resource cache registers at start-up, named where code outside the registration table
// uses them. Image ids are the PNG resource ids of the executable.
namespace layer {

// Images with artwork, by what they show (frames side by side in one PNG).
constexpr int kImageButton = 237;           // 3 frames: normal, hover, pressed
constexpr int kImageSecondaryButton = 241;  // 3 frames
constexpr int kImageDialogButton = 242;     // 3 frames of the message box's button size
constexpr int kImageMessageBox = 244;
constexpr int kImageProgressTrack = 247;
constexpr int kImageCheckBox = 262;           // 8 frames
constexpr int kImageProgressAnimation = 263;  // 50 frames of 154 x 154
constexpr int kImageFinishAnimation = 265;    // 16 frames
constexpr int kImageFinishIdle = 266;
constexpr int kImageStartAnimation = 267;  // 20 frames
constexpr int kImageStartIdle = 268;
constexpr int kImageClose = 301;     // 3 frames
constexpr int kImageMinimize = 302;  // 3 frames
constexpr int kImageBackground = 305;

// The same picture drawn for 200 % screens is resource (id + kDoubleArtworkOffset), where the
// executable has one.
constexpr unsigned kDoubleArtworkOffset = 2000;

// Fonts by pixel size and style (GDI+ styles: 1 bold, 4 underline).
constexpr int kFont8 = 1001;
constexpr int kFont9 = 1002;
constexpr int kFont12 = 1003;
constexpr int kFont12Underline = 1004;
constexpr int kFont12Bold = 1005;
constexpr int kFont14 = 1006;
constexpr int kFont14Underline = 1007;
constexpr int kFont14Bold = 1008;
constexpr int kFont15Bold = 1009;
constexpr int kFont17 = 1010;
constexpr int kFont16 = 1011;
constexpr int kFont18 = 1012;
constexpr int kFont22 = 1013;

constexpr int kCursorHand = 1001;

// The program's icon (16, 32, 48 and 256 pixels), its first icon resource.
constexpr int kProgramIcon = 1;

}  // namespace layer
