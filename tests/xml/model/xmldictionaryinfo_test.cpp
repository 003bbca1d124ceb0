// The XML descriptor loaded from dictionaries made by the shared builder:
// property columns and their defaults, post-processing with and without
// namespaces, the element-name index, the lookups and the dump.
#include "xmldictionaryinfo.h"

#include "recordcapture.h"
#include "xmldictbuilder.h"
#include "xmltesthelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Loading also runs the post-processing, so the returned descriptor has its records built and a
// further postProcessDictionary() call on it is refused.
std::unique_ptr<XMLDictionaryInfo> load(const DictBuilder& b)
{
    std::unique_ptr<XMLDictionaryInfo> d(new XMLDictionaryInfo);
    b.loadInto(*d);
    return d;
}

// Turns a whole message-set record into one line of name=value pairs, so a single comparison
// covers each field and a mismatch prints readable names. Texts are put in quotes, which makes an
// empty one visible.
std::string describe(const prf_XML_MSET_DEFINITION& s)
{
    std::string out;
    const auto flag = [&](const char* name, bool v) { out += std::string(name) + "=" + (v ? "1 " : "0 "); };
    const auto num = [&](const char* name, int32_t v) { out += std::string(name) + "=" + std::to_string(v) + " "; };
    const auto txt = [&](const char* name, const VornWstring& v) { out += std::string(name) + "='" + U8(v) + "' "; };
    flag("noDecl", s.suppressXMLDeclaration);
    txt("standalone", s.standalone);
    flag("noDoctype", s.suppressDocType);
    flag("noEncoding", s.suppressXMLEncoding);
    flag("noTimestamp", s.suppressTimestampComment);
    txt("sysId", s.docTypeSystemId);
    txt("pubId", s.docTypePublicId);
    txt("doctype", s.docTypeText);
    txt("root", s.rootTagName);
    flag("versioning", s.enableVersioningSupport);
    txt("true", s.booleanTrueValue);
    txt("false", s.booleanFalseValue);
    num("nullNum", s.encodingNullNum);
    txt("nullNumVal", s.encodingNullNumVal);
    num("nullNonNum", s.encodingNullNonNum);
    txt("nullNonNumVal", s.encodingNullNonNumVal);
    txt("dtFormat", s.defaultDateTimeFormat);
    txt("tz", s.defaultTimeZoneId);
    num("century", s.centuryWindow);
    txt("firstDay", s.firstDayOfWeek);
    num("firstWeek", s.firstWeekOfYear);
    flag("lenient", s.allowLenientDatetimes);
    num("xsiType", s.outputXsiTypePolicy);
    txt("version", s.xmlVersion);
    flag("utc", s.preserveUTCFormat);
    // Each helper leaves a blank after its value, and this removes the last one. The string cannot
    // be empty here because the flags and numbers are written whatever their value.
    out.pop_back();
    return out;
}

// The tag form also includes both schema locations. The constants below and the expected strings
// in the tests must follow this order and spelling exactly.
std::string describe(const prf_XML_TAG_DEFINITION& t)
{
    return "name='" + U8(t.xmlName) + "' sysId='" + U8(t.docTypeSystemId) + "' pubId='" + U8(t.docTypePublicId) +
           "' doctype='" + U8(t.docTypeText) + "' root='" + U8(t.rootTagName) +
           "' render=" + std::to_string(t.render) + " idName='" + U8(t.idAttrName) +
           "' idNs=" + std::to_string(t.idAttrNamespace) + " idVal='" + U8(t.idAttrVal) +
           "' encoding=" + std::to_string(t.encoding) + " format='" + U8(t.format) + "' schema='" +
           U8(t.schemaLocation) + "' noNsSchema='" + U8(t.noNamespaceSchemaLocation) +
           "' nsPolicy=" + std::to_string(t.outputNamespaceDeclPolicy) +
           " xsiType=" + std::to_string(t.outputXsiTypePolicy);
}

std::string describe(const prf_XML_TYPEMEMBER_DEFINITION& m)
{
    return "name='" + U8(m.xmlName) + "' render=" + std::to_string(m.render) + " idName='" + U8(m.idAttrName) +
           "' idNs=" + std::to_string(m.idAttrNamespace) + " idVal='" + U8(m.idAttrVal) + "' valName='" +
           U8(m.valueAttrName) + "' valNs=" + std::to_string(m.valueAttrNamespace) + " format='" + U8(m.format) +
           "' encoding=" + std::to_string(m.encoding);
}

// Sets or unsets an environment variable for one test.
class EnvironmentVariable {
public:
    // The old value is copied into a string because the pointer from getenv may stop being valid
    // once the variable is changed.
    explicit EnvironmentVariable(const char* name) : iName(name)
    {
        const char* old = std::getenv(name);
        iHad = old != nullptr;
        if (iHad) iOld = old;
    }
    // Restoring in the destructor also covers a test that leaves early through a failed assertion,
    // so later tests in the same process see the environment they would have had.
    ~EnvironmentVariable()
    {
        if (iHad)
            setenv(iName, iOld.c_str(), 1);
        else
            unsetenv(iName);
    }
    // The last argument asks setenv to replace an existing value. An empty text leaves the
    // variable set, which differs from unset().
    void set(const char* value) { setenv(iName, value, 1); }
    void unset() { unsetenv(iName); }

private:
    // Only the pointer is kept, so the name must outlive this object; a string literal does.
    const char* iName;
    // Kept apart from the text, since a variable that was set to an empty value must be restored
    // as empty and not removed.
    bool iHad;
    std::string iOld;
};

// What a message set reads as when it has no property column at all. Three values are not zero or
// empty: the encoding is suppressed, the century window is 53 and lenient dates are allowed.
const char* const kDefaultMsgSet =
    "noDecl=0 standalone='' noDoctype=0 noEncoding=1 noTimestamp=0 sysId='' pubId='' doctype='' root='' "
    "versioning=0 true='' false='' nullNum=0 nullNumVal='' nullNonNum=0 nullNonNumVal='' dtFormat='' tz='' "
    "century=53 firstDay='' firstWeek=0 lenient=1 xsiType=0 version='' utc=0";
// With the columns absent, the id namespace, the encoding and the namespace declaration policy are
// -1, while render and the xsi:type policy are 0.
const char* const kDefaultTag =
    "name='' sysId='' pubId='' doctype='' root='' render=0 idName='' idNs=-1 idVal='' encoding=-1 format='' "
    "schema='' noNsSchema='' nsPolicy=-1 xsiType=0";
