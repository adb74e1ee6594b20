/*
 * Reads an XML project through the platform's DOM parser. CXMLArchive::Open loads the whole file
 * synchronously. SelectList and SelectItem turn a slash path into successive tag searches, each
 * giving a CXMLArchiveItemList of elements, and an item wraps one element together with its
 * document. Attribute reads go through GetString, with GetInt parsing the text by ParseXmlInt.
 * Failures along the way give an empty list or item instead of an error, so callers just see their
 * defaults.
 */
#include "config/XMLArchive.h"

#include <climits>
#include <vector>

#include "base/Owners.h"
#include "base/Path.h"
#include "base/Text.h"

namespace {

// DOMDocument of the platform's XML parser, created by class id so no registry name lookup
// decides which parser version answers.
const CLSID kClsidDomDocument = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
constexpr DWORD kClassContext =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;  // 23
constexpr size_t kMaxPathLength = 2048;

base::UniqueBstr MakeBstr(const wchar_t* text) { return base::UniqueBstr(::SysAllocString(text)); }

// Counts parent links up to the document: a null node gives 0, and a root element gives 1 because
// the document node is its parent.
int CountAncestors(IXMLDOMNode* node) {
    int depth = 0;
    base::ComPtr<IXMLDOMNode> current = base::ComPtr<IXMLDOMNode>::Share(node);
    while (current) {
        base::ComPtr<IXMLDOMNode> parent;
        if (current->get_parentNode(parent.Put()) != S_OK || !parent) break;
        ++depth;
        current = std::move(parent);
    }
    return depth;
}

// Elements named tag below an element (or in the whole document), in document order.
base::ComPtr<IXMLDOMNodeList> ElementsByTag(IXMLDOMElement* element, IXMLDOMDocument* document,
                                            const std::wstring& tag) {
    base::ComPtr<IXMLDOMNodeList> list;
    // "*" is the DOM's wildcard, but no element is named so: tags compare exactly.
    if (tag.empty() || tag.find(L'*') != std::wstring::npos) return list;
    base::UniqueBstr name = MakeBstr(tag.c_str());
    if (!name) return list;
    // getElementsByTagName matches at every depth below, not only direct children.
    HRESULT hr = element ? element->getElementsByTagName(name.Get(), list.Put())
                         : document->getElementsByTagName(name.Get(), list.Put());
    if (FAILED(hr)) list.Reset();
    return list;
}

int ListLength(IXMLDOMNodeList* list) {
    long length = 0;
    // A failed or negative length counts as empty, so loops bounded by Count() never run.
    if (!list || FAILED(list->get_length(&length)) || length < 0) return 0;
    return static_cast<int>(length);
}

}  // namespace

