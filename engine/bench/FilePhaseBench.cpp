// engine_file_bench.exe [FILES [FOLDERS]]: times the uninstall's file phase on a tree of FILES files
// in FOLDERS folders (default 20000 in 200) against a plain recursive DeleteFileW/RemoveDirectoryW
// loop over an identical tree, in the same run, and prints both times and their ratio.
//
// The file phase runs on a worker thread while this thread pumps messages, so every progress
// report is a synchronous cross-thread send, as in the program; the log is written as in the
// program (one write per line to the file it keeps open).
#include <windows.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

#include "base/Module.h"
#include "base/Owners.h"
#include "base/SmartLogger.h"
#include "config/ArchiveEngine.h"
#include "engine/UIThreadWindow.h"
#include "engine/UninstallTask.h"

namespace {

using Clock = std::chrono::steady_clock;

class SilentCallback : public IUninstallCallback {
public:
    void OnUninstallStart() override {}
    void OnProgress(int) override { ++reports; }
    void OnUninstallEnd() override {}
    void OnRealInstallEnd() override {}
    int reports = 0;
};

bool Write(const std::wstring& path) {
    base::UniqueFile file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return file && ::WriteFile(file.Get(), "vorlix", 6, &written, nullptr);
}

// The product's layout: a few listed top-level files, and the bulk in folders of a listed folder.
void MakeTree(const std::wstring& root, int files, int folders) {
    ::SHCreateDirectoryExW(nullptr, (root + L"\\game").c_str(), nullptr);
    for (const wchar_t* name : {L"vuzezira.exe", L"config.set", L"product", L"wpcore.dll"}) Write(root + L"\\" + name);
    for (int d = 0; d < folders; ++d) {
        wchar_t folder[64];
        _snwprintf(folder, 63, L"\\game\\d%04d", d);
        folder[63] = L'\0';
        ::CreateDirectoryW((root + folder).c_str(), nullptr);
        for (int f = d; f < files; f += folders) {
            wchar_t name[32];
            _snwprintf(name, 31, L"\\f%06d.bin", f);
            name[31] = L'\0';
            Write(root + folder + name);
        }
    }
}

void PlainDelete(const std::wstring& directory) {
    WIN32_FIND_DATAW data;
    base::UniqueFind find(::FindFirstFileW((directory + L"\\*").c_str(), &data));
    if (find) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring path = directory + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                PlainDelete(path);
            else
                ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find.Get(), &data));
    }
    find.Reset();
    ::RemoveDirectoryW(directory.c_str());
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
    int files = argc > 1 ? _wtoi(argv[1]) : 20000;
    int folders = argc > 2 ? _wtoi(argv[2]) : 200;
    if (files <= 0 || folders <= 0) {
        fprintf(stderr, "usage: engine_file_bench.exe [FILES [FOLDERS]]\n");
        return 2;
    }
    base::RestrictLibrarySearchToSystem32();
    _wsetlocale(LC_ALL, L"chs");
    base::ScopedCoInitialize com;
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    std::wstring base = std::wstring(temp) + L"uninst-file-bench";
    PlainDelete(base);
    ::CreateDirectoryW(base.c_str(), nullptr);
    Logger().SetLogFile((base + L"\\bench.log").c_str());

    std::wstring here = base::ModuleDirectory();
    CUninstallTask task;
    if (!LoadArchiveEngine((here + L"\\7z.dll").c_str()) ||
        !task.InitConfig(::GetModuleHandleW(nullptr), 209, L"SETUPCONFIG", L"ziver.olvaneprj") ||
        !CreateUIThreadWindow()) {
        fprintf(stderr, "engine_file_bench: cannot load the configuration (7z.dll beside me?)\n");
        return 1;
    }

    std::wstring plainTree = base + L"\\plain", productTree = base + L"\\Vorlix";
    printf("making two trees of %d files in %d folders...\n", files, folders);
    MakeTree(plainTree, files, folders);
    MakeTree(productTree, files, folders);

    Clock::time_point start = Clock::now();
    PlainDelete(plainTree);
    Clock::duration plain = Clock::now() - start;

    CUninstaller& uninstaller = task.Uninstaller();
    SilentCallback callback;
    uninstaller.AttachCallback(&callback);
    uninstaller.SetInstallDir(productTree.c_str());
    std::atomic<bool> done{false};
    start = Clock::now();
    std::thread worker([&] {
        uninstaller.RunFilePhase();
        done = true;
    });
    while (!done) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    worker.join();
    Clock::duration phase = Clock::now() - start;
    uninstaller.AttachCallback(nullptr);

    bool gone = ::GetFileAttributesW(productTree.c_str()) == INVALID_FILE_ATTRIBUTES &&
                ::GetFileAttributesW(plainTree.c_str()) == INVALID_FILE_ATTRIBUTES;
    printf("plain recursive delete: %.3f s\n", Seconds(plain));
    printf("uninstall file phase:   %.3f s (%d progress reports)\n", Seconds(phase), callback.reports);
    printf("ratio: %.2fx (target at most 1.25x)%s\n", Seconds(phase) / Seconds(plain),
           gone ? "" : "  [a tree was not fully removed]");

    // Where the time goes: the per-file costs of the phase, each measured alone as often as there
    // were files.
    start = Clock::now();
    for (int i = 0; i < files; ++i) WriteLog(L"DeleteFile:%s suceesss", L"C:\\bench\\f000000.bin");
    Clock::duration logging = Clock::now() - start;
    start = Clock::now();
    for (int i = 0; i < files; ++i) ::OutputDebugStringW(L"nProgress=50\n");
    Clock::duration debugText = Clock::now() - start;
    struct Nothing {
        void Call(int) {}
    } nothing;
    done = false;
    start = Clock::now();
    std::thread sender([&] {
        for (int i = 0; i < files; ++i) {
            mf_bind_t_1<Nothing, Nothing*, void, int> bind(&Nothing::Call, &nothing, i);
            CallOnUIThread(&bind);
        }
        done = true;
    });
    while (!done) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    sender.join();
    Clock::duration sends = Clock::now() - start;
    printf("per-file costs, %d times each: log line %.3f s, debug text %.3f s, UI-thread send %.3f s\n", files,
           Seconds(logging), Seconds(debugText), Seconds(sends));
    PlainDelete(base);
    return 0;
}
