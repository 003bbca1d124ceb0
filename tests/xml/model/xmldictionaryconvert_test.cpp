// An XML descriptor filled from another loaded dictionary (a standard one
// made by the builder, without any XML property): the copied rows, the
// default XML properties and the records post-processing makes of them.
#include "xmldictionaryinfo.h"

#include "dictbuilder.h"
#include "xmlconstants.h"
#include "xmltesthelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// A source dictionary: a message M with a string element F, a binary
// element B and a member without an element; two dependencies.
struct Source {
    // The builder is kept next to the loaded dictionary because the tests ask it for tag ids, type
    // ids and member positions when they work out what the copied rows must hold.
    DictBuilder b{L"QUILL"};
    // Handles given out by the builder. Those of types, elements and the message serve directly as
    // row numbers, while mf, mb and local are member ids that have to go through memberIndex() to
    // reach a row.
    int32_t str, bin, body, f, bElement, msg, mf, mb, local, list;
    StdDictionaryInfo d;
    Source()
    {
        // Version 5 with flag 1 would turn namespaces on in a dictionary that is loaded directly,
        // so finding them off after the conversion is a real change. Level 1 makes post-processing
        // turn the Group composition of Body into OrderedSet.
        b.name(L"SRCDICT").messageSet(L"SET9").version(5).level(1).namespaceFlag(1);
        b.dependency(L"dep-one");
        b.dependency(L"dep-two");
        str = b.simpleType(L"string", LT_STRING);
        bin = b.simpleType(L"bytes", LT_BINARY);
        list = b.listType(L"strings", str);
        body = b.complexType(L"Body", Composition::Group);
        f = b.element(L"F", str);
        bElement = b.element(L"B", bin);
        // The occurrence range 0 to 3 differs from the -1 of an empty row, so a test can tell that
        // the conversion leaves it behind.
        mf = b.member(body, f, 0, 3);
        mb = b.member(body, bElement);
        local = b.localMember(body, L"anon", bin, TagClass::SimpleElement);
        msg = b.message(L"M", body);
        b.nillable(f);
        // Marker values that differ from the empty row's -1: 56, 5656 and 24 must arrive in the
        // converted rows, while the 16 must not.
        b.tag(bElement).reserved56 = 56;
        b.tag(f).reserved16 = 16;
        b.type(list).reserved56 = 5656;
        b.memberRow(mf).reserved24 = 24;
        // Loading comes last, because the direct edits to the builder's rows above must be in
        // place when the tables are handed over.
        b.loadInto(d);
    }
};

// Runs the two steps in the order they need: FromDictionary fills a descriptor that must still be
// empty, then postProcessDictionary builds the records from the rows it finds there.
std::unique_ptr<XMLDictionaryInfo> convert(const StdDictionaryInfo& source)
{
    std::unique_ptr<XMLDictionaryInfo> x(new XMLDictionaryInfo);
    x->FromDictionary(&source);
    x->postProcessDictionary();
    return x;
}

// Joins thirteen fields with bars so that one string comparison covers a record; the two schema
// locations are left out. Element F gives "F|||||-1||-1||-1||-1|0": the name, four empty texts,
// render -1, an empty id name, namespace -1, an empty id value, encoding -1, an empty format,
// declaration policy -1 and xsi:type policy 0.
std::string tagLine(const prf_XML_TAG_DEFINITION& t)
{
    return U8(t.xmlName) + "|" + U8(t.docTypeSystemId) + "|" + U8(t.docTypePublicId) + "|" + U8(t.docTypeText) +
           "|" + U8(t.rootTagName) + "|" + std::to_string(t.render) + "|" + U8(t.idAttrName) + "|" +
           std::to_string(t.idAttrNamespace) + "|" + U8(t.idAttrVal) + "|" + std::to_string(t.encoding) + "|" +
           U8(t.format) + "|" + std::to_string(t.outputNamespaceDeclPolicy) + "|" +
           std::to_string(t.outputXsiTypePolicy);
}

// In "B|0|id|-1|B|val|-1||0" the first 0 is the render value, each -1 is a namespace index naming
// no namespace, the empty text is the format and the last 0 is the encoding.
std::string memberLine(const prf_XML_TYPEMEMBER_DEFINITION& m)
{
    return U8(m.xmlName) + "|" + std::to_string(m.render) + "|" + U8(m.idAttrName) + "|" +
           std::to_string(m.idAttrNamespace) + "|" + U8(m.idAttrVal) + "|" + U8(m.valueAttrName) + "|" +
           std::to_string(m.valueAttrNamespace) + "|" + U8(m.format) + "|" + std::to_string(m.encoding);
}

}  // namespace

