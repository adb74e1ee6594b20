/*
 * Extracts a 7z archive with a separately loaded 7-Zip engine library. Load takes the library
 * once, by full path; each Extract opens or duplicates the archive file and passes it to
 * ExtractFile. ExtractFile gets the 7z handler from the engine's exported CreateObject, wraps the
 * file in a FileInStream and opens it with an OpenCallback. The engine's extraction then asks an
 * ExtractCallback for one output stream per item; the callback checks the item's path, makes its
 * folders and creates the file. A refused path, failed file step or item result other than kOK
 * fails the whole extraction.
 */
#include "config/ArchiveEngine.h"

#include <shlobj.h>

#include <cstdio>
#include <cwctype>
#include <initializer_list>
#include <string>

#include "base/ComPtr.h"
#include "base/Path.h"
#include "base/Singleton.h"
#include "config/SevenZipInterfaces.h"

namespace {

using CreateObjectFn = HRESULT(WINAPI*)(const GUID* classId, const GUID* interfaceId, void** object);

// The engine's 7z format handler.
const GUID kClsid7zHandler = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x07, 0x00, 0x00}};

// Answers QueryInterface for IUnknown and the listed interfaces of a small COM object.
template <typename Object, typename Interface>
HRESULT AnswerInterface(Object* object, Interface* primary, REFIID iid, void** out,
                        std::initializer_list<const IID*> ids) {
    // Works like QueryInterface: out is cleared before any refusal. A match hands back primary
    // with one reference added, which the caller must Release. The same primary pointer answers
    // IUnknown and every listed interface.
    if (!out) return E_POINTER;
    *out = nullptr;
    bool known = iid == IID_IUnknown;
    for (const IID* id : ids) known = known || iid == *id;
    if (!known) return E_NOINTERFACE;
    *out = primary;
    object->AddRef();
    return S_OK;
}

// Reference counting shared by the small COM objects handed to the engine.
template <typename Derived>
class RefCounted {
public:
    ULONG AddRefImpl() { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }
    // The count changes atomically. The call that takes it to zero deletes the object as Derived,
    // whose destructor is private and reached only through the friend declaration, so no other
    // code can delete it while references are held.
    ULONG ReleaseImpl() {
        LONG left = ::InterlockedDecrement(&refs_);
        if (left == 0) delete static_cast<Derived*>(this);
        return static_cast<ULONG>(left);
    }

private:
    // Starts at 1, the reference owned by whoever created the object with new, so a fresh object
    // is deleted by one Release.
    LONG refs_ = 1;
};

// Reads the archive for the engine from a file it owns; the file closes when the last reference
// goes.
class FileInStream final : public sevenzip::IInStream, private RefCounted<FileInStream> {
    friend class RefCounted<FileInStream>;

public:
    explicit FileInStream(base::UniqueFile file) : file_(std::move(file)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return AnswerInterface(this, static_cast<sevenzip::IInStream*>(this), iid, out,
                               {&__uuidof(sevenzip::ISequentialInStream), &__uuidof(sevenzip::IInStream)});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    // At the end of the file a synchronous ReadFile succeeds with zero bytes, so the engine sees
    // S_OK with a processed size of 0. processedSize is set on failure too, to what was read.
    HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processedSize) override {
        DWORD read = 0;
        BOOL ok = ::ReadFile(file_.Get(), data, size, &read, nullptr);
        if (processedSize) *processedSize = read;
        return ok ? S_OK : HRESULT_FROM_WIN32(::GetLastError());
    }
    HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition) override {
        // seekOrigin 0, 1 and 2 are passed to SetFilePointerEx unchanged as FILE_BEGIN,
        // FILE_CURRENT and FILE_END; anything above is refused.
        if (seekOrigin > FILE_END) return STG_E_INVALIDFUNCTION;
        LARGE_INTEGER distance, position;
        distance.QuadPart = offset;
        if (!::SetFilePointerEx(file_.Get(), distance, &position, seekOrigin))
            return HRESULT_FROM_WIN32(::GetLastError());
        if (newPosition) *newPosition = static_cast<UINT64>(position.QuadPart);
        return S_OK;
    }

private:
    ~FileInStream() = default;
    base::UniqueFile file_;
};