// The absent encoding of a member is 0, unlike the -1 of a tag; both namespace indexes are -1.
const char* const kDefaultMember =
    "name='' render=0 idName='' idNs=-1 idVal='' valName='' valNs=-1 format='' encoding=0";

// A message with one simple element as its member.
struct SmallSet {
    // The builder is public and not loaded yet, so a test can add properties to it before calling
    // load().
    DictBuilder b = xmlDictBuilder();
    int32_t str, body, field, message, member;
    SmallSet()
    {
        // The order follows the references: the element needs its type, the member needs the body
        // and the element, and the message needs the body. The element is created before the
        // message, which gives two tag rows with valid indexes 0 and 1.
        str = b.simpleType(L"string", LT_STRING);
        body = b.complexType(L"Body");
        field = b.element(L"F", str);
        member = b.member(body, field);
        message = b.message(L"Msg", body);
    }
};

}  // namespace

TEST(XMLDictionaryInfoTest, EveryPropertyAbsentReadsAsItsDefault)
{
    SmallSet s;
    std::unique_ptr<XMLDictionaryInfo> d = load(s.b);
    EXPECT_EQ(describe(d->getXMLMsgSetDefinition()), kDefaultMsgSet);
    // The element and the message each have a tag record, so the size is 2. The check stops the
    // test before records are read by index.
    ASSERT_EQ(d->getXMLTagDefinitions().size(), 2u);
    EXPECT_EQ(describe(d->prf_getXMLTagDefinition(s.field)), kDefaultTag);
    EXPECT_EQ(describe(d->prf_getXMLTagDefinition(s.message)), kDefaultTag);
    ASSERT_EQ(d->getXMLTypeMemberDefinitions().size(), 1u);
    EXPECT_EQ(describe(d->prf_getXMLTypeMemberDefinition(0)), kDefaultMember);
}

TEST(XMLDictionaryInfoTest, EveryPropertyIsReadFromItsColumn)
{
    SmallSet s;
    DictBuilder& b = s.b;
    // The first namespace added gets index 0, which is why the expected strings below contain
    // idNs=0 and valNs=0.
    int32_t ns = b.addNamespace(L"urn:a");
    b.messageSetProperty(L"Suppress XML Declaration", 1);
    b.messageSetProperty(L"Standalone Document", L"yes");
    b.messageSetProperty(L"Suppress DOCTYPE", 1);
    // The zero is given an explicit integer type because a bare 0 is also a null pointer constant
    // and could match the form that takes a text.
    b.messageSetProperty(L"Suppress XML Encoding", int64_t{0});
    b.messageSetProperty(L"Suppress Timestamp Comment", 1);
    b.messageSetProperty(L"DOCTYPE System ID", L"sys.dtd");
    b.messageSetProperty(L"DOCTYPE Public ID", L"-//P");
    b.messageSetProperty(L"DOCTYPE Text", L"<!ENTITY e 'x'>");
    b.messageSetProperty(L"Root Tag Name", L"Envelope");
    b.messageSetProperty(L"Enable Versioning Support", 1);
    b.messageSetProperty(L"Boolean True Value", L"Y");
    b.messageSetProperty(L"Boolean False Value", L"N");
    b.messageSetProperty(L"Encoding Null Num", 3);
    b.messageSetProperty(L"Encoding Null Num Val", L"-1");
    b.messageSetProperty(L"Encoding Null Non-num", 2);
    b.messageSetProperty(L"Encoding Null Non-num Val", L"NULL");
    b.messageSetProperty(L"Default DateTime Format", L"yyyy-MM-dd");
    b.messageSetProperty(L"Default Time Zone ID", L"Europe/Paris");
    b.messageSetProperty(L"Century Window", 10);
    b.messageSetProperty(L"First Day of Week", L"Monday");
    b.messageSetProperty(L"First Week of Year", 4);
    b.messageSetProperty(L"Allow Lenient Datetimes", int64_t{0});
    b.messageSetProperty(L"Output xsi:type policy", 2);
    b.messageSetProperty(L"XML Version Key", L"1.1");
    // Only the low 32 bits of a number count; any non-zero value is true.
    b.messageSetProperty(L"Preserve UTC Format", int64_t{1} << 40);

    // Only the message gets tag properties. The columns then exist for the element row too but
    // hold nothing there, which the last describe() comparison relies on.
    b.tagProperty(s.message, L"XML Name", L"MsgX");
    b.tagProperty(s.message, L"DOCTYPE System ID", L"m.dtd");
    b.tagProperty(s.message, L"DOCTYPE Public ID", L"-//M");
    b.tagProperty(s.message, L"DOCTYPE Text", L"<!-- m -->");
    b.tagProperty(s.message, L"Root Tag Name", L"Wrap");
    b.tagProperty(s.message, L"Render", 2);
    b.tagProperty(s.message, L"ID Attribute Name", L"kind");
    b.tagProperty(s.message, L"ID Attribute Namespace", int64_t{ns});
    b.tagProperty(s.message, L"ID Attribute Value", L"m1");
    b.tagProperty(s.message, L"Encoding", 2);
    b.tagProperty(s.message, L"Format", L"HH:mm");
    b.tagProperty(s.message, L"Schema Location", L"urn:a a.xsd");
    b.tagProperty(s.message, L"No Namespace Schema Location", L"b.xsd");
    b.tagProperty(s.message, L"Output Namespace Declaration Policy", 1);
    b.tagProperty(s.message, L"Output xsi:type policy", 3);

    // Member properties live in columns of their own, so the member can be named FX while the
    // element it refers to has no XML name.
    b.memberProperty(s.member, L"XML Name", L"FX");
    b.memberProperty(s.member, L"Render", 4);
    b.memberProperty(s.member, L"ID Attribute Name", L"id");
    b.memberProperty(s.member, L"ID Attribute Namespace", int64_t{ns});
    b.memberProperty(s.member, L"ID Attribute Value", L"f1");
    b.memberProperty(s.member, L"Value Attribute Name", L"val");
    b.memberProperty(s.member, L"Value Attribute Namespace", int64_t{ns});
    b.memberProperty(s.member, L"Format", L"I");
    b.memberProperty(s.member, L"Encoding", 1);
    b.namespaceProperty(ns, L"Preferred Prefix", L"a");
    std::unique_ptr<XMLDictionaryInfo> d = load(b);

    // Each value differs from its default, so a property read from the wrong column or not at all
    // shows up. The utc flag is 1 although the low 32 bits of 1 << 40 are all zero, so a flag is
    // judged on more than those bits.
    EXPECT_EQ(describe(d->getXMLMsgSetDefinition()),
              "noDecl=1 standalone='yes' noDoctype=1 noEncoding=0 noTimestamp=1 sysId='sys.dtd' pubId='-//P' "
              "doctype='<!ENTITY e 'x'>' root='Envelope' versioning=1 true='Y' false='N' nullNum=3 nullNumVal='-1' "
              "nullNonNum=2 nullNonNumVal='NULL' dtFormat='yyyy-MM-dd' tz='Europe/Paris' century=10 "
              "firstDay='Monday' firstWeek=4 lenient=0 xsiType=2 version='1.1' utc=1");
    EXPECT_EQ(describe(d->prf_getXMLTagDefinition(s.message)),
              "name='MsgX' sysId='m.dtd' pubId='-//M' doctype='<!-- m -->' root='Wrap' render=2 idName='kind' "
              "idNs=0 idVal='m1' encoding=2 format='HH:mm' schema='urn:a a.xsd' noNsSchema='b.xsd' nsPolicy=1 "
              "xsiType=3");
    EXPECT_EQ(describe(d->prf_getXMLTypeMemberDefinition(0)),
              "name='FX' render=4 idName='id' idNs=0 idVal='f1' valName='val' valNs=0 format='I' encoding=1");
    // A column present without a value for the row: an empty text or 0.
    EXPECT_EQ(describe(d->prf_getXMLTagDefinition(s.field)),
              "name='' sysId='' pubId='' doctype='' root='' render=0 idName='' idNs=-1 idVal='' encoding=0 "
              "format='' schema='' noNsSchema='' nsPolicy=0 xsiType=0");
    // The column pointer is checked first because the next line indexes it by namespace row.
    ASSERT_FALSE(d->getXMLNamespaceDefs().preferredPrefixColumn().isNull());
    EXPECT_EQ(text(d->getXMLNamespaceDefs().preferredPrefixColumn()[0]), "a");
    // The writer reads two message-set columns directly.
    typedef XMLDictionaryInfo::XMLMsgSetDefs M;
    EXPECT_EQ(text(d->getXMLMsgSetDefs().column(M::XML_VERSION_KEY)[0]), "1.1");
    // The suppress flag was stored as 0, the opposite of its default of 1, so this reads a stored
    // value and not the fallback.
    EXPECT_EQ(d->getXMLMsgSetDefs().column(M::SUPPRESS_XML_ENCODING).get()->GetIntValue(0), 0);
}

