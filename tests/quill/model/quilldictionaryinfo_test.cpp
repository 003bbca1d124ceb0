// The Quill descriptor built from dictionary events: tables, rows, the
// fields endMessage derives, the project settings, values and the guards
// against event streams that do not fit the tables.
#include "quilltestutil.h"

#include "datacnv.h"
#include "vornmessages.h"

using namespace quilltest;

namespace {

typedef QuillDictBuilder B;

// A hand-written event stream: startElement(tag) followed by the values.
void column(DictionaryInfo& d, int32_t tag, const std::vector<PWFData>& values)
{
    B::sendTag(d, tag);
    // Values carry no row number of their own. Their order decides: the first value after the tag
    // belongs to the first row listed by tag 401, the second to the next, so the columns of a
    // message must list their values in the same row order.
    for (const PWFData& v : values) d.data(v, WorkerInfoPtr(), 0, 0);
}

PWFData text(const wchar_t* t) { return PWFData(W(t), LT_STRING); }

void end(DictionaryInfo& d) { d.endMessage(WorkerInfoPtr()); }

}  // namespace

// Sends two messages through the builder and compares the finished tables as text. Row numbers
// restart at 0 in each message, where row 0 stands for the message itself, while the table holds
// the rows of both messages one after the other: Order takes indexes 0 to 11 and Reply 12 to 16.
TEST(QuillDescriptorEventsTest, TwoMessagesWithNestingReferencesAndOccurrencesDeriveEveryField)
{
    B q;
    B::Message& order = q.message(L"Order");
    int32_t count = order.add(QuillField::binary(L"Count", 2));
    int32_t len = order.add(QuillField::binary(L"Len", 1));
    // The value returned for Count serves as a reference to it. In the finished row a reference is
    // the negated row number: Item gets rep=-1 for row 1, and Note below gets len=-2 for row 2. A
    // positive number in the same field is a plain count or length.
    int32_t item = order.add(QuillField::structure(L"Item").repeatFrom(count));
    order.add(item, QuillField::packed(L"Qty", 3).sign(SIGN_SIGNED));
    order.add(item, QuillField::fixedString(L"Note").lengthFrom(len));
    int32_t pick = order.add(QuillField::choice(L"Pick"));
    order.add(pick, QuillField::fixedString(L"A", 4));
    order.add(pick, QuillField::binary(L"B", 4));
    order.add(QuillField::binary(L"Opt", 2).repeating(0).occurs(0, 1));
    order.add(QuillField::binary(L"Never", 2).repeating(0).occurs(0, 0));
    order.add(QuillField::bytes(L"Rest", 0).repeatToEnd());
    B::Message& reply = q.message(L"Reply");
    // An untagged group still takes a row and a member id, but its tag is 0 and its tdi is -1. The
    // numbering passes over it, so its child Code has tag 114 and tdi 13, directly after the 113
    // and 12 of the message row.
    int32_t group = reply.add(QuillField::structure(L"Group").untagged());
    reply.add(group, QuillField::binary(L"Code", 1));
    reply.add(QuillField::embedded(L"Inner"));
    reply.add(QuillField::fixedString(L"Tail", 3));

    QuillDictionaryInfo d;
    q.sendEvents(d);

    ASSERT_EQ(d.getMessageCount(), 2);
    // first and end are table indexes of the content rows, without the message's own row, and
    // children counts direct members only. Order has 11 content rows but 7 children, because Qty,
    // Note, A and B belong to Item and Pick.
    EXPECT_EQ(messageLine(d.getMessageRowInfo(0)), "id=101 first=1 end=11 children=7");
    EXPECT_EQ(messageLine(d.getMessageRowInfo(1)), "id=113 first=13 end=16 children=3");
    // findMessage turns a message id into its index in the message table, and gives -1 for an id
    // it does not hold.
    EXPECT_EQ(d.findMessage(113), 1);
    EXPECT_EQ(d.findMessage(999), -1);
    // The fields after the bar are derived by endMessage. next is the distance to the following
    // sibling, 0 for the last one: Item is row 3 and has two children, so its sibling Pick is 3
    // rows on. ref=1 marks a row that another row uses as its count or length, here Count and Len.
    const std::vector<std::string> expected = {
        "0 tag=101 id=0 tc=4 pt=0 lt=0 rep=1 len=0 parent=-1 | children=0 next=0 ref=0 tdi=0",
        "1 tag=102 id=1001 tc=0 pt=1 lt=4 rep=1 len=2 parent=0 | children=0 next=1 ref=1 tdi=1",
        "2 tag=103 id=1002 tc=0 pt=1 lt=4 rep=1 len=1 parent=0 | children=0 next=1 ref=1 tdi=2",
        "3 tag=104 id=1003 tc=1 pt=0 lt=0 rep=-1 len=0 parent=0 | children=2 next=3 ref=0 tdi=3",
        "4 tag=105 id=1004 tc=0 pt=4 lt=16 rep=1 len=3 parent=3 | children=0 next=1 ref=0 tdi=4",
        "5 tag=106 id=1005 tc=0 pt=8 lt=2 rep=1 len=-2 parent=3 | children=0 next=0 ref=0 tdi=5",
        "6 tag=107 id=1006 tc=2 pt=0 lt=0 rep=1 len=0 parent=0 | children=2 next=3 ref=0 tdi=6",
        "7 tag=108 id=1007 tc=0 pt=8 lt=2 rep=1 len=4 parent=6 | children=0 next=1 ref=0 tdi=7",
        "8 tag=109 id=1008 tc=0 pt=1 lt=4 rep=1 len=4 parent=6 | children=0 next=0 ref=0 tdi=8",
        // Repeating 0: the member may occur (maxOccurs 1), so it occurs once.
        "9 tag=110 id=1009 tc=0 pt=1 lt=4 rep=1 len=2 parent=0 | children=0 next=1 ref=0 tdi=9",
        // Repeating 0 and maxOccurs 0: absent.
        "10 tag=111 id=1010 tc=0 pt=1 lt=4 rep=0 len=2 parent=0 | children=0 next=1 ref=0 tdi=10",
        // Repeats to the end of the bitstream: refers to itself, marks nothing.
        "11 tag=112 id=1011 tc=0 pt=10 lt=10 rep=-11 len=0 parent=0 | children=0 next=0 ref=0 tdi=11",
        "0 tag=113 id=0 tc=4 pt=0 lt=0 rep=1 len=0 parent=-1 | children=0 next=0 ref=0 tdi=12",
        "1 tag=0 id=1012 tc=1 pt=0 lt=0 rep=1 len=0 parent=0 | children=1 next=2 ref=0 tdi=-1",
        "2 tag=114 id=1013 tc=0 pt=1 lt=4 rep=1 len=1 parent=1 | children=0 next=0 ref=0 tdi=13",
        "3 tag=115 id=1014 tc=7 pt=0 lt=0 rep=1 len=0 parent=0 | children=0 next=1 ref=0 tdi=14",
        "4 tag=116 id=1015 tc=0 pt=8 lt=2 rep=1 len=3 parent=0 | children=0 next=0 ref=0 tdi=15",
    };
    EXPECT_EQ(rowLines(d), expected);
    // The message's own rows as the event builder makes them.
    for (int32_t own : {0, 12}) {
        // Indexes 0 and 12 are the own rows of Order and Reply in the common table, which is how
        // getRowInfo counts, and not row numbers within a message.
        const QUILL_ROW_INFO& r = d.getRowInfo(own);
        EXPECT_EQ(r.StringJust, 'N');
        EXPECT_EQ(r.ByteAlign, 1);
        EXPECT_EQ(r.DefaultValueIndex, -1);
    }
    EXPECT_EQ(d.getDeclaredMessageCount(), 2);
    // Type members are counted without the message rows: 11 in Order and 4 in Reply, the untagged
    // Group included. Together with the two message rows that makes the 17 rows listed above.
    EXPECT_EQ(d.getDeclaredTypeMemberCount(), 15);
}

