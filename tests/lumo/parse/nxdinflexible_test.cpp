// The length arithmetic of the model-order kinds: the byte length of a
// member from the model alone (a choice that cannot be resolved is read as
// a block of its longest member's length), measured on an iterator over a
// parser's model, without touching any data.
#include "bytebuffers.h"
#include "dictbuilder.h"
#include "lumodictionaryinfo.h"
#include "nxddataelementseparation.h"
#include "nxdmodeliterator.h"
#include "nxdparser.h"
#include "recordinghandler.h"

#include <gtest/gtest.h>

namespace {

struct Lengths : ::testing::Test {
    DictBuilder b{L"LUMO"};
    std::unique_ptr<CLumoDictionaryInfo> d;
    int32_t fixedType, variableType, groupType, choiceType, taggedType, recursiveType;
    int32_t str = 0, bin = 0, boolean = 0;
    int32_t mString, mBinary, mBoolean, mBooleanVariable, mZeroVariable, mReferenced, mLength, mGroup, mChoice,
        mTagged, mRecursive;

    void SetUp() override
    {
        b.messageSetProperty(L"Messaging Standard", int64_t{0});
        b.messageSetProperty(L"Default CCSID", 1208);
        b.messageSetProperty(L"Trim Fix Len String", int64_t{0});
        b.messageSetProperty(L"Tag Length", int64_t{0});
        b.messageSetProperty(L"Boolean True Representation", L"YES");
        b.messageSetProperty(L"Boolean False Representation", L"NO");
        str = b.simpleType(L"string", LT_STRING);
        bin = b.simpleType(L"binary", LT_BINARY);
        boolean = b.simpleType(L"boolean", LT_BOOLEAN);
        const int32_t num = b.simpleType(L"integer", LT_INTEGER);
        const int32_t msgType = b.complexType(L"MsgType", 5);
        fixedType = b.complexType(L"Fixed", 5);        // Fixed Length
        variableType = b.complexType(L"Variable", 5);  // Variable Length Elements Delimited
        groupType = b.complexType(L"Group", 5);        // Fixed Length with a group indicator and terminator
        choiceType = b.complexType(L"Choice", 2);      // Fixed Length choice of 3 or 5 characters
        taggedType = b.complexType(L"Tagged", 5);      // Tagged Delimited: no length
        recursiveType = b.complexType(L"Recursive", 5);
        b.message(L"Msg", msgType);
        auto element = [&](const wchar_t* name, int32_t type) { return b.element(name, type); };
        auto member = [&](int32_t parent, int32_t e, int64_t length) {
            const int32_t m = b.member(parent, e, 1, 1);
            if (length >= 0) b.memberProperty(m, L"Length", length);
            return m;
        };
        mString = member(fixedType, element(L"S", str), 7);
        mBinary = member(fixedType, element(L"B", bin), 4);
        mBoolean = member(fixedType, element(L"T", boolean), -1);
        mLength = member(fixedType, element(L"L", num), 2);
        mReferenced = member(fixedType, element(L"R", str), -1);
        b.memberProperty(mReferenced, L"Length Reference", mLength);
        mBooleanVariable = member(variableType, element(L"TV", boolean), -1);
        mZeroVariable = member(variableType, element(L"ZV", str), 0);
        member(groupType, element(L"G1", str), 3);
        member(groupType, element(L"G2", str), 2);
        member(choiceType, element(L"C1", str), 3);
        member(choiceType, element(L"C2", str), 5);
        member(taggedType, element(L"X", str), 3);
        mGroup = member(fixedType, element(L"GE", groupType), -1);
        mChoice = member(fixedType, element(L"CE", choiceType), -1);
        mTagged = member(fixedType, element(L"TE", taggedType), -1);
        mRecursive = member(recursiveType, element(L"RE", recursiveType), -1);
        for (int32_t t : {fixedType, groupType, choiceType, recursiveType}) b.typeProperty(t, L"Data Element Separation", 4);
        b.typeProperty(variableType, L"Data Element Separation", 3);
        b.typeProperty(msgType, L"Data Element Separation", int64_t{0});
        b.typeProperty(taggedType, L"Data Element Separation", int64_t{0});
        b.typeProperty(groupType, L"Group Indicator", L"[[");
        b.typeProperty(groupType, L"Group Terminator", L"]");
        d.reset(new CLumoDictionaryInfo);
        b.loadInto(*d);
    }