// A namespace-index column without a value for a row names no namespace:
// read as 0 it would name the first one.
TEST(XMLDictionaryInfoTest, NamespaceIndexWithoutValueIsNone)
{
    SmallSet s;
    s.b.addNamespace(L"urn:first");
    // These calls create the columns without storing a value for any row, which is a different
    // state from the columns being absent.
    s.b.column(STD_SMD_TAG_DEFINITION, L"ID Attribute Namespace", LT_INTEGER);
    s.b.column(STD_SMD_STRUCTURE_ELEMENT_DEFINITION, L"ID Attribute Namespace", LT_INTEGER);
    s.b.column(STD_SMD_STRUCTURE_ELEMENT_DEFINITION, L"Value Attribute Namespace", LT_INTEGER);
    // An explicit 0 in the same column must still mean the first namespace. Message and element
    // therefore differ only in whether their row has a value, and they read as 0 and -1.
    s.b.tagProperty(s.message, L"ID Attribute Namespace", int64_t{0});
    std::unique_ptr<XMLDictionaryInfo> d = load(s.b);
    EXPECT_EQ(d->prf_getXMLTagDefinition(s.message).GetIdAttrNamespace(), 0);
    EXPECT_EQ(d->prf_getXMLTagDefinition(s.field).GetIdAttrNamespace(), -1);
    EXPECT_EQ(d->prf_getXMLTypeMemberDefinition(0).GetIdAttrNamespace(), -1);
    EXPECT_EQ(d->prf_getXMLTypeMemberDefinition(0).valueAttrNamespace, -1);
}

TEST(XMLDictionaryInfoTest, KeepsOnlyColumnsOfItsOwnWireFormatAndKnownNames)
{
    SmallSet s;
    // The last argument assigns the property to another wire format, XML2, so the column exists in
    // the dictionary but must not be bound here.
    s.b.tagProperty(s.field, L"XML Name", L"Other", L"XML2");
    s.b.messageSetProperty(L"Century Window", 7, L"XML2");
    // The names must match exactly and belong to the right table: this one differs in the case of
    // one letter, the next is a member property put on a tag, and the third a namespace property
    // put on the message set.
    s.b.uncheckedProperty(STD_SMD_TAG_DEFINITION, s.field, L"XML name", L"lower case");
    s.b.uncheckedProperty(STD_SMD_TAG_DEFINITION, s.field, L"Value Attribute Name", L"members only");
    s.b.uncheckedProperty(STD_MSGSET_DEFINITION, 0, L"Preferred Prefix", L"namespaces only");
    std::unique_ptr<XMLDictionaryInfo> d = load(s.b);
    typedef XMLDictionaryInfo::XMLTagDefs T;
    // Walks through every tag column, so a wrongly accepted name fails with the name of the
    // property it was bound to.
    for (int c = 0; c < T::COLUMN_COUNT; ++c)
        EXPECT_TRUE(d->getXMLTagDefs().column(static_cast<T::Column>(c)).isNull()) << U8(T::propertyName(
            static_cast<T::Column>(c)));
    // The century window still reads as 53 and not the 7 that was stored for XML2.
    EXPECT_EQ(describe(d->getXMLMsgSetDefinition()), kDefaultMsgSet);
    EXPECT_EQ(describe(d->prf_getXMLTagDefinition(s.field)), kDefaultTag);
    // The standard string-member columns are bound all the same.
    EXPECT_EQ(text(d->getXMLTagDefs().getText(s.field)), "F");
    EXPECT_EQ(text(d->getXMLMsgSetDefs().getText(0)), "TESTSET");
}