TEST(QuillDescriptorEventsTest, EachRowTagFillsItsField)
{
    B q;
    B::Message& m = q.message(L"M");
    m.add(QuillField::zoned(L"Z", 7)
              .decimals(2)
              .sign(SIGN_TRAILING)
              .zonedSignLetters()
              .justify(L'R')
              .pad(L"0x4G0")
              .align(4)
              .format(L"yyyy-MM")
              .skip(3, 5)
              .units(QUILL_LU_CHARACTERS)
              .nullable(QUILL_NULL_CHARACTER, L"0x40")
              .defaultValue(PWFData(W(L"1.50"), LT_DECIMAL)));
    m.add(QuillField::fixedString(L"S", 10).pad(L"AB").nullable(QUILL_NULL_TEXT, L"N/A"));
    m.add(QuillField::fixedString(L"C", 2).nullable(QUILL_NULL_CHARACTER, L"*"));
    QuillDictionaryInfo d;
    q.sendEvents(d);

    const QUILL_ROW_INFO& z = d.getRowInfo(1);
    EXPECT_EQ(z.VirtDecPoint, 2);
    EXPECT_EQ(z.SignedField, SIGN_TRAILING);
    EXPECT_EQ(z.ZonedSignLetters, 1);
    EXPECT_EQ(z.StringJust, 'R');
    EXPECT_EQ(z.StringPad, 0x40);  // the stray letter is skipped
    EXPECT_EQ(z.StringPadIsChar, 0);
    EXPECT_EQ(z.ByteAlign, 4);
    EXPECT_EQ(units(z.FormatString, 100), "yyyy-MM");
    EXPECT_EQ(z.LeadSkipCount, 3);
    EXPECT_EQ(z.TrailSkipCount, 5);
    EXPECT_EQ(z.LengthUnits, QUILL_LU_CHARACTERS);
    EXPECT_EQ(z.NullPermitted, 1);
    EXPECT_EQ(z.NullMode, QUILL_NULL_CHARACTER);
    EXPECT_EQ(z.NullValue[0], 0x40);
    EXPECT_EQ(z.NullCharIsChar, 0);
    EXPECT_EQ(z.NullValueSet, 1);
    // The row does not hold its default value but an index into the value table. This is the first
    // value sent, hence 0; a row without a default has -1, as the next field shows.
    EXPECT_EQ(z.DefaultValueIndex, 0);
    EXPECT_EQ(d.getValueDefinition(0).LogicalType, LT_DECIMAL);
    EXPECT_EQ(units(d.getValueDefinition(0).Value.text, 10), "1.50");

    const QUILL_ROW_INFO& s = d.getRowInfo(2);
    // From a plain text pad only the first character is kept, so "AB" gives 'A', and
    // StringPadIsChar records that it is a character and not a code such as the 0x40 of the field
    // before.
    EXPECT_EQ(s.StringPad, 'A');
    EXPECT_EQ(s.StringPadIsChar, 1);
    EXPECT_EQ(s.StringJust, 'L');
    EXPECT_EQ(s.NullMode, QUILL_NULL_TEXT);
    // In text mode the whole null value is kept, where character mode takes one unit.
    // NullCharIsChar stays 0 here because it describes the single unit of character mode, as the
    // '*' of the third field does.
    EXPECT_EQ(units(s.NullValue, QUILL_NULL_VALUE_UNITS), "N/A");
    EXPECT_EQ(s.NullValueSet, 1);
    EXPECT_EQ(s.NullCharIsChar, 0);
    EXPECT_EQ(s.DefaultValueIndex, -1);
    EXPECT_EQ(units(s.FormatString, 10), "");

    const QUILL_ROW_INFO& c = d.getRowInfo(3);
    EXPECT_EQ(c.NullValue[0], '*');
    EXPECT_EQ(c.NullCharIsChar, 1);
    EXPECT_EQ(c.NullPermitted, 1);
    EXPECT_EQ(d.getRowInfo(0).NullValueSet, 0);  // the message's own row had no null value
}

