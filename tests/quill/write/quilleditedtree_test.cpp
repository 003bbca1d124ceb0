// Trees a host parsed, then edited, written back through the host's checked
// write: each edit either reads back as the value the host set (as its field
// holds it) or the write fails with a numbered error; never bytes that read
// back as another value, or that the parse refuses.
#include "quillpluginfixture.h"

#include "customersdictionary.h"
#include "datacnv.h"
#include "messagetree.h"
#include "testfiles.h"
#include "treebuildinghandler.h"

#include <functional>

using namespace quilltest;

namespace {

// The first node of member in document order, of the category (a choice's
// opaque value is a node of category 4 with the choice's member).
MessageTree::NodeId nodeOf(const MessageTree& tree, int32_t member, int32_t category)
{
    for (MessageTree::NodeId n = 0; n < tree.nodeCount(); ++n) {
        const MessageTreeFields f = tree.fields(n);
        if (f.memberId == member && f.category == category) return n;
    }
    throw std::runtime_error("no node of member " + std::to_string(member));
}

// The failure of a parse of input with the session's worker into sink, or
// "".
std::string parseInto(QuillSession& s, TreeBuildingHandler& sink, int32_t messageId, const std::string& input)
{
    sink.setWorker(&s.worker());
    try {
        s.worker().initializeParse(messageId, nullptr, -1);
        s.worker().setFIHandler(&sink);
        ByteInputBuffer in(input);
        s.worker().parse(&in, nullptr, 0, -1);
    } catch (const VornException& e) {
        return describe(e);
    }
    return "";
}

// input parsed as message messageId, its tree changed by edit and written
// through the checked write: the innermost error ("error <describe>" of the
// failure itself, without the contexts that pass it on), or what readBack
// tells of the tree the written bytes parse to.
std::string editWriteAndRead(QuillDictBuilder& b, int32_t messageId, const std::string& input,
                             const std::function<void(MessageTree&)>& edit,
                             const std::function<std::string(const MessageTree&)>& readBack)
{
    QuillSession s(b);
    TreeBuildingHandler parsed(&b.logical());
    const std::string failed = parseInto(s, parsed, messageId, input);
    if (!failed.empty()) return "the input does not parse: " + failed;
    edit(parsed.tree());
    const std::string written = s.write(parsed.tree());
    if (written.rfind("error ", 0) == 0) {
        const size_t at = written.rfind('{');
        return at == std::string::npos ? written
                                       : "error " + written.substr(at + 1, written.find('}', at) - at - 1);
    }
    TreeBuildingHandler back(&b.logical());
    const std::string refused = parseInto(s, back, messageId, written);
    if (!refused.empty()) return "written bytes the parse refuses: " + refused;
    return readBack(back.tree());
}

// editWriteAndRead of the first node of member (of the category) given
// value (marked as a data stream with dataStream): the value that node
// holds when the written bytes are parsed again.
std::string editAndReadBack(QuillDictBuilder& b, int32_t messageId, const std::string& input, int32_t member,
                            const PWFData& value, int32_t category = 1, bool dataStream = false)
{
    return editWriteAndRead(
        b, messageId, input,
        [&](MessageTree& tree) { tree.setValue(nodeOf(tree, member, category), value, dataStream); },
        [&](const MessageTree& tree) { return tree.fields(nodeOf(tree, member, category)).value->debugText(); });
}

PWFData text(const wchar_t* s) { return PWFData(convertString(s), LT_STRING); }
PWFData decimal(const wchar_t* s) { return PWFData(convertString(s), LT_DECIMAL); }
const PWFData kMaxUnsigned(-1LL, true);  // 2^64 - 1
const PWFData kNothing;                   // a cleared value

struct EditCase {
    const char* what;
    QuillField field;
    std::string input;   // the field's bytes in the parsed record (EBCDIC)
    PWFData value;       // what the host sets
    std::string result;  // "error ..." or the value read back
    bool dataStream = false;  // the value marked as bytes to write as they stand
};

// Each case with the field at the top of the message and inside a
// structure (which writes its plain fields itself), followed by a 1-byte
// field, in the sample's message set (EBCDIC, big-endian, hexadecimal
// floats, booleans E8, D5 and the null 40). branches adds a choice's
// branches under the field; the edit then sets the choice's opaque value.
void runEdits(const std::vector<EditCase>& cases,
              const std::function<void(QuillDictBuilder::Message&, int32_t)>& branches = {})
{
    for (const EditCase& c : cases) {
        for (const bool inStructure : {false, true}) {
            QuillDictBuilder b;
            b.codePage(37).endian(L'B').packedByteOrder(L'B').floatFormat(L'S');
            b.booleanTrue({0xE8}).booleanFalse({0xD5}).booleanNull({0x40});
            QuillDictBuilder::Message& m = b.message(L"M");
            const int32_t r = inStructure ? m.add(QuillField::structure(L"R")) : 0;
            const int32_t f = inStructure ? m.add(r, c.field) : m.add(c.field);
            if (branches) branches(m, f);
            if (inStructure) m.add(r, QuillField::binary(L"End", 1));
            else m.add(QuillField::binary(L"End", 1));
            EXPECT_EQ(editAndReadBack(b, b.messageId(m), c.input + '\x7F', b.memberId(m, f), c.value,
                                      branches ? 4 : 1, c.dataStream),
                      c.result)
                << c.what << (inStructure ? " in R" : "");
        }
    }
}

QuillField dated(QuillField f) { return f.logical(LT_DATETIME).format(L"yyyyMMdd"); }

// The sample's own fields, edited in its first customer record as the issue
// that found them did.
TEST(QuillEditedTree, TheSamplesEditsReadBackOrFail)
{
    CustomersDictionary d;
    QuillDictBuilder& b = d.builder;
    const std::string data = fileContents(CUSTOMERS_DATA);
    auto edit = [&](int32_t row, const PWFData& value, int32_t category = 1) {
        return editAndReadBack(b, b.messageId(d.file), data, b.memberId(d.file, row), value, category);
    };
    const std::string choiceRefused = "error 0xC0001435 | Invalid Quill Data | Contact | Choice | ";
    // Contact: the opaque 28 bytes of a choice the parse did not resolve.
    EXPECT_EQ(edit(d.contact, text(L"ABC"), 4), choiceRefused + "ABC");
    EXPECT_EQ(edit(d.contact, kNothing, 4), choiceRefused + "(no value)");
    // Two bytes of the 28: followed by bytes 0, they would read back as
    // 28 bytes.
    const std::vector<unsigned char> ab = {0xC1, 0xC2};
    EXPECT_EQ(edit(d.contact, PWFData(ab.data(), 2, LT_BINARY, OWN_COPY), 4), choiceRefused + "C1C2");
    EXPECT_EQ(edit(d.contact, PWFData(LT_BINARY), 4),
              "error 0xC0001555 | Cannot assign ZDL-defined null value. Nulls not allowed for this element. | Contact");
    // A value the host cleared is data no field takes, the boolean's null
    // representation included.
    EXPECT_EQ(edit(d.active, kNothing), "error 0xC0001435 | Invalid Quill Data | Active | Boolean | (no value)");
    EXPECT_EQ(edit(d.active, PWFData(4294967297LL)), "error 0xC0001435 | Invalid Quill Data | Active | Boolean | 4294967297");
    EXPECT_EQ(edit(d.openedOn, PWFData(123LL)), "error 0xC0001435 | Invalid Quill Data | OpenedOn | Packed Decimal | 123");
    EXPECT_EQ(edit(d.openedOn, text(L"20241301")),
              "error 0xC0001435 | Invalid Quill Data | OpenedOn | Packed Decimal | 20241301");
    EXPECT_EQ(edit(d.openedOn, text(L"20241231")), "datetime:2024-12-31 (date)");
    EXPECT_EQ(edit(d.txnDate, PWFData(20240131LL)),
              "error 0xC0001435 | Invalid Quill Data | TxnDate | External Decimal | 20240131");
    // 2^64 - 1 was written as the bits of -1 (-1.00 read back): now as the
    // number or not at all.
    EXPECT_EQ(edit(d.balance, kMaxUnsigned),
              "error 0xC0001701 | Value does not fit the packed field | 1844674407370955161500 | 5");
    EXPECT_EQ(edit(d.creditLimit, kMaxUnsigned),
              "error 0xC0001701 | Value does not fit the zoned field | 18446744073709551615 | 7");
    EXPECT_EQ(edit(d.customerId, kMaxUnsigned),
              "error 0xC0001701 | Value does not fit the integer field | 18446744073709551615 | 4");
    EXPECT_EQ(edit(d.rating, kMaxUnsigned), "float:1.8446744073709552e+19");
}

// Names and repeat indexes the host sets on the sample's nodes. The writer
// takes a node by its member: a renamed node is written in its member's
// place and reads back under the set's name. A repeat index places its
// occurrence: Transaction's node of index k is occurrence k of the count
// TxnCount holds (Customer's, of the record's customers); an index ahead
// leaves the occurrences before it missing (TxnDate has no default), one
// not above the last occurrence written is refused, and Name, which does
// not repeat, has only occurrence 0.
TEST(QuillEditedTree, NamesAndRepeatIndexesTheHostSets)
{
    CustomersDictionary d;
    QuillDictBuilder& b = d.builder;
    const std::string data = fileContents(CUSTOMERS_DATA);
    struct Case {
        const char* what;
        int32_t row;
        size_t occurrence;        // which of the row's nodes, in document order, from 0
        const wchar_t* name;      // its new name, or null
        int32_t repeat;           // its new repeat index, or -1
        std::string result;       // "error ..." or the row's nodes in the first customer read back
    };
    const std::string mismatch = "error 0xC00014E0 | Quill Logical Tree - Message Definition Mismatch | CustomerFile | ";
    const std::string notAbove = " | Repeat index not above the last one written. | ";
    const std::vector<Case> cases = {
        {"a renamed field", d.name, 0, L"Nom", -1, "Name[0] string:ALICE MARTIN"},
        {"a renamed structure", d.transaction, 0, L"Txn", -1, "Transaction[0] Transaction[1]"},
        {"the second transaction given index 0", d.transaction, 1, nullptr, 0,
         mismatch + "Transaction" + notAbove + "0 | 0"},
        {"the first transaction given index 1", d.transaction, 0, nullptr, 1, mismatch + "TxnDate"},
        {"the second transaction given index 5, past TxnCount", d.transaction, 1, nullptr, 5, mismatch + "TxnDate"},
        {"the second transaction given its own index", d.transaction, 1, nullptr, 1, "Transaction[0] Transaction[1]"},
        {"the second customer given index 0", d.customer, 1, nullptr, 0, mismatch + "Customer" + notAbove + "0 | 0"},
        {"the second customer given index 3", d.customer, 1, nullptr, 3,
         "error 0xC00016B6 | Tree not written in full | CustomerFile/Customer[2]/RecordType | 25 values were not "
         "written"},
        {"a field that does not repeat given index 3", d.name, 0, nullptr, 3, mismatch + "Name"},
    };
    const int32_t customer = b.memberId(d.file, d.customer);
    for (const Case& c : cases) {
        const int32_t member = b.memberId(d.file, c.row);
        auto edit = [&](MessageTree& tree) {
            size_t seen = 0;
            for (MessageTree::NodeId n = 0; n < tree.nodeCount(); ++n) {
                MessageTreeFields f = tree.fields(n);
                if (f.memberId != member || seen++ != c.occurrence) continue;
                const VornWstring name = c.name ? convertString(c.name) : VornWstring();
                if (c.name) f.name = &name;
                if (c.repeat >= 0) f.repeatIndex = c.repeat;
                tree.setFields(n, f);
                return;
            }
        };
        // The row's nodes up to the second customer: name[repeat index] and value.
        auto readBack = [&](const MessageTree& tree) {
            std::string nodes;
            size_t customers = 0;
            for (MessageTree::NodeId n = 0; n < tree.nodeCount(); ++n) {
                const MessageTreeFields f = tree.fields(n);
                if (f.memberId == customer && ++customers == 2) break;
                if (f.memberId != member) continue;
                if (!nodes.empty()) nodes += ' ';
                nodes += (f.name ? U8(*f.name) : "-") + "[" + std::to_string(f.repeatIndex) + "]";
                if (f.value) nodes += ' ' + f.value->debugText();
            }
            return nodes;
        };
        EXPECT_EQ(editWriteAndRead(b, b.messageId(d.file), data, edit, readBack), c.result) << c.what;
    }
}

TEST(QuillEditedTree, AnOpaqueChoiceValueIsItsBytesOnly)
{
    auto hexRun = [](const std::string& pair, size_t n) {
        std::string run;
        for (size_t i = 0; i < n; ++i) run += pair;
        return run;
    };
    const std::vector<unsigned char> raw(29, 0xC1);
    const std::string refused = "error 0xC0001435 | Invalid Quill Data | F | Choice | ";
    runEdits(
        {
            {"a text", QuillField::choice(L"F"), std::string(28, '\x40'), text(L"ABC"), refused + "ABC"},
            {"an integer", QuillField::choice(L"F"), std::string(28, '\x40'), PWFData(5LL), refused + "5"},
            {"no value", QuillField::choice(L"F"), std::string(28, '\x40'), kNothing, refused + "(no value)"},
            {"a null", QuillField::choice(L"F"), std::string(28, '\x40'), PWFData(LT_BINARY),
             "error 0xC0001555 | Cannot assign ZDL-defined null value. Nulls not allowed for this element. | F"},
            {"a null where the choice allows one", QuillField::choice(L"F").nullable(QUILL_NULL_PADDING),
             std::string(28, '\x40'), PWFData(LT_BINARY), "error 0xC00014F0 | NULL binary data type not supported | "},
            {"its bytes", QuillField::choice(L"F"), std::string(28, '\x40'),
             PWFData(raw.data(), 28, LT_BINARY, OWN_COPY), "binary:" + hexRun("C1", 28)},
            // Followed by bytes 0 (not a padding of its branches' fields), the
            // block would read back as 28 bytes: another value.
            {"fewer bytes than the choice", QuillField::choice(L"F"), std::string(28, '\x40'),
             PWFData(raw.data(), 2, LT_BINARY, OWN_COPY), refused + "C1C1"},
            // Cut to the choice's length, the last byte would be lost.
            {"more bytes than the choice", QuillField::choice(L"F"), std::string(28, '\x40'),
             PWFData(raw.data(), 29, LT_BINARY, OWN_COPY),
             "error 0xC0001430 | Quill Data Overflow Error | 0 | QuillWorker::WriteDataToBitstream | F | Binary"},
        },
        [](QuillDictBuilder::Message& m, int32_t choice) {
            const int32_t phone = m.add(choice, QuillField::structure(L"Phone"));
            m.add(phone, QuillField::fixedString(L"PhoneCountry", 3));
            m.add(phone, QuillField::fixedString(L"PhoneNumber", 12));
            const int32_t address = m.add(choice, QuillField::structure(L"Address"));
            m.add(address, QuillField::fixedString(L"Street", 20));
            m.add(address, QuillField::fixedString(L"PostCode", 8));
        });
}

TEST(QuillEditedTree, ABooleanIsTrueFalseOrItsNullOnly)
{
    const QuillField active = QuillField::boolean(L"F", 1);
    const std::string invalid = "error 0xC0001435 | Invalid Quill Data | F | Boolean | ";
    runEdits({
        // The null representation where the field allows no null would
        // read back as no boolean at all.
        {"cleared", active, bytes({0xE8}), kNothing, invalid + "(no value)"},
        {"a null", active, bytes({0xE8}), PWFData(LT_BOOLEAN),
         "error 0xC0001555 | Cannot assign ZDL-defined null value. Nulls not allowed for this element. | F"},
        // An integer other than 0 and 1, named as the host set it.
        {"2^32 + 1", active, bytes({0xE8}), PWFData(4294967297LL), invalid + "4294967297"},
        {"2^64 - 1", active, bytes({0xE8}), kMaxUnsigned, invalid + "18446744073709551615"},
        {"-1", active, bytes({0xE8}), PWFData(-1LL), invalid + "-1"},
        {"1", active, bytes({0xD5}), PWFData(1LL), "boolean:true"},
        {"0 unsigned", active, bytes({0xE8}), PWFData(0LL, true), "boolean:false"},
    });
}

TEST(QuillEditedTree, ADateFieldTakesADateOrATextOfItsPattern)
{
    const QuillField packed = dated(QuillField::packed(L"F", 5));
    const QuillField zoned = dated(QuillField::zoned(L"F", 8));
    const QuillField textual = dated(QuillField::fixedString(L"F", 8));
    const QuillField binary = dated(QuillField::bytes(L"F", 4));
    const std::string packedInput = bytes({0x02, 0x01, 0x90, 0x31, 0x5F});
    const std::string digits = bytes({0xF2, 0xF0, 0xF1, 0xF9, 0xF0, 0xF3, 0xF1, 0xF5});  // 20190315
    const std::string binaryInput = bytes({0x01, 0x34, 0x15, 0x43});
    const std::string refused = "error 0xC0001435 | Invalid Quill Data | F | ";
    const std::string day = "datetime:2024-01-15 (date)";
    runEdits({
        // Read back as 0000-01-23, or not at all.
        {"packed from the integer 123", packed, packedInput, PWFData(123LL), refused + "Packed Decimal | 123"},
        {"packed from the text of a 13th month", packed, packedInput, text(L"20241301"),
         refused + "Packed Decimal | 20241301"},
        {"packed from a decimal", packed, packedInput, decimal(L"20240115"), refused + "Packed Decimal | 20240115"},
        {"packed from a text of another pattern", packed, packedInput, text(L"2024-01-15"),
         refused + "Packed Decimal | 2024-01-15"},
        // Seven digits a lenient pattern reads, but gives back as eight.
        {"packed from a short text", packed, packedInput, text(L"2024115"), refused + "Packed Decimal | 2024115"},
        {"packed from a text of its pattern", packed, packedInput, text(L"20240115"), day},
        {"zoned from the integer 20240115", zoned, digits, PWFData(20240115LL), refused + "External Decimal | 20240115"},
        {"zoned from the text of a 13th month", zoned, digits, text(L"20241301"), refused + "External Decimal | 20241301"},
        {"zoned from a text of its pattern", zoned, digits, text(L"20240115"), day},
        {"text from the integer 20240115", textual, digits, PWFData(20240115LL), refused + "String | 20240115"},
        {"text from the text of a 13th month", textual, digits, text(L"20241301"), refused + "String | 20241301"},
        {"text from a text of its pattern", textual, digits, text(L"20240115"), day},
        // An empty text where padding is the null is that null; so is the
        // writer's own null of a text that carries its length.
        {"padded text from the empty text", dated(QuillField::fixedString(L"F", 8).nullable(QUILL_NULL_PADDING)),
         digits, text(L""), "null(15)"},
        {"length-prefixed text from a null", dated(QuillField::prefixed1(L"F").nullable(QUILL_NULL_PADDING)),
         '\x08' + digits, PWFData(LT_DATETIME), "null(15)"},
        {"text from a null written as its literal", dated(QuillField::fixedString(L"F", 8).nullable(QUILL_NULL_TEXT, L"NONE")),
         digits, PWFData(LT_DATETIME), "null(15)"},
        {"binary from the integer 20240115", binary, binaryInput, PWFData(20240115LL), refused + "Binary | 20240115"},
        {"binary from the text of a 13th month", binary, binaryInput, text(L"20241301"), refused + "Binary | 20241301"},
        {"binary from a text of its pattern", binary, binaryInput, text(L"20240115"), day},
        // A binary date field also takes the standard date-time text.
        {"binary from a standard date text", binary, binaryInput, text(L"2024-01-15"), day},
    });
}

TEST(QuillEditedTree, AnUnsignedIntegerIsWrittenWholeOrRefused)
{
    const std::string tooLarge = "error 0xC0001701 | Value does not fit the ";
    const std::string all = "18446744073709551615";
    runEdits({
        {"8 unsigned bytes", QuillField::binary(L"F", 8), std::string(8, '\0'), kMaxUnsigned, "integer:" + all},
        {"8 unsigned bytes, 2^63", QuillField::binary(L"F", 8), std::string(8, '\0'),
         PWFData(static_cast<long long>(1ULL << 63), true), "integer:9223372036854775808"},
        {"8 unsigned bytes as a decimal", QuillField::binary(L"F", 8).logical(LT_DECIMAL), std::string(8, '\0'),
         kMaxUnsigned, "decimal:" + all},
        {"8 signed bytes", QuillField::binary(L"F", 8).sign(SIGN_SIGNED), std::string(8, '\0'), kMaxUnsigned,
         tooLarge + "integer field | " + all + " | 8"},
        {"4 unsigned bytes", QuillField::binary(L"F", 4), std::string(4, '\0'), kMaxUnsigned,
         tooLarge + "integer field | " + all + " | 4"},
        {"packed integer of 21 digits", QuillField::packed(L"F", 11).logical(LT_INTEGER), std::string(10, '\0') + '\x0F',
         kMaxUnsigned, "integer:" + all},
        {"packed decimal of 21 digits", QuillField::packed(L"F", 11).sign(SIGN_SIGNED), std::string(10, '\0') + '\x0C',
         kMaxUnsigned, "decimal:" + all},
        {"packed decimal of 9 digits", QuillField::packed(L"F", 5).sign(SIGN_SIGNED).decimals(2),
         bytes({0, 0, 0, 0, 0x0C}), kMaxUnsigned, tooLarge + "packed field | 1844674407370955161500 | 5"},
        {"zoned integer of 20 digits", QuillField::zoned(L"F", 20).logical(LT_INTEGER), std::string(20, '\xF0'),
         kMaxUnsigned, "integer:" + all},
        {"zoned decimal of 7 digits", QuillField::zoned(L"F", 7).sign(SIGN_SIGNED), std::string(7, '\xF0'),
         kMaxUnsigned, tooLarge + "zoned field | " + all + " | 7"},
        // A float holds the nearest value of its size and format.
        {"hexadecimal float", QuillField::floating(L"F", 4), std::string(4, '\0'), kMaxUnsigned,
         "float:1.8446744073709552e+19"},
        // A text field takes no integer, signed or not.
        {"text", QuillField::fixedString(L"F", 20), std::string(20, '\x40'), kMaxUnsigned,
         "error 0xC0001435 | Invalid Quill Data | F | String | 18446744073709551615"},
    });
}

// Integers and decimal texts on binary and zoned fields: scaled as the
// field reads them, and held to the field's sign.
TEST(QuillEditedTree, ANumberReadsBackAsItself)
{
    const std::string tooLarge = "error 0xC0001701 | Value does not fit the integer field | ";
    runEdits({
        // Read back as 0.07 when written without its places.
        {"binary of two places from 7", QuillField::binary(L"F", 4).sign(SIGN_SIGNED).decimals(2).logical(LT_DECIMAL),
         std::string(4, '\0'), PWFData(7LL), "decimal:7.00"},
        {"binary float of one place from -7", QuillField::binary(L"F", 2).sign(SIGN_SIGNED).decimals(1).logical(LT_FLOAT),
         std::string(2, '\0'), PWFData(-7LL), "float:-7"},
        {"zoned of two places from 7", QuillField::zoned(L"F", 4).sign(SIGN_SIGNED).decimals(2),
         std::string(4, '\xF0'), PWFData(7LL), "decimal:7.00"},
        // An integer field reads its digits as they are.
        {"binary integer of two places from 7", QuillField::binary(L"F", 2).decimals(2), std::string(2, '\0'),
         PWFData(7LL), "integer:7"},
        // Read back as 65535 and -25536.
        {"two unsigned bytes from the text -1", QuillField::binary(L"F", 2), std::string(2, '\0'), text(L"-1"),
         tooLarge + "-1 | 2"},
        {"two signed bytes from the text 40000", QuillField::binary(L"F", 2).sign(SIGN_SIGNED), std::string(2, '\0'),
         text(L"40000"), tooLarge + "40000 | 2"},
        {"two signed bytes from the decimal 327.68 of two places",
         QuillField::binary(L"F", 2).sign(SIGN_SIGNED).decimals(2).logical(LT_DECIMAL), std::string(2, '\0'),
         decimal(L"327.68"), tooLarge + "327.68 | 2"},
        {"two signed bytes from the text -32768", QuillField::binary(L"F", 2).sign(SIGN_SIGNED), std::string(2, '\0'),
         text(L"-32768"), "integer:-32768"},
        {"two unsigned bytes from the text 65535", QuillField::binary(L"F", 2), std::string(2, '\0'), text(L"65535"),
         "integer:65535"},
        {"two unsigned bytes from the text -0", QuillField::binary(L"F", 2), std::string(2, '\x01'), text(L"-0"),
         "integer:0"},
    });
}

PWFData binary(const std::string& b)
{
    return PWFData(reinterpret_cast<const unsigned char*>(b.data()), static_cast<int32_t>(b.size()), LT_BINARY,
                   OWN_COPY);
}

// A data stream is the host's bytes for its field, written as they stand
// where they fill the field exactly and read back as the field reads them;
// anything else would move every field after it, and is refused.
TEST(QuillEditedTree, ADataStreamFillsItsFieldExactly)
{
    const QuillField name = QuillField::fixedString(L"F", 2);
    const std::string blanks = bytes({0x40, 0x40});
    const std::string noFixedLength = "error 0xC0001435 | Invalid Quill Data | F | Data Stream | ";
    runEdits({
        {"text field", name, blanks, binary(bytes({0xC1, 0xC2})), "string:AB", true},
        {"text field, fewer bytes", name, blanks, binary(bytes({0xC1})), noFixedLength + "C1", true},
        {"text field, more bytes", name, blanks, binary(bytes({0xC1, 0xC2, 0xC3})),
         "error 0xC0001430 | Quill Data Overflow Error | 0 | QuillWorker::WriteDataToBitstream | F | data stream",
         true},
        {"text field, no bytes", name, blanks, binary(""), noFixedLength, true},
        // No bytes to write as they stand: a text was written as nothing.
        {"a text", name, blanks, text(L"AB"), "error 0xC0001435 | Invalid Quill Data | F | Data Stream | AB", true},
        {"a null", name, blanks, PWFData(LT_BINARY),
         "error 0xC0001435 | Invalid Quill Data | F | Data Stream | (null)", true},
        {"no value", name, blanks, kNothing,
         "error 0xC0001435 | Invalid Quill Data | F | Data Stream | (no value)", true},
        {"packed", QuillField::packed(L"F", 5).sign(SIGN_SIGNED).decimals(2), bytes({0, 0, 0, 0, 0x0C}),
         binary(bytes({0x00, 0x12, 0x34, 0x56, 0x7D})), "decimal:-12345.67", true},
        {"boolean", QuillField::boolean(L"F", 1), bytes({0xE8}), binary(bytes({0xD5})), "boolean:false", true},
        {"binary integer", QuillField::binary(L"F", 4), std::string(4, '\0'), binary(bytes({0, 0, 0x03, 0xE9})),
         "integer:1001", true},
        {"bytes", QuillField::bytes(L"F", 3), std::string(3, '\0'), binary(bytes({1, 2, 3})), "binary:010203", true},
        // A field whose bytes carry its length: only reading them tells.
        {"length-prefixed text", QuillField::prefixed1(L"F"), bytes({1, 0xC1}), binary(bytes({1, 0xC2})),
         noFixedLength + "01C2", true},
        {"null-terminated text", QuillField::nullTerminated(L"F"), bytes({0xC1, 0}), binary(bytes({0xC2, 0})),
         noFixedLength + "C200", true},
    });
}

TEST(QuillEditedTree, ADataStreamOnAStructureIsRefused)
{
    // A parse reads a structure's bytes as its fields, never as one value.
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    const int32_t r = m.add(QuillField::structure(L"R"));
    m.add(r, QuillField::binary(L"A", 1));
    m.add(r, QuillField::binary(L"B", 1));
    EXPECT_EQ(editAndReadBack(b, b.messageId(m), bytes({1, 2}), b.memberId(m, r), binary(bytes({3, 4})), 3, true),
              "error 0xC0001435 | Invalid Quill Data | R | Data Stream | 0304");
}

// A text, decimal or float on an integer field reads back as the whole
// number the field holds: refused where the parse would read another number
// or none (a fraction it drops, a number beyond 2^64 - 1 that a packed or
// zoned field of 20 digits or more holds); places a binary or zoned integer
// field does not scale by are not written.
TEST(QuillEditedTree, ANumberOnAnIntegerFieldReadsBackWhole)
{
    const QuillField packed23 = QuillField::packed(L"F", 12).logical(LT_INTEGER);
    const QuillField signedPacked23 = QuillField::packed(L"F", 12).logical(LT_INTEGER).sign(SIGN_SIGNED);
    const QuillField zoned22 = QuillField::zoned(L"F", 22).logical(LT_INTEGER);
    const std::string packedZero = std::string(11, '\0') + '\x0F';
    const std::string signedZero = std::string(11, '\0') + '\x0C';
    const std::string zonedZero(22, '\xF0');
    const std::string tooLarge = "error 0xC0001701 | Value does not fit the integer field | ";
    runEdits({
        {"packed from the text 2^64 - 1", packed23, packedZero, text(L"18446744073709551615"),
         "integer:18446744073709551615"},
        {"packed from the text 2^64", packed23, packedZero, text(L"18446744073709551616"),
         tooLarge + "18446744073709551616 | 12"},
        {"packed from a decimal of 23 digits", packed23, packedZero, decimal(L"99999999999999999999999"),
         tooLarge + "99999999999999999999999 | 12"},
        {"packed from the float 1e20", QuillField::packed(L"F", 11).logical(LT_INTEGER), std::string(10, '\0') + '\x0F',
         PWFData(1e20), tooLarge + "1E+20 | 11"},
        {"signed packed from the text -2^63", signedPacked23, signedZero, text(L"-9223372036854775808"),
         "integer:-9223372036854775808"},
        {"signed packed from the text -2^63 - 1", signedPacked23, signedZero, text(L"-9223372036854775809"),
         tooLarge + "-9223372036854775809 | 12"},
        {"zoned from the decimal 2^64", zoned22, zonedZero, decimal(L"18446744073709551616"),
         tooLarge + "18446744073709551616 | 22"},
        {"zoned from the text 2^64 - 1", zoned22, zonedZero, text(L"18446744073709551615"),
         "integer:18446744073709551615"},
        // Places: a packed integer field drops them when read, binary and
        // zoned ones read their digits as they are.
        {"packed of two places from the text 5.25", QuillField::packed(L"F", 5).logical(LT_INTEGER).decimals(2),
         bytes({0, 0, 0, 0, 0x0F}), text(L"5.25"), "error 0xC0001435 | Invalid Quill Data | F | Packed Decimal | 5.25"},
        {"packed of two places from the text 5", QuillField::packed(L"F", 5).logical(LT_INTEGER).decimals(2),
         bytes({0, 0, 0, 0, 0x0F}), text(L"5"), "integer:5"},
        {"zoned of two places from the text 5", QuillField::zoned(L"F", 5).logical(LT_INTEGER).decimals(2),
         std::string(5, '\xF0'), text(L"5"), "integer:5"},
        {"zoned of two places from the float 5", QuillField::zoned(L"F", 5).logical(LT_INTEGER).decimals(2),
         std::string(5, '\xF0'), PWFData(5.0), "integer:5"},
        {"binary of two places from the decimal 5", QuillField::binary(L"F", 2).decimals(2), std::string(2, '\0'),
         decimal(L"5"), "integer:5"},
        {"binary of two places from the float 5", QuillField::binary(L"F", 2).decimals(2), std::string(2, '\0'),
         PWFData(5.0), "integer:5"},
    });
}

}  // namespace