// Hex needs "0x" plus one to eight digits and stops at the first non-hex character: "0xFFFFFFFF"
// gives -1, while a longer "0x" text takes the decimal path and gives 0. Decimal saturates:
// "99999999999" gives INT_MAX and "-2147483648" gives INT_MIN. Text starting with neither gives 0.
int ParseXmlInt(const wchar_t* text) {
    if (!text) return 0;
    while (*text == L' ' || *text == L'\t') ++text;
    size_t length = wcslen(text);
    if (length >= 3 && length <= 10 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        unsigned int value = 0;  // at most eight digits: no overflow
        for (const wchar_t* p = text + 2; base::HexDigitValue(*p) >= 0; ++p)
            value = value * 16 + static_cast<unsigned>(base::HexDigitValue(*p));
        return static_cast<int>(value);
    }
    bool negative = false;
    if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
    long long value = 0;
    for (; *text >= L'0' && *text <= L'9'; ++text) {
        value = value * 10 + (*text - L'0');
        // Capping at INT_MAX + 1 stops long digit runs from overflowing while leaving INT_MIN
        // reachable after negation.
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

// --- CXMLArchiveItem ---

CXMLArchiveItem::CXMLArchiveItem(IXMLDOMDocument* document, IXMLDOMElement* element)
    : document_(base::ComPtr<IXMLDOMDocument>::Share(document)),
      element_(base::ComPtr<IXMLDOMElement>::Share(element)),
      depth_(CountAncestors(element)) {}

CXMLArchiveItem::CXMLArchiveItem(const CXMLArchiveItem& other)
    : document_(base::ComPtr<IXMLDOMDocument>::Share(other.document_.Get())),
      element_(base::ComPtr<IXMLDOMElement>::Share(other.element_.Get())),
      depth_(other.depth_) {}

CXMLArchiveItem& CXMLArchiveItem::operator=(const CXMLArchiveItem& other) {
    if (this != &other) {
        document_ = base::ComPtr<IXMLDOMDocument>::Share(other.document_.Get());
        element_ = base::ComPtr<IXMLDOMElement>::Share(other.element_.Get());
        depth_ = other.depth_;
    }
    return *this;
}

BOOL CXMLArchiveItem::GetString(const wchar_t* name, std::wstring& out, const wchar_t* defaultText) const {
    if (!name || !*name) return FALSE;
    if (!IsEmpty()) {
        base::UniqueBstr attribute = MakeBstr(name);
        VARIANT value;
        ::VariantInit(&value);
        // Only string values count; a missing attribute comes back without S_OK and falls through
        // to the default.
        if (attribute && element_->getAttribute(attribute.Get(), &value) == S_OK && value.vt == VT_BSTR) {
            out = value.bstrVal ? std::wstring(value.bstrVal, ::SysStringLen(value.bstrVal)) : std::wstring();
            ::VariantClear(&value);
            return TRUE;
        }
        ::VariantClear(&value);
    }
    // FALSE whenever the default is used, so a caller can tell a missing attribute from an empty
    // one.
    out = defaultText ? defaultText : L"";
    return FALSE;
}

BOOL CXMLArchiveItem::GetInt(const wchar_t* name, int& out, int defaultValue) const {
    if (!name || !*name) return FALSE;
    out = defaultValue;
    std::wstring text;
    // A present but non-numeric attribute still returns TRUE, with out set to 0 by ParseXmlInt.
    if (!GetString(name, text)) return FALSE;
    out = ParseXmlInt(text.c_str());
    return TRUE;
}

CXMLArchiveItemList CXMLArchiveItem::Descendants(const std::wstring& tag) const {
    if (IsEmpty()) return CXMLArchiveItemList();
    base::ComPtr<IXMLDOMNodeList> list = ElementsByTag(element_.Get(), document_.Get(), tag);
    if (ListLength(list.Get()) == 0) return CXMLArchiveItemList();
    return CXMLArchiveItemList(document_.Get(), list.Get());
}

// --- CXMLArchiveItemList ---

CXMLArchiveItemList::CXMLArchiveItemList(IXMLDOMDocument* document, IXMLDOMNodeList* nodes)
    : document_(base::ComPtr<IXMLDOMDocument>::Share(document)),
      nodes_(base::ComPtr<IXMLDOMNodeList>::Share(nodes)),
      count_(ListLength(nodes)) {}

CXMLArchiveItemList::CXMLArchiveItemList(const CXMLArchiveItemList& other)
    : document_(base::ComPtr<IXMLDOMDocument>::Share(other.document_.Get())),
      nodes_(base::ComPtr<IXMLDOMNodeList>::Share(other.nodes_.Get())),
      count_(other.count_) {}

CXMLArchiveItemList& CXMLArchiveItemList::operator=(const CXMLArchiveItemList& other) {
    if (this != &other) {
        document_ = base::ComPtr<IXMLDOMDocument>::Share(other.document_.Get());
        nodes_ = base::ComPtr<IXMLDOMNodeList>::Share(other.nodes_.Get());
        count_ = other.count_;
    }
    return *this;
}

CXMLArchiveItem CXMLArchiveItemList::Item(int index) const {
    if (!nodes_ || !document_ || index < 0 || index >= count_) return CXMLArchiveItem();
    base::ComPtr<IXMLDOMNode> node;
    // An index past the end returns S_FALSE, and a node that is not an element gives an empty
    // item.
    if (nodes_->get_item(index, node.Put()) != S_OK || !node) return CXMLArchiveItem();
    base::ComPtr<IXMLDOMElement> element;
    if (FAILED(node.As(element)) || !element) return CXMLArchiveItem();
    return CXMLArchiveItem(document_.Get(), element.Get());
}

CXMLArchiveItemList CXMLArchiveItemList::SubList(int index, const std::wstring& tag) const {
    return Item(index).Descendants(tag);
}

// --- CXMLArchive ---

HRESULT CXMLArchive::Open(const wchar_t* path) {
    // Reset first, so a failed Open leaves no document and every later select returns empty.
    document_.Reset();
    base::ComPtr<IUnknown> unknown;
    HRESULT hr = ::CoCreateInstance(kClsidDomDocument, nullptr, kClassContext, IID_IUnknown,
                                    reinterpret_cast<void**>(unknown.Put()));
    if (FAILED(hr)) return hr;
    hr = ::OleRun(unknown.Get());
    if (FAILED(hr)) return hr;
    base::ComPtr<IXMLDOMDocument> document;
    hr = unknown.As(document);
    if (FAILED(hr)) return hr;

    path_ = path ? path : L"";
    document->put_preserveWhiteSpace(VARIANT_TRUE);
    // With synchronous loading, load returns only after the whole file is parsed, so selects can
    // follow at once.
    document->put_async(VARIANT_FALSE);
    if (path_.empty() || !base::PathExists(path_)) return E_FAIL;

    base::UniqueBstr file = MakeBstr(path_.c_str());
    if (!file) return E_OUTOFMEMORY;
    VARIANT source;
    ::VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = file.Get();  // still owned by file
    VARIANT_BOOL loaded = VARIANT_FALSE;
    hr = document->load(source, &loaded);
    // A parse error can come back as a non-failing code with loaded false; both cases become
    // E_FAIL.
    if (FAILED(hr) || loaded != VARIANT_TRUE) return E_FAIL;
    document_ = std::move(document);
    return hr;
}

CXMLArchiveItemList CXMLArchive::SelectList(const wchar_t* path) const {
    if (!path || !document_) return CXMLArchiveItemList();
    size_t length = wcslen(path);
    if (length < 1 || length > kMaxPathLength) return CXMLArchiveItemList();

    std::vector<std::wstring> tags;
    std::wstring tag;
    // Both slash kinds separate tags, and an empty tag ends the path: "/Setup" yields no tags at
    // all, and "A//B" keeps only A.
    for (const wchar_t* p = path;; ++p) {
        if (*p == L'/' || *p == L'\\' || *p == L'\0') {
            if (tag.empty()) break;  // an empty name ends the path
            tags.push_back(tag);
            tag.clear();
            if (*p == L'\0') break;
        } else {
            tag.push_back(*p);
        }
    }
    if (tags.empty()) return CXMLArchiveItemList();

    base::ComPtr<IXMLDOMNodeList> roots = ElementsByTag(nullptr, document_.Get(), tags[0]);
    if (ListLength(roots.Get()) == 0) return CXMLArchiveItemList();
    // Each later tag matches at any depth under the first element so far:
    // "Setup/CloseAllPrograms/Program" gives every Program below the first CloseAllPrograms below
    // the first Setup.
    CXMLArchiveItemList current(document_.Get(), roots.Get());
    // A single tag names the matching elements themselves; each further tag searches below the
    // first element of the list so far.
    for (size_t i = 1; i < tags.size() && current.Count() > 0; ++i) current = current.SubList(0, tags[i]);
    return current;
}

// An empty item when the path matches nothing, since Item(0) checks against the count.
CXMLArchiveItem CXMLArchive::SelectItem(const wchar_t* path) const { return SelectList(path).Item(0); }