// The text is read as a hexadecimal code only if it starts with 0x or 0X; "0" and "x0" lack the
// full start and give their first character. Digits that do not fit 16 bits lose the upper ones,
// so 0x12345 becomes 0x2345. An empty text gives unit 0 and counts as a character, while a bare 0x
// gives 0 and counts as a code.
TEST(QuillDescriptorEventsTest, CharacterPropertiesFromHexadecimalOrText)
{
    struct Case {
        const wchar_t* text;
        unsigned short unit;
        bool isCharacter;
    } cases[] = {
        {L"0x4G0", 0x40, false}, {L"AB", 'A', true},   {L"", 0, true},        {L"0X1f", 0x1F, false},
        {L"0x12345", 0x2345, false}, {L"0x", 0, false}, {L"0", '0', true}, {L"x0", 'x', true},
    };
    for (const Case& c : cases) {
        // Both outputs start with a value that the case does not expect, so a call that leaves one
        // of them unset fails instead of passing by chance.
        unsigned short unit = 0xFFFF;
        bool isCharacter = !c.isCharacter;
        QuillDictionaryInfo::setCharacterProperty(text(c.text), unit, isCharacter);
        EXPECT_EQ(unit, c.unit) << U8(W(c.text));
        EXPECT_EQ(isCharacter, c.isCharacter) << U8(W(c.text));
    }
}

TEST(QuillDescriptorEventsTest, ProjectTagsFillTheSettingsRow)
{
    B q;
    q.quillId(L"QID").projectId(L"P-1").projectName(L"Orders").projectLevel(7).dateTime(L"2001-02-03");
    q.timeZone(L"Europe/Paris").firstDayOfWeek(L"Mon").packedByteOrder(L'L').byteAlignPad(L'#');
    q.floatFormat(L'S').endian(L'L').codePage(500).centuryWindow(60).firstWeekOfYear(4).dateTimeLeniency(0);
    q.booleanTrue({0xE3, 0xD9}).booleanFalse({0xC6}).booleanNull({}).packedPositive(15).missingElementMode(2);
    q.useInputUTCFormat(5);
    q.message(L"M");
    QuillDictionaryInfo d;
    q.sendEvents(d);

    const QUILL_PROJECT_INFO& p = d.getProjectInfo();
    EXPECT_EQ(units(p.QuillId, QUILL_ID_UNITS), "QID");
    EXPECT_EQ(units(p.PrjId, QUILL_ID_UNITS), "P-1");
    EXPECT_EQ(units(p.PrjName, QUILL_ID_UNITS), "Orders");
    EXPECT_EQ(units(p.DateTm, QUILL_ID_UNITS), "2001-02-03");
    EXPECT_EQ(units(p.TimeZoneID, QUILL_TIME_ZONE_UNITS), "Europe/Paris");
    EXPECT_EQ(units(p.FirstDayfWeek, QUILL_FIRST_DAY_UNITS), "Mon");
    EXPECT_EQ(p.PkDcmlByteOrd, 'L');
    EXPECT_EQ(p.ByteAlignPad, '#');
    EXPECT_EQ(p.FloatFormat, 'S');
    EXPECT_EQ(p.Endian, 'L');
    EXPECT_EQ(p.CodePage, 500);
    EXPECT_EQ(p.PrjLevel, 7);
    EXPECT_EQ(p.CenturyWindow, 60);
    EXPECT_EQ(p.FirstWeekOfYear, 4);
    // The stored flag is the reverse of the setting sent: leniency 0 turns strict date and time
    // handling on, and the value 3 sent further down leaves it off.
    EXPECT_EQ(p.StrictDateTime, 1);  // leniency 0
    EXPECT_EQ(p.BoolTrueRep.length, 2);
    EXPECT_EQ(p.BoolTrueRep.bytes[0], 0xE3);
    EXPECT_EQ(p.BoolTrueRep.bytes[1], 0xD9);
    EXPECT_EQ(p.BoolFalseRep.length, 1);
    EXPECT_EQ(p.BoolFalseRep.bytes[0], 0xC6);
    // An empty representation is accepted and shows as length 0, so a reader of the row must look
    // at the length before the bytes.
    EXPECT_EQ(p.BoolNullRep.length, 0);
    EXPECT_EQ(p.PackedPositive, 15);
    EXPECT_EQ(p.MissingElementMode, 2);
    // The field is a flag: the 5 that was sent is stored as 1.
    EXPECT_EQ(p.UseInputUTCFormatOnOutput, 1);
    EXPECT_EQ(U8(d.getProjectIdentifier()), "P-1");
    EXPECT_EQ(U8(d.getQuillIdentifier()), "QID");

    // Leniency allowed gives a lenient converter; the tags the descriptor
    // does not keep change nothing.
    QuillDictionaryInfo e;
    // Tag 1 has to come first because it makes the project row; a project value sent before it is
    // refused.
    B::sendTag(e, 1);
    B::sendValue(e, 123, PWFData(3));
    // Comparing the whole row byte by byte catches a change in a field that is not named here. The
    // copy is taken after tag 123, so the change made by that tag does not count as a difference.
    std::vector<char> before(reinterpret_cast<const char*>(&e.getProjectInfo()),
                             reinterpret_cast<const char*>(&e.getProjectInfo()) + sizeof(QUILL_PROJECT_INFO));
    for (int32_t ignored : {110, 111, 113, 114, 115, 126, 100004}) B::sendValue(e, ignored, text(L"Z"));
    std::vector<char> after(reinterpret_cast<const char*>(&e.getProjectInfo()),
                            reinterpret_cast<const char*>(&e.getProjectInfo()) + sizeof(QUILL_PROJECT_INFO));
    EXPECT_EQ(before, after);
    EXPECT_EQ(e.getProjectInfo().StrictDateTime, 0);
}