// Writes one item's bytes to a file handle it borrows.
class FileOutStream final : public sevenzip::ISequentialOutStream, private RefCounted<FileOutStream> {
    friend class RefCounted<FileOutStream>;

public:
    explicit FileOutStream(HANDLE file) : file_(file) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return AnswerInterface(this, static_cast<sevenzip::ISequentialOutStream*>(this), iid, out,
                               {&__uuidof(sevenzip::ISequentialOutStream)});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processedSize) override {
        DWORD written = 0;
        BOOL ok = ::WriteFile(file_, data, size, &written, nullptr);
        if (processedSize) *processedSize = written;
        return ok ? S_OK : HRESULT_FROM_WIN32(::GetLastError());
    }

private:
    ~FileOutStream() = default;
    HANDLE file_;  // owned by the extract callback, which closes it after the item's result
};

// Without a password: an encrypted archive fails to open.
class OpenCallback final : public sevenzip::IArchiveOpenCallback, private RefCounted<OpenCallback> {
    friend class RefCounted<OpenCallback>;

public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return AnswerInterface(this, static_cast<sevenzip::IArchiveOpenCallback*>(this), iid, out,
                               {&__uuidof(sevenzip::IArchiveOpenCallback)});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }
    // Progress reports made while opening are accepted and ignored.
    HRESULT STDMETHODCALLTYPE SetTotal(const UINT64*, const UINT64*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64*, const UINT64*) override { return S_OK; }

private:
    ~OpenCallback() = default;
};

// An item path from the archive is used only when it stays below the target folder. A component
// made only of dots and spaces is refused whatever its length: the file system may read "..." or
// ". ." as a step up.
bool IsSafeRelativePath(const std::wstring& path) {
    // Empty paths, paths starting at a root ("\x") and any colon (a drive such as "C:x", or a
    // stream name) are refused before the components are looked at.
    if (path.empty() || path[0] == L'\\' || path.find(L':') != std::wstring::npos) return false;
    size_t start = 0;
    // The loop runs while start <= size, so the piece after the last backslash is checked too. An
    // empty piece from a trailing or doubled backslash has no character other than dots and
    // spaces, so it is refused. Example: "a\b" checks "a", then "b", and ends with start 4 > 3;
    // "a\" checks "a", then "", and answers false; "a\..\b" fails on "..".
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        std::wstring component = path.substr(start, end - start);
        if (component.find_first_not_of(L". ") == std::wstring::npos) return false;
        start = end + 1;
    }
    return true;
}

// The engine's per-item partner during extraction: GetStream prepares an item's file and
// SetOperationResult finishes it. At most one item file is open at a time, held in file_ with its
// path, time and attributes.
class ExtractCallback final : public sevenzip::IArchiveExtractCallback, private RefCounted<ExtractCallback> {
    friend class RefCounted<ExtractCallback>;

public:
    ExtractCallback(sevenzip::IInArchive* archive, std::wstring folder)
        : archive_(archive), folder_(std::move(folder)) {}

    bool Failed() const { return failed_; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return AnswerInterface(this, static_cast<sevenzip::IArchiveExtractCallback*>(this), iid, out,
                               {&__uuidof(sevenzip::IProgress), &__uuidof(sevenzip::IArchiveExtractCallback)});
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AddRefImpl(); }
    ULONG STDMETHODCALLTYPE Release() override { return ReleaseImpl(); }

