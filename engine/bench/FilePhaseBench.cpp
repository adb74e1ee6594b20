// engine_file_bench.exe [list] [FILES FOLDERS [ROUNDS]]: times the uninstall's file phase on a tree of FILES
// files in FOLDERS folders against a plain recursive DeleteFileW/RemoveDirectoryW loop over an
// identical tree, in the same run, and prints both times and their ratio; then the same for the
// registry-list walk, with every file named one by one in the product's file list. Without
// arguments it measures 2,000 files in 20 folders and 20,000 in 200, three rounds each; "list" first
// measures the list walk alone; "100000 1000 3" measures 100,000 files in 1,000 folders (make
// bench-engine BENCH_ARGS="100000 1000 3"). Each median is printed with its cost per file, so that
// sizes can be compared: the cost per file should not grow with the size.
//
// A shared machine makes single timings vary by a third: each round makes both trees afresh and
// runs the two in turn, the loop first in odd rounds and the phase first in even ones, and the
// ratio is taken of the medians.
//
// The file phase runs on a worker thread while this thread pumps messages, so every progress
// report is a synchronous cross-thread send, as in the program; the log is written as in the
// program (one write per line to the file it keeps open).
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/DirectoryWalk.h"
#include "base/Module.h"
#include "base/Owners.h"
#include "base/Path.h"
#include "base/ProductConstants.h"
#include "base/RegistryKey.h"
#include "base/SmartLogger.h"
#include "config/ArchiveEngine.h"
#include "engine/FileRemoval.h"
#include "engine/PathSafety.h"
#include "engine/RemovalScope.h"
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

// Every file of a tree, in walk order.
void Collect(const std::wstring& directory, std::vector<std::wstring>& paths) {
    base::ForEachEntry(directory, L"*", [&](const std::wstring& path, const WIN32_FIND_DATAW& data) {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Collect(path, paths);
        else
            paths.push_back(path);
    });
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <typename Fn>
double Time(Fn fn) {
    Clock::time_point start = Clock::now();
    fn();
    return Seconds(Clock::now() - start);
}

// Times the removal steps of each name alone, adding each step's time to steps: open (by open),
// final-path query, delete mark, close.
template <typename Open>
void TimeRemovalSteps(const std::vector<std::wstring>& names, double steps[4], Open open) {
    for (const std::wstring& name : names) {
        base::UniqueFile handle;
        steps[0] += Time([&] { open(name, handle); });
        steps[1] += Time([&] { FinalPathOf(handle.Get()); });
        steps[2] += Time([&] {
            FILE_DISPOSITION_INFO info = {};
            info.DeleteFile = TRUE;
            ::SetFileInformationByHandle(handle.Get(), FileDispositionInfo, &info, sizeof(info));
        });
        steps[3] += Time([&] { handle.Reset(); });
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs fn on a worker thread while this thread pumps messages, as the program's UI thread does.
template <typename Fn>
void OnWorkerPumping(Fn fn) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fn();
        done = true;
    });
    while (!done) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
    worker.join();
}

bool Gone(const std::wstring& path) { return !base::PathExists(path); }

