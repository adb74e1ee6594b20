// Where a window opens: centred over an area and kept inside a work area, on monitors anywhere in
// the virtual screen.
#include <gtest/gtest.h>

#include "ui/layer/Placement.h"

namespace {

struct Placed {
    const char* name;
    SIZE size;
    RECT over;
    RECT inside;
    POINT expected;
};

TEST(Placement, CentresOverTheAreaAndStaysInsideTheWorkArea) {
    const RECT primary = {0, 0, 1920, 1040};  // a taskbar of 40 px at the bottom
    const Placed cases[] = {
        {"PrimaryMonitor", {450, 491}, primary, primary, {735, 275}},
        {"MonitorOnTheRight", {450, 491}, {1920, 0, 3840, 1080}, {1920, 0, 3840, 1080}, {2655, 295}},
        {"MonitorOnTheLeftAtNegativeX", {450, 491}, {-1280, 0, 0, 1024}, {-1280, 0, 0, 1024}, {-865, 267}},
        {"MonitorAboveAtNegativeY", {450, 491}, {0, -1080, 1920, 0}, {0, -1080, 1920, 0}, {735, -785}},
        {"TaskbarOnTheLeftOfTheWorkArea", {450, 491}, {60, 0, 1920, 1080}, {60, 0, 1920, 1080}, {765, 295}},
        {"OddSizesHalvedDown", {451, 491}, {0, 0, 1001, 1001}, {0, 0, 1001, 1001}, {275, 255}},
        // Larger than the work area: its top-left corner stays visible, wherever the monitor is.
        {"WiderThanTheWorkArea", {900, 400}, {-800, 0, 0, 600}, {-800, 0, 0, 600}, {-800, 100}},
        {"TallerThanTheWorkArea", {450, 700}, {0, -600, 800, 0}, {0, -600, 800, 0}, {175, -600}},
        {"LargerBothWays", {2000, 1200}, primary, primary, {0, 0}},
        // Centred over an owner near a work area's edge: pulled back inside.
        {"OwnerAtTheRightEdge", {300, 200}, {1800, 100, 2000, 300}, primary, {1620, 100}},
        {"OwnerAboveTheTopEdge", {300, 200}, {100, -150, 500, 50}, primary, {150, 0}},
        {"OwnerBelowTheBottomEdge", {300, 200}, {100, 1000, 500, 1200}, primary, {150, 840}},
    };
    for (const Placed& c : cases) {
        const POINT at = layer::CentredPosition(c.size, c.over, c.inside);
        EXPECT_EQ(at.x, c.expected.x) << c.name;
        EXPECT_EQ(at.y, c.expected.y) << c.name;
    }
}

}  // namespace