    HRESULT STDMETHODCALLTYPE SetTotal(UINT64) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64*) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, sevenzip::ISequentialOutStream** outStream,
                                        INT32 askExtractMode) override {
        if (!outStream) return E_POINTER;
        *outStream = nullptr;
        // The previous item's file is also finished here, in case the engine moves on without
        // calling SetOperationResult for it.
        FinishFile();
        // For test or skip modes no stream is given, and S_OK lets the engine go on without
        // writing.
        if (askExtractMode != sevenzip::kExtract) return S_OK;

        std::wstring relative;
        bool isDir = false;
        // Reset here so that an item without a time or attributes does not take those of the item
        // before it.
        hasTime_ = hasAttributes_ = false;
        PROPVARIANT value;
        ::PropVariantInit(&value);
        // Each property is used only when the engine answers S_OK with the expected variant type.
        // Otherwise the default stays (empty path, not a directory, no attributes, no time), and
        // an empty path is then refused.
        if (archive_->GetProperty(index, sevenzip::kpidPath, &value) == S_OK && value.vt == VT_BSTR && value.bstrVal)
            relative = value.bstrVal;
        ::PropVariantClear(&value);
        if (archive_->GetProperty(index, sevenzip::kpidIsDir, &value) == S_OK && value.vt == VT_BOOL)
            isDir = value.boolVal != VARIANT_FALSE;
        ::PropVariantClear(&value);
        if (archive_->GetProperty(index, sevenzip::kpidAttrib, &value) == S_OK && value.vt == VT_UI4) {
            attributes_ = value.ulVal;
            hasAttributes_ = true;
        }
        ::PropVariantClear(&value);
        if (archive_->GetProperty(index, sevenzip::kpidMTime, &value) == S_OK && value.vt == VT_FILETIME) {
            modified_ = value.filetime;
            hasTime_ = true;
        }
        ::PropVariantClear(&value);

        // Archives may use forward slashes. Turning them into backslashes before the check means
        // that "../x" is caught as "..\x".
        for (wchar_t& c : relative)
            if (c == L'/') c = L'\\';
        if (!IsSafeRelativePath(relative)) return Fail();
        std::printf("Extracting file: %ls\n", relative.c_str());

        std::wstring target = folder_ + L"\\" + relative;
        // The folder to create is the item itself for a directory, otherwise everything before the
        // last backslash. Example: with folder_ "C:\t", item "a\b.txt" gives target "C:\t\a\b.txt"
        // and directory "C:\t\a"; a top-level "b.txt" gives directory "C:\t".
        std::wstring directory = isDir ? target : target.substr(0, target.find_last_of(L'\\'));
        int created = ::SHCreateDirectoryExW(nullptr, directory.c_str(), nullptr);
        // A folder that exists already is fine; any other error fails the item and the whole
        // extraction.
        if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS && created != ERROR_FILE_EXISTS) return Fail();
        if (isDir) {
            // A directory's attributes are applied at once with FILE_ATTRIBUTE_DIRECTORY added;
            // its time is not set.
            if (hasAttributes_) ::SetFileAttributesW(target.c_str(), WindowsAttributes() | FILE_ATTRIBUTE_DIRECTORY);
            return S_OK;
        }

        // A file left at the target is replaced: its read-only bit is cleared so that DeleteFileW
        // can remove it. A directory in the way fails the item.
        DWORD existing = ::GetFileAttributesW(target.c_str());
        if (existing != INVALID_FILE_ATTRIBUTES) {
            if (existing & FILE_ATTRIBUTE_DIRECTORY) return Fail();
            ::SetFileAttributesW(target.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
            if (!::DeleteFileW(target.c_str())) return Fail();
        }
        // CREATE_NEW with no sharing: the create fails if something appeared at the name after the
        // delete, and nothing else can open the file while it is written.
        file_.Reset(
            ::CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file_) return Fail();
        filePath_ = target;
        *outStream = new FileOutStream(file_.Get());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE PrepareOperation(INT32) override { return S_OK; }

    HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 opRes) override {
        // Any result other than kOK fails the whole extraction, yet the file is still finished and
        // the engine may go on.
        if (opRes != sevenzip::kOK) failed_ = true;
        FinishFile();
        return S_OK;
    }

private:
    // When the last reference goes, a file still open is finished, for example when the engine
    // stops in the middle of an item.
    ~ExtractCallback() { FinishFile(); }

    HRESULT Fail() {
        failed_ = true;
        return E_FAIL;
    }

    // Only the attribute bits a Windows file carries; archives packed elsewhere keep their own
    // file mode in the high bits.
    DWORD WindowsAttributes() const {
        return attributes_ & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    }

    // The time is set through the open handle, which has write access, before it is closed. The
    // attributes are set by path only after closing. When no Windows bit remains,
    // FILE_ATTRIBUTE_NORMAL is given in place of 0.
    void FinishFile() {
        if (!file_) return;
        if (hasTime_) ::SetFileTime(file_.Get(), nullptr, nullptr, &modified_);
        file_.Reset();
        if (hasAttributes_) {
            DWORD attributes = WindowsAttributes();
            ::SetFileAttributesW(filePath_.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
        }
        filePath_.clear();
    }

    sevenzip::IInArchive* archive_;  // kept alive by the caller for the whole extraction
    std::wstring folder_;
    base::UniqueFile file_;
    std::wstring filePath_;
    bool failed_ = false;
    bool hasTime_ = false;
    bool hasAttributes_ = false;
    FILETIME modified_{};
    DWORD attributes_ = 0;
};

}  // namespace