// Sends texts and bytes longer than their fields. A text is cut so that its terminator still fits,
// a representation keeps its first 12 bytes, and the neighbouring fields, filled beforehand, must
// keep their own values.
TEST(QuillDescriptorEventsTest, TextsAndBytesAreBoundedByTheirFields)
{
    QuillDictionaryInfo d;
    B::sendTag(d, 1);
    // Neighbours first, so that a copy running past its field would show.
    B::sendValue(d, 100002, text(L"Name"));
    B::sendValue(d, 116, text(L"L"));
    B::sendValue(d, 112, text(L"date"));
    // Of 300 characters 249 are kept and unit 249 is the terminator. The same rule leaves 49 of
    // the 60 for the time zone and 19 of the 30 for the first day.
    B::sendValue(d, 100001, PWFData(W(std::wstring(300, L'P').c_str()), LT_STRING));
    B::sendValue(d, 120, PWFData(W(std::wstring(30, L'F').c_str()), LT_STRING));
    B::sendValue(d, 117, PWFData(W(std::wstring(60, L'Z').c_str()), LT_STRING));
    const std::vector<unsigned char> long20(20, 0xAB);
    B::sendValue(d, 109, PWFData(long20.data(), 20, LT_BINARY, OWN_COPY));
    // 13 bytes are just one more than the field holds, which tests the limit itself. The stored
    // length must be 12 as well, or a reader would run past the bytes that were kept.
    B::sendValue(d, 108, PWFData(long20.data(), 13, LT_BINARY, OWN_COPY));

    const QUILL_PROJECT_INFO& p = d.getProjectInfo();
    EXPECT_EQ(units(p.PrjId, QUILL_ID_UNITS), std::string(249, 'P'));
    EXPECT_EQ(p.PrjId[249], 0);
    EXPECT_EQ(units(p.PrjName, QUILL_ID_UNITS), "Name");
    EXPECT_EQ(units(p.TimeZoneID, QUILL_TIME_ZONE_UNITS), std::string(49, 'Z'));
    EXPECT_EQ(units(p.FirstDayfWeek, QUILL_FIRST_DAY_UNITS), std::string(19, 'F'));
    EXPECT_EQ(p.PkDcmlByteOrd, 'L');
    EXPECT_EQ(units(p.DateTm, QUILL_ID_UNITS), "date");
    EXPECT_EQ(U8(d.getProjectIdentifier()), std::string(249, 'P'));
    // A representation keeps its first 12 bytes, and says so.
    EXPECT_EQ(p.BoolFalseRep.length, 12);
    EXPECT_EQ(p.BoolTrueRep.length, 12);
    EXPECT_EQ(p.BoolTrueRep.bytes[11], 0xAB);
    EXPECT_EQ(p.BoolFalseRep.bytes[11], 0xAB);
    EXPECT_EQ(p.BoolNullRep.length, 0);

    // A null value of 64 units or more fills the field without a terminator.
    B q;
    const std::wstring seventy(70, L'n');
    q.message(L"M").add(QuillField::fixedString(L"F", 5).nullable(QUILL_NULL_TEXT, seventy.c_str()));
    QuillDictionaryInfo e;
    q.sendEvents(e);
    const QUILL_ROW_INFO& r = e.getRowInfo(1);
    EXPECT_EQ(r.NullValue[63], 'n');
    // The text fills all 64 units, so code that reads NullValue must stop at the size of the field
    // and cannot rely on finding a zero.
    EXPECT_EQ(units(r.NullValue, QUILL_NULL_VALUE_UNITS), std::string(64, 'n'));
    // The bytes checked here would show a terminator or a character written past the end of the
    // field. Their combination is 0 only if all three are 0.
    EXPECT_EQ(r.padding233[0] | r.padding233[1] | r.padding233[2], 0);
    EXPECT_EQ(r.NullPermitted, 1);
}

