/*
 * Checks how property values are stored as text and restored into a control's property set.
 * PropertyBag maps names to typed Variants and writes them to a file, one line for a property in
 * the form name=TYPE:value. PropertySet holds the values declared by Defs, coerces what it is
 * given to the declared type, and passes them through a bag with Save and Load. A refused Set or
 * file load leaves the earlier state in place, so tests put a known value there first.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "component/PropertyBag.h"

namespace {

using namespace com;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

// A control's properties in the shape a control declares them.
std::vector<PropertyDef> Defs() {
    // Name, declared type and default, in index order. password alone turns saving off, which
    // keeps it out of what Save writes.
    return {
        {"lineID", VT_I4, Variant(int32_t{0})},
        {"loginType", VT_I2, Variant(int16_t{6})},
        {"remoteHostIP", VT_BSTR, Variant("192.168.0.200")},
        {"userName", VT_BSTR, Variant("admin")},
        {"password", VT_BSTR, Variant(""), /*save=*/false},
        {"quiet", VT_BOOL, Variant(false)},
    };
}

TEST(ComponentPropertyBag, TextFormRoundTripsEveryTypeAndAwkwardTexts) {
    ComPtr<PropertyBag> bag = MakeObject<PropertyBag>();
    // The smallest int16 and the largest int32 test the number limits; the quoted text holds
    // characters that would end a line or a string unless escaped.
    const std::pair<const char*, Variant> values[] = {
        {"a", Variant(int16_t{-32768})},
        {"b", Variant(int32_t{2147483647})},
        {"c", Variant(true)},
        {"d", Variant("quote \" backslash \\ newline \n tab \t cr \r")},
        {"e", Variant("坐席振铃")},
        {"f", Variant("")},
        {"g", Variant()},
        {"name with spaces", Variant("x=y")},
    };
    for (const auto& [name, value] : values)
        ASSERT_EQ(bag->Write(name, value), S_OK) << name;

    TempDir dir;
    const std::string path = dir.File("state.bag");
    ASSERT_EQ(bag->SaveToFile(path), S_OK);
    ComPtr<PropertyBag> loaded = MakeObject<PropertyBag>();
    std::string error;
    ASSERT_EQ(loaded->LoadFromFile(path, &error), S_OK) << error;
    EXPECT_EQ(loaded->Names(), bag->Names());
    for (const auto& [name, value] : values) {
        // VT_EMPTY requests no conversion, so the value comes back in the type stored in the file.
        Variant read;
        ASSERT_EQ(loaded->Read(name, &read, VT_EMPTY), S_OK) << name;
        EXPECT_EQ(read, value) << name;
    }
}

TEST(ComponentPropertyBag, ReadCoercesAndReportsMissingNames) {
    ComPtr<PropertyBag> bag = MakeObject<PropertyBag>();
    ASSERT_EQ(bag->Write("RemotePort", Variant("5001")), S_OK);
    Variant v("untouched");
    ASSERT_EQ(bag->Read("RemotePort", &v, VT_I4), S_OK);
    EXPECT_EQ(v, Variant(int32_t{5001}));
    v = Variant("untouched");
    EXPECT_EQ(bag->Read("remoteport", &v, VT_I4), E_INVALIDARG) << "names are exact";
    EXPECT_EQ(bag->Read("RemotePort", &v, VT_BOOL), S_OK);
    ASSERT_EQ(bag->Write("host", Variant("abc")), S_OK);
    // Put back before the failing read, to show that a failed conversion leaves the caller's
    // variant alone.
    v = Variant("untouched");
    EXPECT_EQ(bag->Read("host", &v, VT_I2), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(v, Variant("untouched"));

    std::string target;
    // In the text form = splits name from value and a line break ends the property, so a name
    // holding either could not be read back.
    for (const char* bad : {"", "a=b", "a\nb"})
        EXPECT_EQ(bag->Write(bad, Variant(int16_t{1})), E_INVALIDARG) << bad;
    EXPECT_EQ(bag->Write("ref", Variant::ByRef(&target)), E_INVALIDARG);
}

TEST(ComponentPropertyBag, AMalformedFileIsRefusedAndTheBagKept) {
    TempDir dir;
    ComPtr<PropertyBag> bag = MakeObject<PropertyBag>();
    ASSERT_EQ(bag->Write("kept", Variant(int16_t{1})), S_OK);
    // The first text starts with a valid line, so the whole file must be parsed before the bag
    // changes, or a would show up in Names. 40000 exceeds the int16 maximum of 32767.
    const char* bad[] = {
        "a=I2:1\nnot a property line\n",
        "a=I2:40000\n",  // out of range
        "a=I4:12x\n",    // not a number
        "a=BSTR:\"unterminated\n",
        "a=BSTR:\"bad \\q escape\"\n",
        "a=BOOL:yes\n",
        "a=R8:1.5\n",  // a type the bag does not hold
        "=I2:1\n",
    };
    for (const char* text : bad) {
        WriteText(dir.File("bad.bag"), text);
        std::string error;
        EXPECT_EQ(bag->LoadFromFile(dir.File("bad.bag"), &error), E_INVALIDARG) << text;
        EXPECT_NE(error.find("line"), std::string::npos) << error;
        EXPECT_EQ(bag->Names(), std::vector<std::string>{"kept"}) << text;
    }
    EXPECT_EQ(bag->LoadFromFile(dir.File("missing.bag")), HRESULT_FILE_NOT_FOUND);
    EXPECT_EQ(bag->Names(), std::vector<std::string>{"kept"});

    // Comments, blank lines and CR LF ends are fine.
    WriteText(dir.File("ok.bag"), "; saved by hand\r\n\r\na=I2:5\r\n");
    // A good load replaces the contents rather than merging: kept is gone and a remains.
    ASSERT_EQ(bag->LoadFromFile(dir.File("ok.bag")), S_OK);
    EXPECT_EQ(bag->Names(), std::vector<std::string>{"a"});
}

TEST(ComponentPropertyBag, AFailedSaveKeepsTheOldFile) {
    TempDir dir;
    ComPtr<PropertyBag> bag = MakeObject<PropertyBag>();
    ASSERT_EQ(bag->Write("a", Variant(int16_t{1})), S_OK);
    const std::string path = dir.File("state.bag");
    ASSERT_EQ(bag->SaveToFile(path), S_OK);
    const std::string before = ReadText(path);
    ASSERT_EQ(bag->Write("a", Variant(int16_t{2})), S_OK);
    std::string error;
    EXPECT_NE(bag->SaveToFile(dir.File("no/such/folder/state.bag"), &error), S_OK);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadText(path), before);
}