// Answers TRUE at once when a library is held, whatever path is given now, so only the first
// successful load counts.
BOOL CArchiveEngine::Load(const wchar_t* path) {
    if (module_) return TRUE;
    // By full path only ("X:\..." or "\\server\..."): a bare name would be searched for.
    if (!path ||
        !((iswalpha(path[0]) && path[1] == L':' && path[2] == L'\\') || (path[0] == L'\\' && path[1] == L'\\')))
        return FALSE;
    // The engine's own imports come from the system directory only.
    module_.Reset(::LoadLibraryExW(path, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
    // Windows 7 without its loader update does not know the flag; the search path is restricted
    // at start-up there as far as it can be.
    if (!module_ && ::GetLastError() == ERROR_INVALID_PARAMETER) module_.Reset(::LoadLibraryW(path));
    return module_ ? TRUE : FALSE;
}

int CArchiveEngine::Extract(const wchar_t* archivePath, const wchar_t* folder) const {
    if (!archivePath) return -1;
    // Shared for reading only: while the engine reads the archive, others may read it but not
    // write it.
    base::UniqueFile file(::CreateFileW(archivePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return -1;
    return ExtractFile(std::move(file), folder);
}

int CArchiveEngine::Extract(HANDLE archiveFile, const wchar_t* folder) const {
    HANDLE duplicate = nullptr;
    // The caller's handle is duplicated so that the stream can own and close its own handle. The
    // duplicate refers to the same open file, so the rewind below also moves the caller's file
    // position.
    if (!archiveFile || archiveFile == INVALID_HANDLE_VALUE ||
        !::DuplicateHandle(::GetCurrentProcess(), archiveFile, ::GetCurrentProcess(), &duplicate, 0, FALSE,
                           DUPLICATE_SAME_ACCESS))
        return -1;
    base::UniqueFile file(duplicate);
    LARGE_INTEGER start = {};
    if (!::SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN)) return -1;
    return ExtractFile(std::move(file), folder);
}

int CArchiveEngine::ExtractFile(base::UniqueFile file, const wchar_t* folder) const {
    // Without a loaded engine GetProcAddress would search our own image.
    if (!module_ || !folder || !*folder) return -1;
    // The result is not checked; a folder that could not be made fails later, at the first item.
    if (!base::PathExists(folder)) ::SHCreateDirectoryExW(nullptr, folder, nullptr);

    auto createObject =
        reinterpret_cast<CreateObjectFn>(reinterpret_cast<void*>(::GetProcAddress(module_.Get(), "CreateObject")));
    if (!createObject) return -1;
    base::ComPtr<sevenzip::IInArchive> archive;
    // A call that answers S_OK without giving an object counts as a failure too.
    if (createObject(&kClsid7zHandler, &__uuidof(sevenzip::IInArchive), reinterpret_cast<void**>(archive.Put())) !=
            S_OK ||
        !archive)
        return -1;

    // Ownership of the archive file moves into the stream.
    base::ComPtr<sevenzip::IInStream> stream(new FileInStream(std::move(file)));
    base::ComPtr<sevenzip::IArchiveOpenCallback> openCallback(new OpenCallback());
    // No maximum start position is passed. OpenCallback offers no password, so an encrypted
    // archive fails here.
    if (archive->Open(stream.Get(), nullptr, openCallback.Get()) != S_OK) return -1;

    // The raw pointer is kept so that Failed can be asked after the extraction; the ComPtr keeps
    // the object alive until then.
    ExtractCallback* callback = new ExtractCallback(archive.Get(), folder);
    base::ComPtr<sevenzip::IArchiveExtractCallback> extractCallback(callback);
    // All items (no index list), not in test mode.
    HRESULT hr = archive->Extract(nullptr, static_cast<UINT32>(-1), 0, extractCallback.Get());
    // Success needs both the engine's answer and no failure recorded by the callback, which sees
    // path refusals and file errors the engine itself may not report.
    bool ok = hr == S_OK && !callback->Failed();
    // Dropping this reference before Close lets the callback's destructor finish any item file
    // still open, once the engine holds no reference either.
    extractCallback.Reset();
    archive->Close();
    return ok ? 0 : -1;
}

// Each free function goes to the same process-wide CArchiveEngine from CSingletonT, so a library
// loaded once serves every later extraction.
BOOL LoadArchiveEngine(const wchar_t* path) { return CSingletonT<CArchiveEngine>::Instance()->Load(path); }

int ExtractArchive(const wchar_t* archivePath, const wchar_t* folder) {
    return CSingletonT<CArchiveEngine>::Instance()->Extract(archivePath, folder);
}

int ExtractArchive(HANDLE archiveFile, const wchar_t* folder) {
    return CSingletonT<CArchiveEngine>::Instance()->Extract(archiveFile, folder);
}