// Covers both ways a message can number its rows. If the list of tag 401 starts with 0, the column
// values also reach the message's own row; if it starts with 1, the own row keeps what the event
// builder gave it and the values start one row later.
TEST(QuillDescriptorEventsTest, MessageListingItselfAsRowZeroAndOneThatDoesNot)
{
    QuillDictionaryInfo d;
    B::sendTag(d, 1);
    // The row table is sized from the declared members plus one own row for each declared message:
    // 3 and 2 give 5 rows, which the two messages below fill exactly.
    B::sendValue(d, 5, PWFData(3));
    B::sendValue(d, 6, PWFData(2));
    B::sendTag(d, 2);
    B::sendValue(d, 3, PWFData(500));
    B::sendTag(d, 4);
    // Row 0 is in the list, so the first value of each following column goes to the message's own
    // row. The 8 of tag 412 therefore becomes the alignment of row 0.
    column(d, 401, {PWFData(0), PWFData(1), PWFData(2)});
    column(d, 402, {PWFData(500), PWFData(11), PWFData(12)});
    column(d, 405, {PWFData(1), PWFData(1), PWFData(1)});
    column(d, 407, {PWFData(-1), PWFData(0), PWFData(1)});
    column(d, 412, {PWFData(8), PWFData(1), PWFData(1)});
    // The next message gives its content rows only.
    B::sendTag(d, 2);
    B::sendValue(d, 3, PWFData(600));
    B::sendTag(d, 4);
    // Row 0 is not listed this time, so the single value of each column goes to table row 4. The
    // own row, at index 3, still has its alignment of 1 at the end.
    column(d, 401, {PWFData(1)});
    column(d, 402, {PWFData(21)});
    column(d, 405, {PWFData(3)});
    column(d, 412, {PWFData(4)});
    end(d);

    EXPECT_EQ(messageLine(d.getMessageRowInfo(0)), "id=500 first=1 end=2 children=1");
    EXPECT_EQ(messageLine(d.getMessageRowInfo(1)), "id=600 first=4 end=4 children=1");
    // Without a logical dictionary TagDefIndex is not determined.
    const std::vector<std::string> expected = {
        "0 tag=500 id=0 tc=4 pt=0 lt=0 rep=1 len=0 parent=-1 | children=0 next=0 ref=0 tdi=-1",
        "1 tag=11 id=0 tc=0 pt=0 lt=0 rep=1 len=0 parent=0 | children=1 next=0 ref=0 tdi=-1",
        "2 tag=12 id=0 tc=0 pt=0 lt=0 rep=1 len=0 parent=1 | children=0 next=0 ref=0 tdi=-1",
        "0 tag=600 id=0 tc=4 pt=0 lt=0 rep=1 len=0 parent=-1 | children=0 next=0 ref=0 tdi=-1",
        "1 tag=21 id=0 tc=0 pt=0 lt=0 rep=3 len=0 parent=0 | children=0 next=0 ref=0 tdi=-1",
    };
    EXPECT_EQ(rowLines(d), expected);
    EXPECT_EQ(d.getRowInfo(0).ByteAlign, 8);  // row 0's column value
    EXPECT_EQ(d.getRowInfo(3).ByteAlign, 1);  // as the event builder made it
    EXPECT_EQ(d.getRowInfo(4).ByteAlign, 4);
}

TEST(QuillDescriptorEventsTest, EmptyMessageLeavesTheRowsAroundItAlone)
{
    B q;
    B::Message& a = q.message(L"A");
    a.add(QuillField::binary(L"A1", 1));
    a.add(QuillField::binary(L"A2", 2));
    q.message(L"Empty");
    q.message(L"C").add(QuillField::binary(L"C1", 3));
    QuillDictionaryInfo d;
    q.sendEvents(d);

    EXPECT_EQ(messageLine(d.getMessageRowInfo(0)), "id=101 first=1 end=2 children=2");
    // A message without content has an end one below its first, so a loop from first to end does
    // nothing. It still uses table index 3 for its own row, which is why the content of the next
    // message starts at 5.
    EXPECT_EQ(messageLine(d.getMessageRowInfo(1)), "id=104 first=4 end=3 children=0");
    EXPECT_EQ(messageLine(d.getMessageRowInfo(2)), "id=105 first=5 end=5 children=1");
    const std::vector<std::string> expected = {
        "0 tag=101 id=0 tc=4 pt=0 lt=0 rep=1 len=0 parent=-1 | children=0 next=0 ref=0 tdi=0",
        "1 tag=102 id=1001 tc=0 pt=1 lt=4 rep=1 len=1 parent=0 | children=0 next=1 ref=0 tdi=1",
        "2 tag=103 id=1002 tc=0 pt=1 lt=4 rep=1 len=2 parent=0 | children=0 next=0 ref=0 tdi=2",
        "0 tag=104 id=0 tc=4 pt=0 lt=0 rep=1 len=0 parent=-1 | children=0 next=0 ref=0 tdi=3",
        "0 tag=105 id=0 tc=4 pt=0 lt=0 rep=1 len=0 parent=-1 | children=0 next=0 ref=0 tdi=4",
        "1 tag=106 id=1003 tc=0 pt=1 lt=4 rep=1 len=3 parent=0 | children=0 next=0 ref=0 tdi=5",
    };
    EXPECT_EQ(rowLines(d), expected);
}

