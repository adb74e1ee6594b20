/*
 * Declares the stream, progress, callback and archive interfaces through which an archive is
 * opened and extracted by 7z.dll, plus the few property ids and result codes the unpacking needs.
 * Calls run both ways: the caller invokes IInArchive, and the engine calls back into the stream
 * and callback objects the caller implements. Both sides therefore index the same vtable slots. A
 * method moved, added or removed anywhere but the end shifts every later slot, and the call lands
 * in the wrong function. The table at the end binds each interface to its identifier so __uuidof
 * on the type yields it.
 */
#pragma once
// The COM interfaces of the 7-Zip engine (7z.dll) that the configuration unpacking calls or
// implements, declared with the engine's method order and interface ids. Declared here rather
// than taken from the engine's sources because the shipping build does not build the engine.
#include <windows.h>

#include <cstdint>

namespace sevenzip {

// Property ids passed to IInArchive::GetProperty for one item; only these four are named.
enum : PROPID {
    kpidPath = 3,
    kpidIsDir = 6,
    kpidAttrib = 9,
    kpidMTime = 12,
};

// Only extract mode and the success result are named; any other value the engine passes compares
// unequal to them.
enum : int32_t {  // askExtractMode
    kExtract = 0,
};
enum : int32_t {  // operation results
    kOK = 0,
};

// STDMETHODCALLTYPE fixes the calling convention both sides use on 32-bit builds.
struct ISequentialInStream : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Read(void* data, UINT32 size, UINT32* processedSize) = 0;
};

// Deriving from ISequentialInStream keeps Read in the first slot after IUnknown, with Seek second.
struct IInStream : public ISequentialInStream {
    virtual HRESULT STDMETHODCALLTYPE Seek(INT64 offset, UINT32 seekOrigin, UINT64* newPosition) = 0;
};

struct ISequentialOutStream : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Write(const void* data, UINT32 size, UINT32* processedSize) = 0;
};

struct IProgress : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(UINT64 total) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* completeValue) = 0;
};

struct IArchiveOpenCallback : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetTotal(const UINT64* files, const UINT64* bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCompleted(const UINT64* files, const UINT64* bytes) = 0;
};

// Inheriting IProgress puts SetTotal and SetCompleted before GetStream in the vtable, so an
// implementer must provide all five.
struct IArchiveExtractCallback : public IProgress {
    virtual HRESULT STDMETHODCALLTYPE GetStream(UINT32 index, ISequentialOutStream** outStream,
                                                INT32 askExtractMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE PrepareOperation(INT32 askExtractMode) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetOperationResult(INT32 opRes) = 0;
};

// Every method is declared, even the ones not called, because leaving one out would shift the
// slots after it.
struct IInArchive : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Open(IInStream* stream, const UINT64* maxCheckStartPosition,
                                           IArchiveOpenCallback* openCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfItems(UINT32* numItems) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetProperty(UINT32 index, PROPID propID, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE Extract(const UINT32* indices, UINT32 numItems, INT32 testMode,
                                              IArchiveExtractCallback* extractCallback) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArchiveProperty(PROPID propID, PROPVARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfProperties(UINT32* numProps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPropertyInfo(UINT32 index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfArchiveProperties(UINT32* numProps) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetArchivePropertyInfo(UINT32 index, BSTR* name, PROPID* propID,
                                                             VARTYPE* varType) = 0;
};

}  // namespace sevenzip

// Interface ids: {23170F69-40C1-278A-0000-00gg00ii0000}, gg the group and ii the number.
__CRT_UUID_DECL(sevenzip::ISequentialInStream, 0x23170F69, 0x40C1, 0x278A, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00)
__CRT_UUID_DECL(sevenzip::IInStream, 0x23170F69, 0x40C1, 0x278A, 0x00, 0x00, 0x00, 0x03, 0x00, 0x03, 0x00, 0x00)
__CRT_UUID_DECL(sevenzip::ISequentialOutStream, 0x23170F69, 0x40C1, 0x278A, 0x00, 0x00, 0x00, 0x03, 0x00, 0x02, 0x00, 0x00)
__CRT_UUID_DECL(sevenzip::IProgress, 0x23170F69, 0x40C1, 0x278A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00)
__CRT_UUID_DECL(sevenzip::IArchiveOpenCallback, 0x23170F69, 0x40C1, 0x278A, 0x00, 0x00, 0x00, 0x06, 0x00, 0x10, 0x00, 0x00)
__CRT_UUID_DECL(sevenzip::IArchiveExtractCallback, 0x23170F69, 0x40C1, 0x278A, 0x00, 0x00, 0x00, 0x06, 0x00, 0x20, 0x00, 0x00)
__CRT_UUID_DECL(sevenzip::IInArchive, 0x23170F69, 0x40C1, 0x278A, 0x00, 0x00, 0x00, 0x06, 0x00, 0x60, 0x00, 0x00)