TEST(XMLDictionaryInfoTest, TableZeroTakesFourByteEntries)
{
    XMLDictionaryInfo d;
    // The capture has to exist before the call whose trace record it is meant to collect.
    RecordCapture capture(3);
    // The caller announces entries of 8 bytes, but the table uses 4 and returns that size. With 3
    // entries the table is 3 * 4 = 12 bytes long, as checked below.
    EXPECT_EQ(d.CreateTable(0, 8, 3), 4u);
    EXPECT_EQ(d.getTable(0)->count(), 3);
    EXPECT_EQ(d.getTable(0)->entrySize(), 4u);
    EXPECT_EQ(d.getTable(0)->byteLength(), 12u);
    std::vector<std::string> lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "entry XMLDictionaryInfo::CreateTable | Actual long is bigger than that in QL buffer. Will adjust to "
              "the actual size.");
    // The standard tables follow it, each at this build's row size.
    EXPECT_EQ(d.CreateTable(1 + STD_SMD_TAG_DEFINITION, 60, 2), sizeof(SMD_TAG_DEFINITION));
    EXPECT_EQ(d.getTable(1 + STD_SMD_TAG_DEFINITION)->count(), 2);
    // There are 15 tables, numbered 0 to 14. Number 15 is refused by returning an entry size of 0,
    // and the table count does not change.
    EXPECT_EQ(d.CreateTable(15, 4, 1), 0u);
    EXPECT_EQ(d.getTableCount(), 15);
}

// Post-processing of a message set with namespaces: version 4, flag 1.
TEST(XMLDictionaryInfoTest, PostProcessingWithNamespaces)
{
    DictBuilder b = xmlDictBuilder();
    // Version 4 is the lowest one that turns namespaces on, and the flag must be 1 as well.
    b.version(4).namespaceFlag(1);
    int32_t nsA = b.addNamespace(L"urn:a");
    int32_t nsB = b.addNamespace(L"urn:b");
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t integer = b.simpleType(L"int", LT_INTEGER);
    int32_t body = b.complexType(L"Body");
    int32_t item = b.namespacedElement(nsA, L"item", str);
    int32_t count = b.namespacedElement(nsB, L"count", integer);
    // Two elements share the local name item, one in urn:a and one in no namespace, so the name
    // alone cannot tell them apart in the lookups below.
    int32_t plain = b.element(L"item", str);
    int32_t m1 = b.member(body, item, 0, Occurs::Unbounded);
    int32_t m2 = b.member(body, count);
    b.member(body, plain);
    int32_t msg = b.message(L"Msg", body);
    b.nillable(count).attribute(count);
    b.tagProperty(item, L"XML Name", L"item");
    b.tagProperty(count, L"XML Name", L"count");
    b.tagProperty(plain, L"XML Name", L"item");
    b.tagProperty(msg, L"XML Name", L"Msg");
    b.memberProperty(m1, L"XML Name", L"item");
    b.memberProperty(m2, L"Render", 1);
    std::unique_ptr<XMLDictionaryInfo> d = load(b);

    EXPECT_TRUE(d->namespacesEnabled());
    ASSERT_EQ(d->iNamespaceRecords.size(), 2u);
    EXPECT_EQ(U8(d->iNamespaceRecords.get(0).text), "urn:a");
    EXPECT_EQ(U8(d->iNamespaceRecords.get(1).text), "urn:b");

    // Three elements and one message share the tag table, which makes four records.
    ASSERT_EQ(d->iTagDefs.size(), 4u);
    const prf_SMD_TAG_DEFINITION& c = d->prf_getSMDTagDefinition(count);
    EXPECT_EQ(c.id, b.tagId(count));
    EXPECT_EQ(c.tagClass, 'F');
    EXPECT_EQ(c.typeId, b.typeId(integer));
    // The record holds both the identifier of the type, from the row, and the type's row number,
    // which is found during post-processing.
    EXPECT_EQ(c.typeIndex, integer);
    EXPECT_EQ(c.GetTypeIndex(), integer);
    EXPECT_TRUE(c.GetNullPermitted());
    EXPECT_EQ(c.namespaceIndex, nsB);
    EXPECT_EQ(c.attribute, 1);
    EXPECT_EQ(U8(c.GetName()), "") << "names come from the columns and the XML records";
    EXPECT_EQ(U8(c.GetLocalName()), "");
    // An element created without a namespace gets -1, because index 0 would name urn:a.
    EXPECT_EQ(d->prf_getSMDTagDefinition(plain).namespaceIndex, -1);
    EXPECT_FALSE(d->prf_getSMDTagDefinition(plain).GetNullPermitted());
    EXPECT_EQ(d->prf_getSMDTagDefinition(msg).tagClass, 'M');

    ASSERT_EQ(d->iTypeMemberDefs.size(), 3u);
    const prf_SMD_TYPEMEMBER_DEFINITION& r1 = d->prf_getSMDTypeMemberDefinition(b.memberIndex(m1));
    EXPECT_EQ(r1.memberId, m1);
    EXPECT_EQ(r1.parentTypeId, b.typeId(body));
    EXPECT_EQ(r1.parentTypeIndex, body);
    EXPECT_EQ(r1.elementId, b.tagId(item));
    // A member record carries the type of the element it refers to: m1 points to item, whose type
    // is the string type.
    EXPECT_EQ(r1.memberTypeIndex, str);
    EXPECT_EQ(r1.GetTagIndex(), item);
    EXPECT_EQ(r1.GetTypeIndex(), str);
    EXPECT_EQ(r1.kind, 'F');

    // Lookups work once the maps are built.
    EXPECT_EQ(d->getStructDefIndexFromMbrID(m2), b.memberIndex(m2));
    // These lookups translate identifiers into row numbers, and the builder's handle for a tag is
    // its row number.
    EXPECT_EQ(d->getTagDefIndex(b.tagId(msg)), msg);
    EXPECT_EQ(d->getXMLTagDefs().getIndex(b.tagId(count)), count);
    EXPECT_EQ(d->getXMLStructDefs().getIndex(m2), b.memberIndex(m2));

    // Element lookup keys are the namespace text and the XML name.
    const XMLDictionaryInfo::XMLTagDefs& tags = d->getXMLTagDefs();
    // The same name gives three results: item with urn:a finds the first element, with an empty
    // namespace it finds the plain one, and with urn:b it finds nothing, since only count is in
    // that namespace.
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"item").c_str(), W(L"urn:a"), TAG_STYLE_ANY), item);
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"item").c_str(), VornWstring(), TAG_STYLE_ANY), plain);
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"item").c_str(), W(L"urn:b"), TAG_STYLE_ANY), -1);
    // The style must agree with how the element was declared. As count is an attribute, asking for
    // an element of that name gives -1, and asking for item as an attribute fails in the same way.
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"count").c_str(), W(L"urn:b"), TAG_STYLE_ATTRIBUTE), count);
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"count").c_str(), W(L"urn:b"), TAG_STYLE_ELEMENT), -1);
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"item").c_str(), W(L"urn:a"), TAG_STYLE_ATTRIBUTE), -1);
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"Msg").c_str(), VornWstring(), TAG_STYLE_ANY), -1)
        << "a message is not a global element";

    EXPECT_EQ(U8(d->prf_getXMLTypeMemberDefinition(b.memberIndex(m1)).xmlName), "item");
    EXPECT_EQ(d->prf_getXMLTypeMemberDefinition(b.memberIndex(m2)).render, 1);
}