TEST(XMLDictionaryFromDictionaryTest, MessageSetGetsTheDefaultXmlSettings)
{
    Source s;
    std::unique_ptr<XMLDictionaryInfo> x = convert(s.d);
    EXPECT_EQ(U8(x->getWireFormatIdentifier()), "XML");
    const prf_XML_MSET_DEFINITION& set = x->getXMLMsgSetDefinition();
    // The expected system id is the namespace prefix constant followed by the source's dictionary
    // name, while the public id is the bare name.
    const std::string systemId = U8(ZDL_NAMESPACEATTR_PREFIX) + "SRCDICT";
    EXPECT_FALSE(set.suppressXMLDeclaration);
    EXPECT_EQ(U8(set.xmlVersion), "1.0");
    EXPECT_TRUE(set.suppressXMLEncoding);
    EXPECT_FALSE(set.suppressTimestampComment);
    EXPECT_EQ(U8(set.standalone), "");
    EXPECT_FALSE(set.suppressDocType);
    EXPECT_EQ(U8(set.docTypeSystemId), systemId);
    EXPECT_EQ(U8(set.docTypePublicId), "SRCDICT");
    EXPECT_EQ(U8(set.docTypeText), "");
    EXPECT_EQ(U8(set.rootTagName), "ZDL");
    EXPECT_TRUE(set.enableVersioningSupport);
    EXPECT_EQ(U8(set.booleanTrueValue), "1");
    EXPECT_EQ(U8(set.booleanFalseValue), "0");
    EXPECT_EQ(set.encodingNullNum, 1);
    EXPECT_EQ(set.encodingNullNonNum, 1);
    EXPECT_EQ(U8(set.encodingNullNumVal), "");
    EXPECT_EQ(U8(set.defaultTimeZoneId), "");
    EXPECT_FALSE(set.preserveUTCFormat);
    EXPECT_EQ(set.centuryWindow, 1) << "not the 53 of a missing column";
    EXPECT_EQ(set.firstWeekOfYear, 1);
    EXPECT_TRUE(set.allowLenientDatetimes);
    EXPECT_EQ(set.outputXsiTypePolicy, 0);
    typedef XMLDictionaryInfo::XMLMsgSetDefs M;
    // The null column shows that the policy 0 above is the fallback for an absent column, whereas
    // the century window of 1 was read from a column the conversion created.
    EXPECT_TRUE(x->getXMLMsgSetDefs().column(M::OUTPUT_XSI_TYPE_POLICY).isNull());
    EXPECT_FALSE(x->getXMLMsgSetDefs().column(M::CENTURY_WINDOW).isNull());
}

TEST(XMLDictionaryFromDictionaryTest, ElementsAndMembersGetTheirXmlNames)
{
    Source s;
    std::unique_ptr<XMLDictionaryInfo> x = convert(s.d);
    const std::string systemId = U8(ZDL_NAMESPACEATTR_PREFIX) + "SRCDICT";
    // A message receives the document type texts, the root tag and an id attribute whose value is
    // its own name. A plain element receives just its name and render -1, and a binary type
    // changes the encoding from -1 to 0.
    EXPECT_EQ(tagLine(x->prf_getXMLTagDefinition(s.msg)), "M|" + systemId + "|SRCDICT||ZDL|0|id|-1|M|-1||-1|0");
    EXPECT_EQ(tagLine(x->prf_getXMLTagDefinition(s.f)), "F|||||-1||-1||-1||-1|0");
    EXPECT_EQ(tagLine(x->prf_getXMLTagDefinition(s.bElement)), "B|||||-1||-1||0||-1|0");

    // A member takes its XML name and id value from the element it refers to, so both read F here.
    // The record is addressed by row position, hence the step through memberIndex().
    EXPECT_EQ(memberLine(x->prf_getXMLTypeMemberDefinition(s.b.memberIndex(s.mf))), "F|0|id|-1|F|val|-1||-1");
    EXPECT_EQ(memberLine(x->prf_getXMLTypeMemberDefinition(s.b.memberIndex(s.mb))), "B|0|id|-1|B|val|-1||0");
    EXPECT_EQ(memberLine(x->prf_getXMLTypeMemberDefinition(s.b.memberIndex(s.local))), "|-1||-1|||-1||0")
        << "no element: no names, render -1; a binary type: encoding 0";

    // The new element rows carry no names of their own.
    EXPECT_EQ(x->iTagTableDefs.getText(s.f), nullptr);
    // No element-name index: nothing is found by XML name.
    EXPECT_EQ(x->getElementNameIndexCount(), 0);
    EXPECT_EQ(x->getXMLTagDefs().getElementIndexFromXMLElement(W(L"F").c_str(), VornWstring(), TAG_STYLE_ANY), -1);
    // Root tag matching does not depend on the element-name index: it succeeds here with an index
    // of zero entries.
    EXPECT_TRUE(x->rootTagNameMatch(W(L"ZDL").c_str()));
}

