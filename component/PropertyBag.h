// Property persistence: a control saves and loads its properties by name through a property
// bag its container gives it; a ready in-memory bag with a small text file form; and a
// table-driven exchange of (name, type, default) for controls.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "component/Unknown.h"
#include "component/Variant.h"

namespace com {

struct IPropertyBag : IUnknown {
    static constexpr IID kIid = MakeGuid("{55272A00-42CB-11CE-8135-00AA004BB851}");
    using Base = IUnknown;

    // Reads `name` coerced to `wanted` (VT_EMPTY: as stored). E_INVALIDARG when the bag has no
    // such property, the coercion's status when it does not convert; `value` is then untouched.
    virtual HRESULT Read(std::string_view name, Variant* value, VarType wanted) = 0;
    virtual HRESULT Write(std::string_view name, const Variant& value) = 0;
};

struct IPersistPropertyBag : IUnknown {
    static constexpr IID kIid = MakeGuid("{37D84F60-42CB-11CE-8135-00AA004BB851}");
    using Base = IUnknown;

    virtual HRESULT GetClassID(CLSID* clsid) = 0;
    // Resets every property to its default.
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag) = 0;
    virtual HRESULT Save(IPropertyBag* bag, bool clearDirty, bool saveAllProperties) = 0;
};

// In-memory bag. Not thread-safe; one owner at a time.
//
// Text form, one property a line, in name order:
//   name=I4:5001
//   remoteHostIP=BSTR:"127.0.0.1"
// Types I2, I4, BOOL (True/False), BSTR (double-quoted, \" \\ \n \r \t escaped), EMPTY.
class PropertyBag final : public Object<IPropertyBag> {
  public:
    HRESULT Read(std::string_view name, Variant* value, VarType wanted) override;
    // E_INVALIDARG for an empty name, a name with '=' or a line break, or a by-reference value.
    HRESULT Write(std::string_view name, const Variant& value) override;

    bool Has(std::string_view name) const;
    std::vector<std::string> Names() const;
    void Clear() { values_.clear(); }

    std::string ToText() const;
    // Replaces the contents only when the whole text parses; otherwise E_INVALIDARG, the bag
    // unchanged and `error` says which line.
    HRESULT FromText(std::string_view text, std::string* error = nullptr);

    // Written to a temporary file and renamed, so a failed save keeps the old file.
    HRESULT SaveToFile(const std::string& path, std::string* error = nullptr) const;
    // E_INVALIDARG for a malformed file (bag unchanged), HRESULT_FILE_NOT_FOUND when missing.
    HRESULT LoadFromFile(const std::string& path, std::string* error = nullptr);

  private:
    std::map<std::string, Variant, std::less<>> values_;
};

// One persisted property: stored under `name` with `type`; `defaultValue` (of `type`) for a
// missing or unreadable key and for a reset. A property with save == false is loaded when
// present but never written (secrets).
struct PropertyDef {
    std::string name;
    VarType type = VT_EMPTY;
    Variant defaultValue;
    bool save = true;
};

// The version a control's stored state carries, exchanged first under "_Version" as one I4:
// major in the high 16 bits, minor in the low.
struct PersistVersion {
    uint16_t major = 1;
    uint16_t minor = 0;
};

// The control's size in 0.01 mm, the state every control keeps whatever its own properties are.
// The default is 100 by 50 pixels at 96 dpi.
struct Extent {
    int32_t cx = 2646;
    int32_t cy = 1323;
    bool operator==(const Extent&) const = default;
};

// A control's persisted state: the version, the extent, then its properties as a table and their
// current values, in table order.
class PropertySet {
  public:
    PropertySet(std::vector<PropertyDef> defs, PersistVersion version, Extent defaultExtent = {});

    size_t Size() const { return defs_.size(); }
    const PropertyDef& Def(size_t index) const { return defs_[index]; }
    // Index of `name` (exact), or -1.
    int IndexOf(std::string_view name) const;

    const Variant& Get(size_t index) const { return values_[index]; }
    // Coerces to the property's type; on failure the value is unchanged. Marks the set dirty.
    HRESULT Set(size_t index, const Variant& value);

    const Extent& GetExtent() const { return extent_; }
    // Marks the set dirty.
    void SetExtent(const Extent& extent);

    // The extent and every property to its default; not dirty.
    void Reset();
    // The version, the extent, then each property in table order; missing or uncoercible keys
    // (a bag saved before the extent was kept, too) take their defaults. `loadedVersion` receives
    // the stored version ({0,0} when absent).
    HRESULT Load(IPropertyBag* bag, PersistVersion* loadedVersion = nullptr);
    // The version, the extent, then each savable property in table order. Stops at the first
    // failed write.
    HRESULT Save(IPropertyBag* bag, bool clearDirty);

    bool IsDirty() const { return dirty_; }
    void SetDirty(bool dirty) { dirty_ = dirty; }
    PersistVersion Version() const { return version_; }

    static constexpr const char* kVersionKey = "_Version";
    static constexpr const char* kExtentXKey = "_ExtentX";
    static constexpr const char* kExtentYKey = "_ExtentY";

  private:
    std::vector<PropertyDef> defs_;
    std::vector<Variant> values_;
    PersistVersion version_;
    Extent defaultExtent_;
    Extent extent_;
    bool dirty_ = false;
};

}  // namespace com