// The same shape without namespaces: one empty namespace record, and the
// element index keyed by the XML name alone.
TEST(XMLDictionaryInfoTest, PostProcessingWithoutNamespaces)
{
    DictBuilder b = xmlDictBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t body = b.complexType(L"Body");
    int32_t item = b.element(L"item", str);
    b.member(body, item);
    int32_t msg = b.message(L"Msg", body);
    b.tagProperty(item, L"XML Name", L"item");
    b.tagProperty(msg, L"XML Name", L"Msg");
    std::unique_ptr<XMLDictionaryInfo> d = load(b);
    EXPECT_FALSE(d->namespacesEnabled());
    ASSERT_EQ(d->iNamespaceRecords.size(), 1u);
    EXPECT_EQ(U8(d->iNamespaceRecords.get(0).text), "");
    EXPECT_EQ(d->getXMLTagDefs().getElementIndexFromXMLElement(W(L"item").c_str(), VornWstring(), TAG_STYLE_ANY),
              item);
    // The index holds two entries because the message is listed next to the element. The test
    // above shows that looking up a message name as an element still gives -1.
    EXPECT_EQ(d->getElementNameIndexCount(), 2);
}

TEST(XMLDictionaryInfoTest, NamespacesNeedVersionFourAndFlagOne)
{
    // Each case gives a version, a flag and whether namespaces are expected to be on.
    struct Case {
        int32_t version, flag;
        bool on;
    };
    // The version has a lower limit only, so 600 works as well as 4, while the flag must be
    // exactly 1: a flag of 2 leaves namespaces off.
    for (const Case& c : {Case{4, 1, true}, Case{600, 1, true}, Case{3, 1, false}, Case{6, 0, false},
                          Case{6, 2, false}}) {
        DictBuilder b = xmlDictBuilder();
        b.version(c.version).namespaceFlag(c.flag);
        std::unique_ptr<XMLDictionaryInfo> d = load(b);
        EXPECT_EQ(d->namespacesEnabled(), c.on) << c.version << "/" << c.flag;
        // The stored version and flag are reported unchanged even when the combination leaves
        // namespaces off.
        EXPECT_EQ(d->getDictionaryVersion(), c.version);
        EXPECT_EQ(d->getNamespaceFlag(), c.flag);
    }
}

TEST(XMLDictionaryInfoTest, TypeRecordsAndFlags)
{
    DictBuilder b = xmlDictBuilder();
    // The level is needed for the composition check: at level 1 the record of a Group type becomes
    // OrderedSet, while a Sequence stays as it is.
    b.level(1);
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t integer = b.simpleType(L"int", LT_INTEGER);
    int32_t small = b.derivedType(L"small", integer);
    int32_t list = b.listType(L"ints", integer);
    int32_t fromList = b.derivedType(L"someInts", list);
    int32_t uni = b.unionType(L"either");
    int32_t fromUnion = b.derivedType(L"oneOf", uni);
    int32_t group = b.complexType(L"Group", Composition::Group);
    int32_t body = b.complexType(L"Body");
    int32_t f = b.element(L"F", str);
    b.member(body, f);
    b.type(str).reserved56 = 77;
    std::unique_ptr<XMLDictionaryInfo> d = load(b);

    // Bit 1 means the type has no members, bit 2 a union and bit 4 a list. Types derived from a
    // list or a union get the same bit as their base, and Body has a member, so its value is 0.
    const auto flags = [&](int32_t t) { return d->prf_getSMDTypeDefinition(t).flags; };
    EXPECT_EQ(flags(str), 1) << "no members";
    EXPECT_EQ(flags(list), 1 | 4);
    EXPECT_EQ(flags(fromList), 1 | 4);
    EXPECT_EQ(flags(uni), 1 | 2);
    EXPECT_EQ(flags(fromUnion), 1 | 2);
    EXPECT_EQ(flags(body), 0);
    EXPECT_EQ(d->prf_getSMDTypeDefinition(group).composition, Composition::OrderedSet) << "level 1";
    EXPECT_EQ(d->prf_getSMDTypeDefinition(body).composition, Composition::Sequence);
    const prf_SMD_TYPE_DEFINITION& s = d->prf_getSMDTypeDefinition(small);
    EXPECT_EQ(s.typeId, b.typeId(small));
    EXPECT_EQ(s.typeIndex, small);
    EXPECT_EQ(s.baseTypeId, b.typeId(integer));
    EXPECT_EQ(s.baseTypeIndex, integer);
    // The derived type reports the logical type of the integer type it is based on.
    EXPECT_EQ(s.GetLogicalType(), LT_INTEGER);
    EXPECT_EQ(d->prf_getSMDTypeDefinition(list).itemTypeIndex, integer);
    EXPECT_EQ(d->prf_getSMDTypeDefinition(str).word56, 77);
    EXPECT_EQ(U8(d->prf_getSMDTypeDefinition(str).name), "");
    EXPECT_TRUE(d->isUnion(fromUnion));
    // The derived type was not given an item type itself; the answer is that of the list it is
    // based on.
    EXPECT_EQ(d->getItemTypeIndex(fromList), integer);
}