// Each accepted value tag fills the next free row of the value table and sets its logical type.
// The number of rows comes from tag 2000, and one value too many is refused without touching the
// rows already filled.
TEST(QuillDescriptorEventsTest, ValuesFillTheValueTableFromIndexZero)
{
    QuillDictionaryInfo d;
    B::sendTag(d, 1);
    B::sendValue(d, 2000, PWFData(7));
    // The order of these two tags matters: sent after tag 2000, tag 25 lets the first value land
    // at index 0. The last part of this test sends them the other way round.
    B::sendValue(d, 25, PWFData(0));
    PWFInterval interval;
    interval.sign = -1;
    interval.days = 3;
    interval.seconds = 61;
    B::sendValue(d, 2501, text(L"abc"));
    B::sendValue(d, 2502, PWFData(-7LL));
    // Tag 2504 is skipped and uses up no row, so the floating value sent next lands at index 2.
    B::sendValue(d, 2504, text(L"ignored"));
    B::sendValue(d, 2503, PWFData(2.5));
    B::sendValue(d, 2505, PWFData(3));
    B::sendValue(d, 2506, text(L"2024-02-29T10:20:30"));
    B::sendValue(d, 2507, PWFData(W(L"-12.50"), LT_DECIMAL));
    B::sendValue(d, 2508, PWFData(interval));
    // The seven rows are full, so this eighth value would need index 7. The two numbers in the
    // error are that index and the size of the table.
    Failure f = failureOf([&] { B::sendValue(d, 2502, PWFData(1)); });
    EXPECT_EQ(f.number, CP_QUILL_INTERNAL_ERROR);
    EXPECT_EQ(f.inserts,
              std::vector<std::string>({"Quill Internal Error", "Dictionary value outside the value table.", "7", "7"}));
    end(d);

    ASSERT_EQ(d.getValueCount(), 7);
    EXPECT_EQ(d.getDeclaredValueCount(), 7);
    const QuillDictValueDefs& v = d.getValueDefs();
    EXPECT_EQ(v[0].LogicalType, LT_STRING);
    EXPECT_EQ(units(v[0].Value.text, 10), "abc");
    EXPECT_EQ(v[1].LogicalType, LT_INTEGER);
    EXPECT_EQ(v[1].Value.integer, -7);
    EXPECT_EQ(v[2].LogicalType, LT_FLOAT);
    EXPECT_EQ(v[2].Value.floating, 2.5);
    EXPECT_EQ(v[3].LogicalType, LT_BOOLEAN);
    // A boolean is stored as 0 or 1, so the 3 that was sent reads back as 1.
    EXPECT_EQ(v[3].Value.boolean, 1);
    EXPECT_EQ(v[4].LogicalType, LT_DATETIME);
    EXPECT_EQ(v[4].Value.dateTime.year, 2024);
    EXPECT_EQ(v[4].Value.dateTime.month, 2);
    EXPECT_EQ(v[4].Value.dateTime.day, 29);
    EXPECT_EQ(v[4].Value.dateTime.hour, 10);
    EXPECT_EQ(v[4].Value.dateTime.second, 30);
    EXPECT_EQ(v[5].LogicalType, LT_DECIMAL);
    // A decimal is held as text, which keeps its final zero; as a floating value it would read
    // back as -12.5.
    EXPECT_EQ(units(v[5].Value.text, 10), "-12.50");
    EXPECT_EQ(v[6].LogicalType, LT_INTERVAL);
    EXPECT_TRUE(v[6].Value.interval == interval);
    // Fetching the rows wrote no address over the values of other types.
    EXPECT_EQ(v[1].Value.integer, -7);

    // Tag 25 before tag 2000: the first value lands at index 1.
    QuillDictionaryInfo e;
    B::sendTag(e, 1);
    B::sendValue(e, 25, PWFData(0));
    B::sendValue(e, 2000, PWFData(2));
    B::sendValue(e, 2502, PWFData(5));
    // The shift leaves row 0 without a value, and a logical type of -1 marks such an empty row.
    // Code that reads the table has to check the type before it uses the value.
    EXPECT_EQ(e.getValueDefinition(0).LogicalType, -1);
    EXPECT_EQ(e.getValueDefinition(1).Value.integer, 5);
}

TEST(QuillDescriptorEventsTest, DateTimeValueThatDoesNotConvertLeavesTheRowEmpty)
{
    QuillDictionaryInfo d;
    B::sendTag(d, 1);
    B::sendValue(d, 2000, PWFData(1));
    Failure f = failureOf([&] { B::sendValue(d, 2506, text(L"not a date")); });
    EXPECT_NE(f.number, 0u);
    // The type is still -1 after the failure, so a reader does not take the row for a date and
    // time that was never converted.
    EXPECT_EQ(d.getValueDefinition(0).LogicalType, -1);
}