// The other costs a file may have, each timed alone over a third identical tree (nothing in
// it is deleted until the plain loop takes it at the end, which shows how much two runs of the same
// loop differ).
void PrintWhereTheTimeGoes(const std::wstring& tree, int files, int folders, double phasePerFile) {
    MakeTree(tree, files, folders);
    std::vector<std::wstring> paths;
    double walk = Time([&] { Collect(tree, paths); });
    double present = Time([&] {
        for (const std::wstring& path : paths) ::GetFileAttributesW(ExtendedPath(path).c_str());
    });
    double absent = Time([&] {
        for (const std::wstring& path : paths) ::GetFileAttributesW(ExtendedPath(path + L".gone").c_str());
    });
    double logging = Time([&] {
        for (size_t i = 0; i < paths.size(); ++i) WriteLog(L"DeleteFile:%s suceesss", paths[i].c_str());
    });
    double debugText = Time([&] {
        for (size_t i = 0; i < paths.size(); ++i) ::OutputDebugStringW(L"nProgress=50\n");
    });
    struct Nothing {
        void Call(int) {}
    } nothing;
    double sends = Time([&] {
        OnWorkerPumping([&] {
            for (size_t i = 0; i < paths.size(); ++i) {
                mf_bind_t_1<Nothing, Nothing*, void, int> bind(&Nothing::Call, &nothing, static_cast<int>(i));
                CallOnUIThread(&bind);
            }
        });
    });
    double plainAgain = Time([&] { PlainDelete(tree); });
    // The checked removal of each file as the phase makes it, step by step, on a fourth tree (its
    // folders are left to the plain loop): each file opened by its name from its folder's handle. A
    // plain DeleteFileW is the first and the last step alone: an open with delete access and the
    // close that unlinks.
    std::wstring checkedTree = tree + L"-checked";
    MakeTree(checkedTree, files, folders);
    std::vector<std::wstring> checkedPaths;
    Collect(checkedTree, checkedPaths);
    double steps[4] = {};  // open, final-path query, delete mark, close
    {
        std::vector<std::wstring> names;
        for (const std::wstring& path : checkedPaths) names.push_back(path.substr(checkedTree.size() + 1));
        CRemovalScope held(checkedTree, FinalDirectoryPath(checkedTree));
        TimeRemovalSteps(names, steps,
                         [&held](const std::wstring& name, base::UniqueFile& handle) { held.OpenFile(name, handle); });
    }
    PlainDelete(checkedTree);

    printf("  where the time goes, each alone over the %zu files of a third tree:\n", paths.size());
    printf("    walk of the tree (find first/next)            %8.3f s\n", walk);
    printf("    attribute check, present file                 %8.3f s\n", present);
    printf("    attribute check, missing name                 %8.3f s\n", absent);
    printf("    log line                                      %8.3f s\n", logging);
    printf("    debug text (sent only per distinct value)     %8.3f s\n", debugText);
    printf("    UI-thread send (sent only per distinct value) %8.3f s\n", sends);
    printf("    plain loop again, on this tree                %8.3f s\n", plainAgain);
    double perFile = 1e6 / static_cast<double>(checkedPaths.size() ? checkedPaths.size() : 1);
    printf("  the checked removal of one file, step by step over a fourth tree (microseconds):\n");
    printf(
        "    open (by name from its folder) %.0f, final-path query %.0f, delete mark %.0f, close (unlinks) %.0f:"
        " %.0f in all\n",
        steps[0] * perFile, steps[1] * perFile, steps[2] * perFile, steps[3] * perFile,
        (steps[0] + steps[1] + steps[2] + steps[3]) * perFile);
    printf("    the plain loop's delete, for comparison, per file: %.0f\n", plainAgain * perFile);
    // The one check per file no plain delete makes: where a system opens a link as its target, the
    // final path alone shows that a name led elsewhere.
    printf("    the final-path query is %.0f%% of the file phase's %.0f us per file, the log line %.0f%%\n",
           phasePerFile > 0 ? 100 * steps[1] * perFile / phasePerFile : 0.0, phasePerFile,
           phasePerFile > 0 ? 100 * logging * perFile / phasePerFile : 0.0);
}

// One median pair of the run, for the closing table of costs per file.
struct Line {
    const char* what;
    int files;
    double plain, measured;
};
std::vector<Line> gSummary;

void MeasureSize(CUninstaller& uninstaller, const std::wstring& base, int files, int folders, int rounds) {
    printf("%d files in %d folders, %d round(s):\n", files, folders, rounds);
    std::wstring plainTree = base + L"\\plain", productTree = base + L"\\Vorlix";
    std::vector<double> plainTimes, phaseTimes;
    SilentCallback callback;
    uninstaller.AttachCallback(&callback);
    uninstaller.SetInstallDir(productTree.c_str());
    for (int round = 1; round <= rounds; ++round) {
        MakeTree(plainTree, files, folders);
        MakeTree(productTree, files, folders);
        callback.reports = 0;
        double plain = 0, phase = 0;
        auto runPlain = [&] { plain = Time([&] { PlainDelete(plainTree); }); };
        auto runPhase = [&] { phase = Time([&] { OnWorkerPumping([&] { uninstaller.RunFilePhase(); }); }); };
        if (round % 2) {
            runPlain();
            runPhase();
        } else {
            runPhase();
            runPlain();
        }
        plainTimes.push_back(plain);
        phaseTimes.push_back(phase);
        printf("  round %d: plain loop %.3f s, file phase %.3f s (%d progress reports), %.2fx%s\n", round, plain, phase,
               callback.reports, phase / plain,
               Gone(plainTree) && Gone(productTree) ? "" : "  [a tree was not fully removed]");
    }
    uninstaller.AttachCallback(nullptr);
    double plain = Median(plainTimes), phase = Median(phaseTimes);
    printf(
        "  median: plain loop %.3f s (%.0f us a file), file phase %.3f s (%.0f us a file), ratio %.2fx (target at"
        " most 1.25x)\n",
        plain, plain * 1e6 / files, phase, phase * 1e6 / files, phase / plain);
    gSummary.push_back(Line{"file phase", files, plain, phase});
    PrintWhereTheTimeGoes(base + L"\\probe", files, folders, phase * 1e6 / files);
}