TEST(XMLDictionaryInfoTest, CompositionOneStaysBelowLevelOne)
{
    DictBuilder b = xmlDictBuilder();
    // The level is not set here, in contrast to the test above, so the record keeps the
    // composition stored in the row.
    int32_t group = b.complexType(L"Group", Composition::Group);
    std::unique_ptr<XMLDictionaryInfo> d = load(b);
    EXPECT_EQ(d->prf_getSMDTypeDefinition(group).composition, Composition::Group);
}

TEST(XMLDictionaryInfoTest, BaseLogicalType)
{
    DictBuilder b = xmlDictBuilder();
    int32_t integer = b.simpleType(L"int", LT_INTEGER);
    int32_t text = b.derivedType(L"code", integer);
    int32_t plain = b.simpleType(L"plain", LT_STRING);
    int32_t broken = b.simpleType(L"broken", LT_STRING);
    // The derived type now has a logical type of its own that differs from its base. The expected
    // LT_INTEGER therefore proves that the base is asked and not the type itself.
    b.type(text).logicalType = LT_STRING;
    // No type has the id 999, so this one claims a base that cannot be resolved to a row.
    b.type(broken).baseTypeId = 999;
    std::unique_ptr<XMLDictionaryInfo> d = load(b);
    // Both a type index of -1 and a type without a base give LT_NONE and no error.
    EXPECT_EQ(d->getBaseLogicalType(-1), LT_NONE);
    EXPECT_EQ(d->getBaseLogicalType(plain), LT_NONE);
    EXPECT_EQ(d->getBaseLogicalType(text), LT_INTEGER);
    // The unresolved base is used as row -1, which appears in the message as the unsigned value
    // 4294967295, next to the 4 types that exist. An index of 9 from the caller is refused by the
    // same bounds check.
    EXPECT_EQ(failure([&] { d->getBaseLogicalType(broken); }),
              "C000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 4294967295 | 4");
    EXPECT_EQ(failure([&] { d->getBaseLogicalType(9); }),
              "C000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 9 | 4");
}

TEST(XMLDictionaryInfoTest, MissingIdentifiersAreInternalErrors)
{
    SmallSet s;
    std::unique_ptr<XMLDictionaryInfo> d = load(s.b);
    // The exception is caught by hand because its file name and line number are checked as well as
    // its texts.
    try {
        d->getXMLTagDefs().getIndex(4711);
        // Reached only if nothing was thrown; without it a lookup that returned normally would let
        // the test pass.
        ADD_FAILURE();
    } catch (const VornParserException& e) {
        EXPECT_EQ(e.messageNumber(), 0xC0001519u);
        EXPECT_EQ(e.insertTexts(),
                  std::vector<std::string>({"XML Worker Internal Error", "Couldn't find tag ID in the dictionary"}));
        EXPECT_STREQ(e.fileNameString(), "rur/pwf/xml/xmldictionaryinfo");
        // The reported position is a fixed number that the error must carry, and this check fails
        // if it is changed. The member lookup below has a different one, 351.
        EXPECT_EQ(e.lineNumber(), 263);
    }
    try {
        d->getXMLStructDefs().getIndex(4711);
        ADD_FAILURE();
    } catch (const VornParserException& e) {
        EXPECT_EQ(e.messageNumber(), 0xC0001519u);
        EXPECT_EQ(e.insertTexts(), std::vector<std::string>({"XML Worker Internal Error",
                                                             "Couldn't find the tag id in the dictionary"}));
        EXPECT_EQ(e.lineNumber(), 351);
    }
    // The set has tag rows 0 and 1, so 2 is the first index outside. For the single member, -1 is
    // reported as the unsigned value 4294967295.
    EXPECT_EQ(failure([&] { d->prf_getXMLTagDefinition(2); }),
              "C000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 2 | 2");
    EXPECT_EQ(failure([&] { d->prf_getXMLTypeMemberDefinition(-1); }),
              "C000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 4294967295 | 1");
}

// Running the build twice would append a second set of records that no
// longer match the rows; the second run is refused and changes nothing.
TEST(XMLDictionaryInfoTest, PostProcessingRunsOnce)
{
    SmallSet s;
    std::unique_ptr<XMLDictionaryInfo> d = load(s.b);
    // load() has already run the post-processing, so this call is the second one.
    EXPECT_EQ(failure([&] { d->postProcessDictionary(); }),
              "C0001519 | XML Worker Internal Error | XML dictionary records are already built");
    // The counts are still those of one run: two tags, two XML tag records and one XML member
    // record.
    EXPECT_EQ(d->iTagDefs.size(), 2u);
    EXPECT_EQ(d->getXMLTagDefinitions().size(), 2u);
    EXPECT_EQ(d->getXMLTypeMemberDefinitions().size(), 1u);
}

TEST(XMLDictionaryInfoTest, TimeZoneRemap)
{
    struct Case {
        const char* environment;  // null: unset
        const wchar_t* zone;
        const char* expected;
    };
    // The America zones are replaced only while the variable is unset; even an empty value
    // switches that off. The PELD names are replaced in both states. The comparison is exact, so a
    // lower-case name or one with a trailing blank passes through unchanged.
    const Case cases[] = {
        {nullptr, L"America/Chicago", "America/Mexico_City"},
        {nullptr, L"America/Los_Angeles", "America/Tijuana"},
        {nullptr, L"America/Denver", "America/Chihuahua"},
        {nullptr, L"America/New_York", "America/Nassau"},
        {nullptr, L"America/Halifax", "Atlantic/Bermuda"},
        {nullptr, L"PELD/Tehran", "Asia/Tehran"},
        {nullptr, L"PELD/Darwin", "Australia/Darwin"},
        {nullptr, L"PELD/St_Johns", "America/St_Johns"},
        {nullptr, L"america/chicago", "america/chicago"},
        {nullptr, L"America/Chicago ", "America/Chicago "},
        {nullptr, L"", ""},
        {"", L"America/Chicago", "America/Chicago"},
        {"1", L"America/Halifax", "America/Halifax"},
        {"", L"PELD/Tehran", "Asia/Tehran"},
        {"yes", L"PELD/Darwin", "Australia/Darwin"},
    };
    // Declared outside the loop, so the value from before the test is saved once and restored
    // after the last case.
    EnvironmentVariable dst("KORV_USE_NEW_US_DST");
    for (const Case& c : cases) {
        DictBuilder b = xmlDictBuilder();
        b.messageSetProperty(L"Default Time Zone ID", c.zone);
        // The variable has to be in its state before load(), because the zone is replaced while
        // the message-set record is built.
        if (c.environment)
            dst.set(c.environment);
        else
            dst.unset();
        std::unique_ptr<XMLDictionaryInfo> d = load(b);
        EXPECT_EQ(U8(d->getXMLMsgSetDefinition().defaultTimeZoneId), c.expected)
            << U8(W(c.zone)) << " with " << (c.environment ? c.environment : "(unset)");
    }
}