// Two groups of names are replaced. The American zones change only while the variable is unset,
// and setting it to an empty text is enough to keep them; the PELD names are replaced in both
// situations. The whole name has to match, so one letter more or less than America/Denver leaves
// the text alone.
TEST(QuillDescriptorEventsTest, TimeZoneRemappedAtEndMessage)
{
    struct Case {
        const wchar_t* zone;
        const char* env;  // null: KORV_USE_NEW_US_DST not set
        const char* result;
    } cases[] = {
        {L"America/Denver", nullptr, "America/Chihuahua"},
        {L"America/Denver", "", "America/Denver"},
        {L"America/Denver", "1", "America/Denver"},
        {L"America/Los_Angeles", nullptr, "America/Tijuana"},
        {L"America/Chicago", nullptr, "America/Mexico_City"},
        {L"America/New_York", nullptr, "America/Nassau"},
        {L"America/Halifax", nullptr, "Atlantic/Bermuda"},
        {L"PELD/Tehran", nullptr, "Asia/Tehran"},
        {L"PELD/Tehran", "", "Asia/Tehran"},
        {L"PELD/Darwin", "yes", "Australia/Darwin"},
        {L"PELD/St_Johns", nullptr, "America/St_Johns"},
        {L"America/Denverx", nullptr, "America/Denverx"},
        {L"America/Denve", nullptr, "America/Denve"},
        {L"", nullptr, ""},
    };
    for (const Case& c : cases) {
        // The variable has to be in its state before the events are sent, because the replacement
        // takes place while they are handled.
        ScopedEnv env("KORV_USE_NEW_US_DST", c.env);
        B q;
        q.timeZone(c.zone);
        q.message(L"M");
        QuillDictionaryInfo d;
        q.sendEvents(d);
        EXPECT_EQ(units(d.getProjectInfo().TimeZoneID, QUILL_TIME_ZONE_UNITS), c.result)
            << U8(W(c.zone)) << " " << (c.env ? c.env : "(unset)");
        // The replacement ends the field: nothing of the old text is left.
        const QUILL_PROJECT_INFO& p = d.getProjectInfo();
        // A replacement can be shorter than the name it overwrites: America/Tijuana has 15 units
        // and America/Los_Angeles 19, so the last four would remain behind the terminator if the
        // rest of the field were not cleared.
        for (unsigned n = VornWstring::stringLength(p.TimeZoneID); n < QUILL_TIME_ZONE_UNITS; ++n)
            EXPECT_EQ(p.TimeZoneID[n], 0) << n;
    }
}

// Each case sends a stream that breaks one rule of order or size, and expects the same error
// number with a text and the numbers involved. Most are refused at the offending event; the
// streams that call end break rules that endMessage checks, such as a declared message that was
// not sent.
TEST(QuillDescriptorEventsTest, EventsThatDoNotFitTheTablesAreRefused)
{
    typedef std::function<void(QuillDictionaryInfo&)> Stream;
    auto header = [](QuillDictionaryInfo& d, int32_t members, int32_t messages) {
        B::sendTag(d, 1);
        B::sendValue(d, 5, PWFData(members));
        B::sendValue(d, 6, PWFData(messages));
    };
    // This is the order a message needs: tag 2 opens it, tag 3 gives its id and tag 4 makes its
    // own row. Only then can column values follow.
    auto message = [](QuillDictionaryInfo& d, int32_t id) {
        B::sendTag(d, 2);
        B::sendValue(d, 3, PWFData(id));
        B::sendTag(d, 4);
    };
    struct Case {
        const char* name;
        Stream stream;
        std::vector<std::string> inserts;
    } cases[] = {
        {"row value before the message's own row",
         [&](QuillDictionaryInfo& d) {
             // Tag 4 is left out, so there is no current row yet, and the error reports row -1
             // next to the tag of the column.
             header(d, 1, 1);
             B::sendTag(d, 2);
             B::sendValue(d, 3, PWFData(7));
             column(d, 401, {PWFData(1)});
         },
         {"Dictionary row value outside its message.", "401", "-1"}},
        {"more rows than declared",
         [&](QuillDictionaryInfo& d) {
             // One member and one message make two rows, 0 and 1. The value 1 fits, and the value
             // 2 would need row 2.
             header(d, 1, 1);
             message(d, 7);
             column(d, 401, {PWFData(1), PWFData(2)});
         },
         {"Dictionary row value outside its message.", "401", "2"}},
        {"more messages than declared",
         [&](QuillDictionaryInfo& d) {
             // The second message is refused as soon as tag 2 opens it, before an id or a row is
             // sent.
             header(d, 0, 1);
             message(d, 7);
             B::sendTag(d, 2);
         },
         {"More dictionary messages than declared.", "1", "1"}},
        {"message row beyond the declared rows",
         [&](QuillDictionaryInfo& d) {
             // The limit holds for the whole table and not for each message. Two messages without
             // members give two rows; the first message takes both, with its own row and one
             // content row, so the second finds no place for its own row.
             header(d, 0, 2);
             message(d, 7);
             column(d, 401, {PWFData(1)});
             message(d, 8);
         },
         {"More dictionary rows than declared.", "2", "2"}},
        {"message id before any message",
         [&](QuillDictionaryInfo& d) {
             header(d, 0, 1);
             B::sendValue(d, 3, PWFData(7));
         },
         {"Dictionary message value outside a message.", "3", "-1"}},
        {"message row before any message",
         [&](QuillDictionaryInfo& d) {
             header(d, 0, 1);
             B::sendTag(d, 4);
         },
         {"Dictionary message value outside a message.", "4", "-1"}},
        {"value before the value table",
         [&](QuillDictionaryInfo& d) {
             B::sendTag(d, 1);
             B::sendValue(d, 2501, text(L"x"));
         },
         {"Dictionary value outside the value table.", "-1", "0"}},
        {"project value before the project row",
         [&](QuillDictionaryInfo& d) { B::sendValue(d, 106, PWFData(500)); },
         {"Dictionary project value before the project settings.", "106"}},
        {"declared message never sent",
         [&](QuillDictionaryInfo& d) {
             // One message fewer than declared breaks no rule while the events arrive. The gap
             // shows at the end, when the entry of message 1 has no rows of its own.
             header(d, 0, 2);
             message(d, 7);
             end(d);
         },
         {"Quill message rows outside the row table.", "1", "0", "0", "2"}},
        {"rows too large for a table",
         [&](QuillDictionaryInfo& d) {
             // The largest 32-bit member count plus one message row gives 2147483648, which no
             // longer fits a signed 32-bit number. The error shows the true sum, so the addition
             // must not wrap before the size is checked.
             header(d, INT32_MAX, 1);
             message(d, 7);
         },
         {"Dictionary table too large.", "2", "2147483648"}},
        {"messages without project settings",
         [&](QuillDictionaryInfo& d) {
             // Tag 1 is missing, so there is no project row. The counts and the message itself are
             // accepted without it, and the lack is reported at the end.
             B::sendValue(d, 6, PWFData(1));
             message(d, 7);
             end(d);
         },
         {"Quill dictionary without project settings.", "1", "1"}},
        {"occurrences asked of no logical dictionary",
         [&](QuillDictionaryInfo& d) {
             header(d, 1, 1);
             message(d, 7);
             // Column 405 is not sent, so the row has no repeat count of its own. The occurrences
             // of member 1001 then have to come from a logical dictionary, and none has been set.
             column(d, 401, {PWFData(1)});
             column(d, 415, {PWFData(1001)});
             end(d);
         },
         {"No logical dictionary for the occurrences of a row.", "1", "1001"}},
    };
    for (const Case& c : cases) {
        // Every case gets a new descriptor, since a refused stream leaves the tables partly
        // filled.
        QuillDictionaryInfo d;
        Failure f = failureOf([&] { c.stream(d); });
        EXPECT_EQ(f.number, CP_QUILL_INTERNAL_ERROR) << c.name;
        std::vector<std::string> inserts = {"Quill Internal Error"};
        inserts.insert(inserts.end(), c.inserts.begin(), c.inserts.end());
        EXPECT_EQ(f.inserts, inserts) << c.name;
    }
}