TEST(ComponentPropertySet, SaveAndLoadRestoreEverythingButUnsavedSecrets) {
    PropertySet control(Defs(), {1, 0});
    // Text 12 goes into a VT_I4 property and an int32 into a VT_I2 one, so Set has to convert to
    // the declared types.
    ASSERT_EQ(control.Set(control.IndexOf("lineID"), Variant("12")), S_OK);
    ASSERT_EQ(control.Set(control.IndexOf("loginType"), Variant(int32_t{3})), S_OK);
    ASSERT_EQ(control.Set(control.IndexOf("remoteHostIP"), Variant("127.0.0.1")), S_OK);
    ASSERT_EQ(control.Set(control.IndexOf("userName"), Variant("8001")), S_OK);
    ASSERT_EQ(control.Set(control.IndexOf("password"), Variant("s3cret")), S_OK);
    ASSERT_EQ(control.Set(control.IndexOf("quiet"), Variant(true)), S_OK);
    EXPECT_TRUE(control.IsDirty());

    ComPtr<PropertyBag> bag = MakeObject<PropertyBag>();
    ASSERT_EQ(control.Save(bag.Get(), true), S_OK);
    EXPECT_FALSE(control.IsDirty());
    EXPECT_FALSE(bag->Has("password"));
    EXPECT_EQ(bag->ToText().find("s3cret"), std::string::npos);
    Variant version;
    ASSERT_EQ(bag->Read(PropertySet::kVersionKey, &version, VT_I4), S_OK);
    // Major sits in the upper 16 bits and minor in the lower: 1 * 65536 + 0 = 0x10000.
    EXPECT_EQ(version, Variant(int32_t{0x10000}));

    PropertySet restored(Defs(), {1, 0});
    // Load must overwrite this with the default because the bag has no password key; merely
    // skipping the missing key would leave the old value.
    ASSERT_EQ(restored.Set(restored.IndexOf("password"), Variant("left over")), S_OK);
    PersistVersion loaded;
    ASSERT_EQ(restored.Load(bag.Get(), &loaded), S_OK);
    EXPECT_EQ(loaded.major, 1);
    EXPECT_EQ(loaded.minor, 0);
    for (size_t i = 0; i < control.Size(); ++i) {
        const std::string& name = control.Def(i).name;
        if (name == "password") {
            EXPECT_EQ(restored.Get(i), Variant("")) << "password loads as its default";
        } else {
            EXPECT_EQ(restored.Get(i), control.Get(i)) << name;
        }
    }
    EXPECT_EQ(restored.Get(0).Type(), VT_I4);
}

TEST(ComponentPropertySet, MissingOrUnreadableKeysAndResetGiveDefaults) {
    ComPtr<PropertyBag> bag = MakeObject<PropertyBag>();
    // Text that cannot become an int16 makes Load fall back to the default, 6, instead of failing.
    ASSERT_EQ(bag->Write("loginType", Variant("not a number")), S_OK);
    ASSERT_EQ(bag->Write("userName", Variant(int32_t{8001})), S_OK);   // coerced to text
    ASSERT_EQ(bag->Write("password", Variant("from storage")), S_OK);  // read when present
    PropertySet set(Defs(), {1, 0});
    PersistVersion loaded{9, 9};
    ASSERT_EQ(set.Load(bag.Get(), &loaded), S_OK);
    EXPECT_EQ(loaded.major, 0) << "no version stored";
    EXPECT_EQ(set.Get(set.IndexOf("loginType")), Variant(int16_t{6}));
    EXPECT_EQ(set.Get(set.IndexOf("remoteHostIP")), Variant("192.168.0.200"));
    EXPECT_EQ(set.Get(set.IndexOf("userName")), Variant("8001"));
    EXPECT_EQ(set.Get(set.IndexOf("password")), Variant("from storage"));

    EXPECT_EQ(set.Set(set.IndexOf("loginType"), Variant("abc")), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(set.Get(set.IndexOf("loginType")), Variant(int16_t{6})) << "a refused set changes nothing";

    // userName and password still hold values from the bag, so Reset has real work to do.
    set.Reset();
    const std::vector<PropertyDef> defs = Defs();
    for (size_t i = 0; i < defs.size(); ++i)
        EXPECT_EQ(set.Get(i), defs[i].defaultValue) << defs[i].name;
    EXPECT_FALSE(set.IsDirty());
    EXPECT_EQ(set.IndexOf("nothing"), -1);
    // Six properties give indexes 0 to 5; a larger one is refused with a status.
    EXPECT_EQ(set.Set(99, Variant(int16_t{1})), E_INVALIDARG);
}

}  // namespace