TEST(XMLDictionaryInfoTest, ElementIndexKeepsTheFirstRowOfAKey)
{
    DictBuilder b = xmlDictBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t first = b.element(L"A1", str);
    int32_t second = b.element(L"A2", str);
    b.tagProperty(first, L"XML Name", L"same");
    b.tagProperty(second, L"XML Name", L"same");
    std::unique_ptr<XMLDictionaryInfo> d = load(b);
    // Two elements have the key "same", but the index keeps one entry for it, that of the lower
    // row.
    ASSERT_EQ(d->getElementNameIndexCount(), 1);
    EXPECT_EQ(d->getElementNameIndexEntry(0), first);
    EXPECT_EQ(d->getXMLTagDefs().getElementIndexFromXMLElement(W(L"same").c_str(), VornWstring(), TAG_STYLE_ANY),
              first);
}

// Every key of a larger index is found; names between them are not.
TEST(XMLDictionaryInfoTest, ElementIndexSearch)
{
    // The names are out of order on purpose, so an index entry's position differs from its row
    // number. Pairs such as a and ab, or k and kk, check that a name is not mistaken for a longer
    // one that starts with it.
    const wchar_t* names[] = {L"m", L"b", L"x", L"a", L"k", L"ab", L"z", L"c", L"q", L"kk", L"e"};
    DictBuilder b = xmlDictBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    std::vector<int32_t> rows;
    for (const wchar_t* n : names) {
        rows.push_back(b.element(n, str));
        b.tagProperty(rows.back(), L"XML Name", n);
    }
    int32_t unnamed = b.element(L"unnamed", str);
    // An element with an empty XML name gets no index entry, so 12 elements lead to a count of 11.
    b.tagProperty(unnamed, L"XML Name", L"");
    std::unique_ptr<XMLDictionaryInfo> d = load(b);
    ASSERT_EQ(d->getElementNameIndexCount(), 11);
    const XMLDictionaryInfo::XMLTagDefs& tags = d->getXMLTagDefs();
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(tags.getElementIndexFromXMLElement(W(names[i]).c_str(), VornWstring(), TAG_STYLE_ANY), rows[i])
            << U8(W(names[i]));
    // The missing names fall before the first entry (0), after the last (zz) and between
    // neighbours, such as aa between a and ab. The capital K checks that case matters.
    for (const wchar_t* missing : {L"0", L"aa", L"d", L"kz", L"zz", L"K"})
        EXPECT_EQ(tags.getElementIndexFromXMLElement(W(missing).c_str(), VornWstring(), TAG_STYLE_ANY), -1)
            << U8(W(missing));
    // A null name and an empty one are answered with -1 and no error.
    EXPECT_EQ(tags.getElementIndexFromXMLElement(nullptr, VornWstring(), TAG_STYLE_ANY), -1);
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"").c_str(), VornWstring(), TAG_STYLE_ANY), -1);
    // The namespace given by the caller counts even when the dictionary does not use namespaces: a
    // exists, but not in urn:x.
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"a").c_str(), W(L"urn:x"), TAG_STYLE_ANY), -1);
}

TEST(XMLDictionaryInfoTest, ElementIndexOfOneEntryAndOfNone)
{
    DictBuilder b = xmlDictBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t only = b.element(L"only", str);
    b.tagProperty(only, L"XML Name", L"only");
    std::unique_ptr<XMLDictionaryInfo> d = load(b);
    ASSERT_EQ(d->getElementNameIndexCount(), 1);
    const XMLDictionaryInfo::XMLTagDefs& tags = d->getXMLTagDefs();
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"only").c_str(), VornWstring(), TAG_STYLE_ELEMENT), only);
    // With a single entry, a sorts before it and p after it, so the search runs off both ends of
    // the index.
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"a").c_str(), VornWstring(), TAG_STYLE_ANY), -1);
    EXPECT_EQ(tags.getElementIndexFromXMLElement(W(L"p").c_str(), VornWstring(), TAG_STYLE_ANY), -1);

    // The builder is a temporary that is gone after this statement, so the descriptor has to work
    // without it. It has no elements, and a search in an empty index must still end with -1.
    std::unique_ptr<XMLDictionaryInfo> none = load(xmlDictBuilder());
    EXPECT_EQ(none->getElementNameIndexCount(), 0);
    EXPECT_EQ(none->getXMLTagDefs().getElementIndexFromXMLElement(W(L"only").c_str(), VornWstring(), TAG_STYLE_ANY),
              -1);
}

// Table 0 comes from the dictionary: an entry naming no element row is a
// numbered error, never a read outside the records.
TEST(XMLDictionaryInfoTest, ElementIndexEntryOutsideTheRowsIsRefused)
{
    DictBuilder b = xmlDictBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t e = b.element(L"e", str);
    b.tagProperty(e, L"XML Name", L"e");
    std::unique_ptr<XMLDictionaryInfo> d = load(b);
    // Changes the loaded index entry in place. The dictionary has one tag row, so only 0 would be
    // a valid value here.
    reinterpret_cast<XML_ELEMENT_NAME_ENTRY*>(d->getTable(0)->row(0))->tagIndex = 5;
    // The search reads the name to compare through the row number of the entry, so the bad number
    // is met, and refused, during the comparison.
    EXPECT_EQ(failure([&] {
                  d->getXMLTagDefs().getElementIndexFromXMLElement(W(L"e").c_str(), VornWstring(), TAG_STYLE_ANY);
              }),
              "C000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 5 | 1");
    // The position in the index is checked as well: with one entry, position 1 is already outside.
    EXPECT_EQ(failure([&] { d->getElementNameIndexEntry(1); }),
              "C000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 1 | 1");
}