    // The length of a member under its parent type, with a parser whose
    // per-message objects exist (an empty message parsed).
    int length(int32_t parentType, int32_t memberId, int bytesPerChar,
               const std::map<int32_t, int64_t>& references = {})
    {
        NXDParser parser(nullptr);
        parser.setDescriptor(d.get());
        parser.initializeParse(1, nullptr, 0);
        std::unique_ptr<DataCnv> converter(parser.getDataConverter());
        RecordingHandler sink;
        parser.setFIHandler(&sink);
        ByteInputBuffer empty(std::string(""));
        parser.parseFirst(&empty, nullptr, false, 0, -1);
        for (const auto& r : references) parser.getLengthReferences()[r.first] = r.second;
        NXDItemIdentityFactory& ids = parser.getIdentityFactory();
        NXDModelIterator iterator(nullptr, &ids, &parser.getModelInterface(),
                                  ids.getInstance(d.get(), -1, parentType, -1, -1));
        NXDItemIdentity* m = ids.getInstance(d.get(), -1, -1, b.memberIndex(memberId), -1);
        parser.getModelInterface().updateIdFromDictionary(*m);
        iterator.moveToChild(m);
        NXDInflexible inflexible(nullptr);
        const int result = inflexible.calculateChildLength(iterator, bytesPerChar, parser);
        EXPECT_EQ(iterator.getDepth(), 2);  // the walk ends where it started
        return result;
    }
};

}  // namespace

TEST_F(Lengths, SimpleMembers)
{
    EXPECT_EQ(length(fixedType, mString, 1), 7);
    EXPECT_EQ(length(fixedType, mString, 2), 14);
    EXPECT_EQ(length(fixedType, mBinary, 2), 4);  // binary lengths are bytes
    EXPECT_EQ(length(fixedType, mBoolean, 1), 3);  // the longer of "YES" and "NO"
    // Under Variable Length Elements Delimited a boolean has a length only
    // when its representations share one, and a length of 0 is unknown.
    EXPECT_EQ(length(variableType, mBooleanVariable, 1), -1);
    EXPECT_EQ(length(variableType, mZeroVariable, 1), -1);
}

TEST_F(Lengths, LengthReferences)
{
    EXPECT_EQ(length(fixedType, mReferenced, 1), -1);  // nothing recorded
    EXPECT_EQ(length(fixedType, mReferenced, 2, {{mLength, 6}}), 12);
    // 2^32 + 3 is no 32-bit length: unknown, not 3.
    EXPECT_EQ(length(fixedType, mReferenced, 1, {{mLength, (int64_t{1} << 32) + 3}}), -1);
    EXPECT_EQ(length(fixedType, mReferenced, 1, {{mLength, -4}}), -1);
}

TEST_F(Lengths, ComplexMembers)
{
    EXPECT_EQ(length(fixedType, mGroup, 1), 3 + 2 + 2 + 1);  // members, indicator, terminator
    EXPECT_EQ(length(fixedType, mGroup, 2), 2 * (3 + 2 + 2 + 1));
    EXPECT_EQ(length(fixedType, mChoice, 1), 5);  // the longest member
    EXPECT_EQ(length(fixedType, mTagged, 1), -1);  // a tagged type has no length
    // A type that contains itself has no length, and measuring it ends.
    EXPECT_EQ(length(recursiveType, mRecursive, 1), -1);
}