TEST(XMLDictionaryFromDictionaryTest, LogicalRowsAreCopied)
{
    Source s;
    std::unique_ptr<XMLDictionaryInfo> x = convert(s.d);

    EXPECT_EQ(text(x->iIdentificationDefs.getText(0)), "SRCDICT");
    EXPECT_EQ(x->getDictionaryVersion(), 5);
    EXPECT_EQ(x->getDictionaryLevel(), 1);
    EXPECT_EQ(text(x->iMsgSetDefs.getText(0)), "SET9");
    EXPECT_EQ(x->getNamespaceFlag(), 0) << "namespaces are off whatever the source said";
    EXPECT_FALSE(x->namespacesEnabled());
    // An assertion that stops the test, since the next check reads row 1, which exists only if
    // both dependencies were copied.
    ASSERT_EQ(x->iStringTableDefs.getRowCount(), 2);
    EXPECT_EQ(text(x->iStringTableDefs.getText(1)), "dep-two");
    EXPECT_EQ(text(x->iWireFormatDefs.getText(0)), "XML");
    // Four units hold the three letters of XML and their terminator. The bytes are copied out
    // first so that text() gets a properly aligned array of units.
    unsigned short wireText[4];
    std::memcpy(wireText, x->iWireFormatDefs.getRow(0).reserved0, sizeof wireText);
    EXPECT_EQ(text(wireText), "XML");

    // Tags: the copied fields, the empty row's values elsewhere.
    const SMD_TAG_DEFINITION& f = x->iTagTableDefs.getRow(s.f);
    EXPECT_EQ(f.id, s.b.tagId(s.f));
    EXPECT_EQ(f.tagClass, 'F');
    EXPECT_EQ(f.typeId, s.b.typeId(s.str));
    EXPECT_EQ(f.nillable, 1);
    // The type is recorded twice: typeId above is the identifier stored in the type row, and this
    // field is that row's number.
    EXPECT_EQ(f.typePropertiesIndex, s.str);
    EXPECT_EQ(f.namespaceIndex, -1);
    EXPECT_EQ(f.defaultValueIndex, -1);
    EXPECT_EQ(f.reserved16, -1) << "not copied";
    EXPECT_EQ(x->iTagTableDefs.getRow(s.bElement).reserved56, 56);
    EXPECT_EQ(x->iTagTableDefs.getRow(s.bElement).nillable, 0);

    // Members.
    const SMD_STRUCTURE_ELEMENT_DEFINITION& mf = x->iStructTableDefs.getRow(s.b.memberIndex(s.mf));
    EXPECT_EQ(mf.memberId, s.mf);
    EXPECT_EQ(mf.parentTypeId, s.b.typeId(s.body));
    EXPECT_EQ(mf.elementId, s.b.tagId(s.f));
    EXPECT_EQ(mf.kind, 'F');
    EXPECT_EQ(mf.reserved24, 24);
    EXPECT_EQ(mf.elementIndex, s.f);
    EXPECT_EQ(mf.typePropertiesIndex, s.str);
    EXPECT_EQ(mf.minOccurs, -1) << "occurrences are not copied";
    EXPECT_EQ(mf.maxOccurs, -1);

    // Types.
    const SMD_TYPE_DEFINITION& list = x->iTypeTableDefs.getRow(s.list);
    EXPECT_EQ(list.typeId, s.b.typeId(s.list));
    EXPECT_EQ(list.itemTypeIndex, s.str);
    EXPECT_EQ(list.reserved56, 5656);
    EXPECT_EQ(list.reserved28, -1);
    // The copied row keeps the composition of the source; only the record that post-processing
    // builds from it is changed to OrderedSet.
    EXPECT_EQ(x->iTypeTableDefs.getRow(s.body).composition, Composition::Group);
    EXPECT_EQ(x->iTypeTableDefs.getRow(s.body).firstMemberIndex, 0);

    // The records of the converted rows.
    EXPECT_EQ(x->prf_getSMDTypeDefinition(s.body).composition, Composition::OrderedSet) << "level 1";
    EXPECT_EQ(x->prf_getSMDTypeDefinition(s.bin).GetLogicalType(), LT_BINARY);
    // Bit 1 marks a type without members and bit 4 a list, so the list type carries both.
    EXPECT_EQ(x->prf_getSMDTypeDefinition(s.list).flags, 1 | 4);
    EXPECT_EQ(x->getStructDefIndexFromMbrID(s.mb), s.b.memberIndex(s.mb));
    // The map has one entry for each of the members mf, mb and local. The size is checked first
    // because the entry at position 2 is read next.
    ASSERT_EQ(x->iMbrIdToStructRecords.size(), 3u);
    EXPECT_EQ(x->iMbrIdToStructRecords.get(2).memberId, s.local);
    EXPECT_EQ(x->iMbrIdToStructRecords.get(2).structIndex, s.b.memberIndex(s.local));
    // With namespaces off there is still one namespace record, and its text is empty.
    ASSERT_EQ(x->iNamespaceRecords.size(), 1u);
    EXPECT_EQ(U8(x->iNamespaceRecords.get(0).text), "");
    // Not created: the value and message tables stay empty.
    EXPECT_EQ(x->iValueDefs.getRowCount(), 0);
    EXPECT_EQ(x->iMessageDefs.getRowCount(), 0);
}

