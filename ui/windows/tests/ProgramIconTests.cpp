// The program's icon as Explorer, the taskbar and Alt+Tab find it: the first icon resource of the
// built Uninstall.exe, with an image for each size the shell asks for.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "base/GdiOwners.h"
#include "base/Owners.h"
#include "ui/layer/ResourceIds.h"

namespace {

const wchar_t kUninstallExe[] = UNINST_EXE_PATH;

struct IconTraits {
    using Value = HICON;
    static Value Invalid() { return nullptr; }
    static void Close(Value v) { ::DestroyIcon(v); }
};
using UniqueIcon = base::UniqueResource<IconTraits>;

// The width of the icon's colour image, 0 when it has none.
int IconWidth(HICON icon) {
    ICONINFO info = {};
    if (!::GetIconInfo(icon, &info)) return 0;
    base::UniqueBitmap color(info.hbmColor), mask(info.hbmMask);
    BITMAP bitmap = {};
    if (!color || !::GetObjectW(color.Get(), sizeof(bitmap), &bitmap)) return 0;
    return bitmap.bmWidth;
}

BOOL CALLBACK NoteName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
    // Names are only valid during the call: a numbered name is kept as its number, a text one as -1.
    reinterpret_cast<std::vector<int>*>(param)->push_back(
        IS_INTRESOURCE(name) ? static_cast<int>(reinterpret_cast<ULONG_PTR>(name)) : -1);
    return TRUE;
}

#pragma pack(push, 2)
struct GroupIconEntry {  // GRPICONDIRENTRY of an RT_GROUP_ICON resource
    BYTE width, height, colorCount, reserved;
    WORD planes, bitCount;
    DWORD bytesInRes;
    WORD id;
};
#pragma pack(pop)

TEST(ProgramIcon, IsTheFirstIconOfUninstallExeIn16_32_48And256Pixels) {
    base::UniqueModule exe(
        ::LoadLibraryExW(kUninstallExe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(exe) << ::GetLastError();

    std::vector<int> groups;
    ::EnumResourceNamesW(exe.Get(), RT_GROUP_ICON, &NoteName, reinterpret_cast<LONG_PTR>(&groups));
    ASSERT_FALSE(groups.empty());
    EXPECT_EQ(layer::kProgramIcon, groups.front());

    HRSRC found = ::FindResourceW(exe.Get(), MAKEINTRESOURCEW(layer::kProgramIcon), RT_GROUP_ICON);
    ASSERT_NE(nullptr, found);
    const auto* directory = static_cast<const BYTE*>(::LockResource(::LoadResource(exe.Get(), found)));
    ASSERT_NE(nullptr, directory);
    const WORD count = *reinterpret_cast<const WORD*>(directory + 4);
    ASSERT_EQ(::SizeofResource(exe.Get(), found), 6u + count * sizeof(GroupIconEntry));
    std::set<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        GroupIconEntry entry;
        std::memcpy(&entry, directory + 6 + i * sizeof(GroupIconEntry), sizeof(entry));
        const int width = entry.width ? entry.width : 256;  // 0 stands for 256
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(32, entry.bitCount) << width;
        sizes.insert(width);
    }
    EXPECT_EQ((std::set<int>{16, 32, 48, 256}), sizes);

    // The image the system picks for each size is drawn at that size, and loads as an icon.
    for (int size : {16, 32, 48, 256}) {
        const int id = ::LookupIconIdFromDirectoryEx(const_cast<BYTE*>(directory), TRUE, size, size, LR_DEFAULTCOLOR);
        HRSRC image = ::FindResourceW(exe.Get(), MAKEINTRESOURCEW(id), RT_ICON);
        ASSERT_NE(nullptr, image) << size;
        const auto* bits = static_cast<const BYTE*>(::LockResource(::LoadResource(exe.Get(), image)));
        ASSERT_NE(nullptr, bits) << size;
        ASSERT_GE(::SizeofResource(exe.Get(), image), 24u) << size;
        LONG width = 0;
        if (std::memcmp(bits, "\x89PNG", 4) == 0)
            width = (bits[16] << 24) | (bits[17] << 16) | (bits[18] << 8) | bits[19];  // IHDR, big-endian
        else
            width = reinterpret_cast<const BITMAPINFOHEADER*>(bits)->biWidth;
        EXPECT_EQ(size, width);

        UniqueIcon icon(static_cast<HICON>(
            ::LoadImageW(exe.Get(), MAKEINTRESOURCEW(layer::kProgramIcon), IMAGE_ICON, size, size, 0)));
        ASSERT_TRUE(icon) << size;
        EXPECT_EQ(size, IconWidth(icon.Get())) << size;
    }
}

}  // namespace