TEST(QuillDescriptorEventsTest, OccurrencesOfAMemberTheLogicalDictionaryLacksFailAsAnIndexError)
{
    B q;
    q.message(L"M").add(QuillField::binary(L"F", 1));
    const QuillLogicalDictionary& logical = q.logical();
    QuillDictionaryInfo d;
    B::sendTag(d, 1);
    B::sendValue(d, 5, PWFData(1));
    B::sendValue(d, 6, PWFData(1));
    B::sendTag(d, 2);
    B::sendValue(d, 3, PWFData(101));
    B::sendTag(d, 4);
    column(d, 401, {PWFData(1)});
    // A repeat count of 0 makes endMessage look up the occurrences of the member, and 4242 is an
    // id that the builder did not give out.
    column(d, 405, {PWFData(0)});
    column(d, 415, {PWFData(4242)});
    // The dictionary has to be set before endMessage. Without it the failure would be the one for
    // a missing logical dictionary and not the index error expected here.
    d.setBaseDictionary(&logical);
    Failure f = failureOf([&] { end(d); });
    EXPECT_EQ(f.number, CP_INTERNAL_ERROR);
    ASSERT_GE(f.inserts.size(), 2u);
    EXPECT_EQ(f.inserts[1], "CheckedVector::error - vector index out of range.");
}

TEST(QuillDescriptorEventsTest, AnyColumnAfterRowNumberStartsAtTheFirstRow)
{
    // The null columns came later than the others: when one of them is the
    // first after RowNumber it still starts at the message's first row.
    QuillDictionaryInfo d;
    B::sendTag(d, 1);
    B::sendValue(d, 5, PWFData(2));
    B::sendValue(d, 6, PWFData(1));
    B::sendTag(d, 2);
    B::sendValue(d, 3, PWFData(9));
    B::sendTag(d, 4);
    column(d, 401, {PWFData(1), PWFData(2)});
    // Tag 420 comes directly after the row numbers, so its values 2 and 3 must go to rows 1 and 2.
    // If the column started at the message's own row, row 0 would get the 2, which the last check
    // rules out.
    column(d, 420, {PWFData(2), PWFData(3)});
    column(d, 405, {PWFData(1), PWFData(1)});
    end(d);
    EXPECT_EQ(messageLine(d.getMessageRowInfo(0)), "id=9 first=1 end=2 children=2");
    EXPECT_EQ(d.getRowInfo(1).NullMode, 2);
    EXPECT_EQ(d.getRowInfo(2).NullMode, 3);
    EXPECT_EQ(d.getRowInfo(0).NullMode, 0);
}
