#pragma once
// Read-only access to a small XML file through the platform's DOM parser: open a file, address
// elements by a slash-separated path of tag names, read attributes as text or integers.
#include <windows.h>
#include <msxml.h>

#include <string>

#include "base/ComPtr.h"

// mingw's msxml.h declares these interfaces without their ids for __uuidof.
__CRT_UUID_DECL(IXMLDOMDocument, 0x2933BF81, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60)
__CRT_UUID_DECL(IXMLDOMElement, 0x2933BF86, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60)

class CXMLArchiveItemList;

class CXMLArchiveItem {
public:
    CXMLArchiveItem() = default;
    CXMLArchiveItem(IXMLDOMDocument* document, IXMLDOMElement* element);
    virtual ~CXMLArchiveItem() = default;
    CXMLArchiveItem(const CXMLArchiveItem& other);
    CXMLArchiveItem& operator=(const CXMLArchiveItem& other);

    bool IsEmpty() const { return !document_ || !element_; }
    int Depth() const { return depth_; }

    // Answers 1 when the attribute exists; otherwise sets out to the default (or empty) and
    // answers 0. An empty name answers 0 and leaves out as it was.
    BOOL GetString(const wchar_t* name, std::wstring& out, const wchar_t* defaultText = nullptr) const;
    // Answers 1 when the attribute exists and sets out to its value (ParseXmlInt); otherwise out
    // holds the default and the answer is 0.
    BOOL GetInt(const wchar_t* name, int& out, int defaultValue = 0) const;
    // The elements named tag below this one, at any depth, in document order.
    CXMLArchiveItemList Descendants(const std::wstring& tag) const;

private:
    base::ComPtr<IXMLDOMDocument> document_;
    base::ComPtr<IXMLDOMElement> element_;
    int depth_ = 0;
};

class CXMLArchiveItemList {
public:
    CXMLArchiveItemList() = default;
    CXMLArchiveItemList(IXMLDOMDocument* document, IXMLDOMNodeList* nodes);
    virtual ~CXMLArchiveItemList() = default;
    CXMLArchiveItemList(const CXMLArchiveItemList& other);
    CXMLArchiveItemList& operator=(const CXMLArchiveItemList& other);

    int Count() const { return count_; }
    // The element at a zero-based index, or the empty item.
    CXMLArchiveItem Item(int index) const;
    // The descendants named tag (at any depth, document order) of the element at index.
    CXMLArchiveItemList SubList(int index, const std::wstring& tag) const;

private:
    base::ComPtr<IXMLDOMDocument> document_;
    base::ComPtr<IXMLDOMNodeList> nodes_;
    int count_ = 0;
};

class CXMLArchive {
public:
    CXMLArchive() = default;
    virtual ~CXMLArchive() = default;
    CXMLArchive(const CXMLArchive&) = delete;
    CXMLArchive& operator=(const CXMLArchive&) = delete;

    // E_FAIL for a missing or unloadable file; the document is then closed.
    HRESULT Open(const wchar_t* path);
    // "A/B/C": the first A anywhere, the first B anywhere below it, then every C below that.
    CXMLArchiveItemList SelectList(const wchar_t* path) const;
    CXMLArchiveItem SelectItem(const wchar_t* path) const;

    bool IsOpen() const { return static_cast<bool>(document_); }

private:
    base::ComPtr<IXMLDOMDocument> document_;
    std::wstring path_;
};

// The attribute-to-integer rule: leading blanks and tabs skipped; "0x"/"0X" with 3 to 10
// characters in all is hexadecimal; otherwise an optional sign and decimal digits, clamped to
// the int range. Stops at the first character that does not fit; nothing readable gives 0.
int ParseXmlInt(const wchar_t* text);