// FromExtractFormat builds table 0 again from the "XML Name" column and the
// namespaces, whatever the loaded table 0 held.
TEST(XMLDictionaryInfoTest, ExtractFormatRebuildsTheElementIndex)
{
    DictBuilder b = xmlDictBuilder();
    b.version(6).namespaceFlag(1);
    int32_t ns = b.addNamespace(L"urn:n");
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t x = b.element(L"x", str);
    int32_t y = b.namespacedElement(ns, L"y", str);
    b.tagProperty(x, L"XML Name", L"x");
    b.tagProperty(y, L"XML Name", L"y");
    std::unique_ptr<XMLDictionaryInfo> original = load(b);
    // Both entries now point to y, so x could not be found through them. If the loaded entries
    // were kept, the checks on the order and on x below would fail.
    reinterpret_cast<XML_ELEMENT_NAME_ENTRY*>(original->getTable(0)->row(0))->tagIndex = y;
    reinterpret_cast<XML_ELEMENT_NAME_ENTRY*>(original->getTable(0)->row(1))->tagIndex = y;
    std::vector<char> buffer;
    // The damaged index is written to the buffer together with the other tables, which makes the
    // buffer the only input for the second descriptor.
    original->ToQLBuffer(buffer);

    XMLDictionaryInfo d;
    // A return value of 0 is the expected result for a buffer that was read successfully.
    EXPECT_EQ(d.FromExtractFormat(nullptr, buffer.data(), static_cast<unsigned int>(buffer.size())), 0);
    ASSERT_EQ(d.getElementNameIndexCount(), 2);
    // "urn:ny" sorts before "x".
    EXPECT_EQ(d.getElementNameIndexEntry(0), y);
    // An element without a namespace has its bare name as the key, here "x".
    EXPECT_EQ(d.getElementNameIndexEntry(1), x);
    EXPECT_EQ(d.getXMLTagDefs().getElementIndexFromXMLElement(W(L"x").c_str(), VornWstring(), TAG_STYLE_ANY), x);
    EXPECT_EQ(d.getXMLTagDefs().getElementIndexFromXMLElement(W(L"y").c_str(), W(L"urn:n"), TAG_STYLE_ANY), y);
}

TEST(XMLDictionaryInfoTest, RootTagNameMatch)
{
    DictBuilder b = xmlDictBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t body = b.complexType(L"Body");
    int32_t withRoot = b.message(L"M1", body);
    int32_t withoutRoot = b.message(L"M2", body);
    int32_t element = b.element(L"E", str);
    // Only the text up to the first blank counts as the root tag, here Env.
    b.messageSetProperty(L"Root Tag Name", L"Env extra words");
    b.tagProperty(withRoot, L"Root Tag Name", L"Wrapper");
    // A root tag name on an element must not count; only those of messages and of the message set
    // are compared.
    b.tagProperty(element, L"Root Tag Name", L"ElementRoot");
    (void)withoutRoot;
    std::unique_ptr<XMLDictionaryInfo> d = load(b);
    struct Case {
        const wchar_t* name;
        bool match;
    };
    // A name from the caller is also cut at its first blank, so "Env anything" matches. The
    // remaining word must be equal as a whole: neither the shorter En nor the longer Envextra is
    // accepted.
    const Case cases[] = {
        {L"Env", true},          {L"Env anything", true}, {L"Envextra", false}, {L"En", false},
        {L"Env extra words", true}, {L"Wrapper", true},   {L"Wrappe", false},   {L"Wrapper2", false},
        {L"ElementRoot", false}, {L"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(d->rootTagNameMatch(W(c.name).c_str()), c.match) << U8(W(c.name));
    EXPECT_FALSE(d->rootTagNameMatch(nullptr));

    // The capture starts after the cases above, so it holds the records of the next call only.
    RecordCapture capture(3);
    EXPECT_TRUE(d->rootTagNameMatch(W(L"Wrapper").c_str()));
    // Wrapper differs from the root tag of the message set, so the match comes from the message,
    // and the trace record gives that message's row number.
    EXPECT_EQ(capture.lines(), std::vector<std::string>({"entry XMLDictionaryInfo::rootTagNameMatch | Wrapper",
                                                         "trace XMLDictionaryInfo::rootTagNameMatch | Matched root "
                                                         "tag name against tag index | " + std::to_string(withRoot),
                                                         "exit XMLDictionaryInfo::rootTagNameMatch | true"}));
}

TEST(XMLDictionaryInfoTest, EmptyStoredRootTagNameMatchesNothing)
{
    std::unique_ptr<XMLDictionaryInfo> d = load(xmlDictBuilder());
    EXPECT_FALSE(d->rootTagNameMatch(W(L"Anything").c_str()));
    // For a single blank the part before the blank is empty, just like the stored root tag, and
    // yet two empty texts must not count as a match.
    EXPECT_FALSE(d->rootTagNameMatch(W(L" ").c_str()));
}

// The dump prints UTF-16 names as UTF-8.
TEST(XMLDictionaryInfoTest, DumpListsTheElementIndex)
{
    DictBuilder b = xmlDictBuilder();
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t e0 = b.element(L"E0", str);
    int32_t e1 = b.element(L"E1", str);
    // The first letter is outside ASCII and has a higher code than A. The index therefore lists
    // Alpha first, although it belongs to the second row.
    b.tagProperty(e0, L"XML Name", L"\u00c9t\u00e9");
    b.tagProperty(e1, L"XML Name", L"Alpha");
    std::unique_ptr<XMLDictionaryInfo> d = load(b);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    d->DumpContents(file);
    // The stream was just written to, and C requires a repositioning before the same stream is
    // read. It also moves back to the start of the dump.
    std::rewind(file);
    std::string dump;
    char chunk[512];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) dump.append(chunk, n);
    std::fclose(file);
    // The index is listed in key order, so position 0 shows row 1 and position 1 shows row 0. The
    // accented letters are expected as two bytes each.
    const std::string expected =
        "\nxmlElementNameToTagIndex\n"
        "------------------------\n"
        "i = 0  , tagIndex = 00001, tagName = Alpha\n"
        "i = 1  , tagIndex = 00000, tagName = \xc3\x89t\xc3\xa9\n";
    // Checked first because the subtraction below is unsigned and would wrap to a huge position if
    // the dump were shorter than the expected text.
    ASSERT_GE(dump.size(), expected.size());
    // Comparing the tail shows that the element index is the last section of the dump.
    EXPECT_EQ(dump.substr(dump.size() - expected.size()), expected);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // dump begins with the standard tables.
    EXPECT_EQ(dump.rfind("StdDictionaryInfo Dump Contents", 0), 0u);
}