// The registry-list walk: every file of a tree named one by one, relative to the installation
// directory, in the product's file list (App Paths sub-key, 32-bit view), the folders unnamed.
std::vector<std::wstring> ListTree(const std::wstring& root) {
    std::vector<std::wstring> paths;
    Collect(root, paths);
    base::CRegistryKey key;
    if (key.CreateNoLink(HKEY_LOCAL_MACHINE, kFileListKey, KEY_ALL_ACCESS | KEY_WOW64_32KEY) != ERROR_SUCCESS) {
        fprintf(stderr, "engine_file_bench: cannot write the file list\n");
        return paths;
    }
    for (const std::wstring& path : paths) key.SetValue(path.substr(root.size() + 1).c_str(), REG_SZ, L"", 2);
    return paths;
}

void ForgetList() {
    base::CRegistryKey view;
    if (view.Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                  KEY_ALL_ACCESS | KEY_WOW64_32KEY) == ERROR_SUCCESS)
        ::RegDeleteTreeW(view.Get(), L"vuzezira.exe");
}

bool AllFilesGone(const std::vector<std::wstring>& paths) {
    for (const std::wstring& path : paths)
        if (!Gone(path)) return false;
    return true;
}

// The list walk's steps for one listed file, each timed alone over all the names of a fresh listed
// tree (each step leaves the files for the next): first what a full resolution of each name costs
// (the walk pays it only for names that are not plain), then the steps of a plain name.
void PrintWhereTheListTimeGoes(const std::wstring& root, int files, int folders) {
    MakeTree(root, files, folders);
    std::vector<std::wstring> paths = ListTree(root);
    std::vector<std::wstring> names;
    double enumerate = Time([&] {
        base::CRegistryKey key;
        if (key.Open(HKEY_LOCAL_MACHINE, kFileListKey, KEY_READ | KEY_WOW64_32KEY) != ERROR_SUCCESS) return;
        std::wstring name;
        for (DWORD index = 0; key.EnumValueName(index, name, 16384) == ERROR_SUCCESS; ++index) names.push_back(name);
    });
    std::vector<std::wstring> resolved(names.size());
    double resolve = Time([&] {
        for (size_t i = 0; i < names.size(); ++i) ResolveBelow(root, names[i], resolved[i]);
    });
    double attributes = Time([&] {
        for (const std::wstring& path : resolved) ::GetFileAttributesW(ExtendedPath(path).c_str());
    });
    std::wstring scope = FinalDirectoryPath(root);
    double linkCheck = Time([&] {
        for (const std::wstring& path : resolved) {
            base::UniqueFile handle(::CreateFileW(ExtendedPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                  OPEN_EXISTING,
                                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
            FinalPathOf(handle.Get());
        }
    });
    // The steps the walk makes for a plain name: the file opened from the folders held for the
    // name before (one name looked up), its final path, the mark, the close.
    double steps[4] = {};  // open, final-path query, delete mark, close
    {
        CRemovalScope held(root, scope);
        TimeRemovalSteps(names, steps,
                         [&held](const std::wstring& name, base::UniqueFile& handle) { held.OpenFile(name, handle); });
    }
    double logging = Time([&] {
        for (const std::wstring& path : resolved) WriteLog(L"DeleteFile:%s suceesss", path.c_str());
    });
    ForgetList();
    PlainDelete(root);
    double perFile = 1e6 / static_cast<double>(names.size() ? names.size() : 1);
    printf("  where the time goes per listed file, each step alone over the %zu names of another tree (us):\n",
           names.size());
    printf("    value enumeration %.0f\n", enumerate * perFile);
    printf("    full resolution, not made for a plain name: name resolved below the directory %.0f,\n",
           resolve * perFile);
    printf("      attribute check %.0f, link check (open for attributes + final path) %.0f\n", attributes * perFile,
           linkCheck * perFile);
    printf("    a plain name: open from the held folders %.0f, final-path query %.0f, delete mark %.0f,\n",
           steps[0] * perFile, steps[1] * perFile, steps[2] * perFile);
    printf("      close (unlinks) %.0f, log line %.0f: %.0f in all\n", steps[3] * perFile, logging * perFile,
           (enumerate + steps[0] + steps[1] + steps[2] + steps[3] + logging) * perFile);
}

void MeasureListSize(const std::wstring& base, int files, int folders, int rounds) {
    printf("registry list of %d files in %d folders, %d round(s):\n", files, folders, rounds);
    std::wstring plainTree = base + L"\\plain", listedTree = base + L"\\Listed";
    std::vector<double> plainTimes, walkTimes;
    for (int round = 1; round <= rounds; ++round) {
        MakeTree(plainTree, files, folders);
        MakeTree(listedTree, files, folders);
        std::vector<std::wstring> listed = ListTree(listedTree);
        LeftoverList leftovers;
        double plain = 0, walk = 0;
        auto runPlain = [&] { plain = Time([&] { PlainDelete(plainTree); }); };
        auto runWalk = [&] {
            walk = Time([&] { DeleteFilesListedInRegistry(listedTree.c_str(), kFileListKey, leftovers); });
        };
        if (round % 2) {
            runPlain();
            runWalk();
        } else {
            runWalk();
            runPlain();
        }
        bool complete = Gone(plainTree) && AllFilesGone(listed) && leftovers.empty();
        ForgetList();
        PlainDelete(listedTree);  // the unnamed folders
        plainTimes.push_back(plain);
        walkTimes.push_back(walk);
        printf("  round %d: plain loop %.3f s, list walk %.3f s (%zu names), %.2fx%s\n", round, plain, walk,
               listed.size(), walk / plain, complete ? "" : "  [a listed file was not removed]");
    }
    double plain = Median(plainTimes), walk = Median(walkTimes);
    printf(
        "  median: plain loop %.3f s (%.0f us a file), list walk %.3f s (%.0f us a file), ratio %.2fx (target at"
        " most 1.25x)\n",
        plain, plain * 1e6 / files, walk, walk * 1e6 / files, walk / plain);
    gSummary.push_back(Line{"list walk", files, plain, walk});
    PrintWhereTheListTimeGoes(base + L"\\probe-list", files, folders);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    struct Size {
        int files, folders;
    };
    std::vector<Size> sizes{{2000, 20}, {20000, 200}};
    int rounds = 3;
    // "list" first: the registry-list walk alone.
    bool listOnly = argc > 1 && wcscmp(argv[1], L"list") == 0;
    if (listOnly) {
        --argc;
        ++argv;
    }
    if (argc > 1) {
        sizes = {{_wtoi(argv[1]), argc > 2 ? _wtoi(argv[2]) : 200}};
        if (argc > 3) rounds = _wtoi(argv[3]);
    }
    if (sizes[0].files <= 0 || sizes[0].folders <= 0 || rounds <= 0) {
        fprintf(stderr, "usage: engine_file_bench.exe [list] [FILES FOLDERS [ROUNDS]]\n");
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
    if (!LoadArchiveEngine(base::JoinPath(here, kArchiveEngineFile).c_str()) ||
        !task.InitConfig(::GetModuleHandleW(nullptr), 209, L"SETUPCONFIG", kSetupProjectFile) ||
        !CreateUIThreadWindow()) {
        fprintf(stderr, "engine_file_bench: cannot load the configuration (7z.dll beside me?)\n");
        return 1;
    }
    ForgetList();
    if (!listOnly)
        for (const Size& size : sizes) MeasureSize(task.Uninstaller(), base, size.files, size.folders, rounds);
    for (const Size& size : sizes) MeasureListSize(base, size.files, size.folders, rounds);
    printf("cost per file (median over the plain loop's files):\n");
    for (const Line& line : gSummary)
        printf("  %-14s %6d files: plain loop %6.0f us, %-13s %6.0f us, ratio %.2fx\n", line.what, line.files,
               line.plain * 1e6 / line.files, line.what, line.measured * 1e6 / line.files, line.measured / line.plain);
    Logger().CloseFile();
    PlainDelete(base);
    return 0;
}