// The identification texts are fixed fields: a source text that fills its
// field without a terminator is cut, and the fields after it keep their own
// values.
TEST(XMLDictionaryFromDictionaryTest, FixedTextFieldsAreCopiedWithinTheirBounds)
{
    Source s;
    DICTIONARY_IDENTIFICATION& id = s.d.iIdentificationDefs.getRow(0);
    // All 256 units are filled and none is zero, so the 512 bytes of the field hold a text with no
    // end mark.
    unsigned short units[256];
    for (unsigned short& u : units) u = 'A';
    std::memcpy(id.reserved4, units, sizeof units);
    // Three words directly follow the first text, at bytes 512, 516 and 520, and the second text
    // starts at 524. Distinct values show whether any of them was overwritten or moved.
    const int32_t words[3] = {516, 520, 524};
    std::memcpy(id.reserved4 + 512, words, sizeof words);
    const unsigned short second[] = {'t', 'w', 'o', 0};
    std::memcpy(id.reserved4 + 524, second, sizeof second);
    MSGSET_DEFINITION& set = s.d.iMsgSetDefs.getRow(0);
    std::memcpy(set.reserved0, units, sizeof units);

    std::unique_ptr<XMLDictionaryInfo> x = convert(s.d);
    const DICTIONARY_IDENTIFICATION& out = x->iIdentificationDefs.getRow(0);
    // Of 256 units, 255 letters survive and the last one, at bytes 510 and 511, becomes the
    // terminator. A terminator written one unit later would damage the first of the three words.
    unsigned short copied[256];
    std::memcpy(copied, out.reserved4, sizeof copied);
    EXPECT_EQ(text(copied), std::string(255, 'A'));
    int32_t copiedWords[3];
    std::memcpy(copiedWords, out.reserved4 + 512, sizeof copiedWords);
    EXPECT_EQ(copiedWords[0], 516);
    EXPECT_EQ(copiedWords[1], 520);
    EXPECT_EQ(copiedWords[2], 524);
    unsigned short copiedSecond[256];
    std::memcpy(copiedSecond, out.reserved4 + 524, sizeof copiedSecond);
    EXPECT_EQ(text(copiedSecond), "two");
    int32_t word1040;
    // The second text also spans 512 bytes, so the word after it lies at 524 + 512 = 1036.
    std::memcpy(&word1040, out.reserved4 + 1036, sizeof word1040);
    EXPECT_EQ(word1040, 2);
    unsigned short setText[256];
    std::memcpy(setText, x->iMsgSetDefs.getRow(0).reserved0, sizeof setText);
    EXPECT_EQ(text(setText), std::string(255, 'A'));
}

TEST(XMLDictionaryFromDictionaryTest, NeedsAStandardSourceAndAnEmptyDescriptor)
{
    Source s;
    XMLDictionaryInfo fresh;
    EXPECT_EQ(failure([&] { fresh.FromDictionary(nullptr); }),
              "C0001519 | XML Worker Internal Error | FromDictionary needs another loaded standard dictionary");
    EXPECT_EQ(failure([&] { fresh.FromDictionary(&fresh); }),
              "C0001519 | XML Worker Internal Error | FromDictionary needs another loaded standard dictionary");
    // Another dictionary object is not enough: this one is a plain DictionaryInfo and is refused
    // with the same message as null and the descriptor itself.
    DictionaryInfo plain(3);
    EXPECT_EQ(failure([&] { fresh.FromDictionary(&plain); }),
              "C0001519 | XML Worker Internal Error | FromDictionary needs another loaded standard dictionary");

    std::unique_ptr<XMLDictionaryInfo> converted = convert(s.d);
    EXPECT_EQ(failure([&] { converted->FromDictionary(&s.d); }),
              "C0001519 | XML Worker Internal Error | FromDictionary needs an empty descriptor");

    // A source without an identification row fails on reading it.
    StdDictionaryInfo empty;
    // A new target keeps the emptiness check out of the way. The empty source has the right type
    // and passes the first check, so the failure comes from reading row 0 of a table with 0 rows.
    XMLDictionaryInfo target;
    EXPECT_EQ(failure([&] { target.FromDictionary(&empty); }),
              "C000157E | RUR Internal Error | CheckedVector::error - vector index out of range. | 0 | 0");
}
