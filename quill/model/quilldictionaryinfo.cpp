/*
 * Builds, loads, checks and reads the four tables of a Quill descriptor. There are two ways in:
 * dictionary events, where startElement notes the tag and data stores the value under it until
 * endMessage finishes the tables, and a serialised buffer, which the base class loads while
 * CreateTable, RepairTable and MapTableProperty adapt its rows. Both run checkTables before the
 * rows are navigated and finish with remapTimeZone. The build steps share cursors for the current
 * message, row and value, so counts must arrive before the tables they size and a message's
 * RowNumbers before its other columns. Afterwards a MsgCursor walks one message by row number, and
 * getData hands out default values.
 */
#include "quilldictionaryinfo.h"

#include "datacnv.h"
#include "dictmessages.h"
#include "hexdigit.h"
#include "storedtables.h"
#include "vornmessages.h"
#include "vornthrow.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

// Every failure of the descriptor's own: an event out of sequence, or a
// table whose content the readers cannot navigate.
#define QUILL_FAIL(FUNCTION, ...) \
    VORN_THROW(VornParserException, nullptr, FUNCTION, CP_QUILL_INTERNAL_ERROR, "Quill Internal Error", __VA_ARGS__)

// The format under which date-time default values arrive: the ISO 8601 forms.
const unsigned short RUR_STD_DATETIME_FORMAT[] = {'I', 0};

// Dictionary event tags.
enum : int32_t {
    // startElement leaves one of these in iCurrentTag, except for the tags of a project or a
    // message start, and data picks the target of the next value by it. Tags without a branch in
    // data fall through and their values are dropped.
    TAG_PROJECT = 1,
    TAG_MESSAGE = 2,
    TAG_MESSAGE_ID = 3,
    TAG_MESSAGE_ROW = 4,
    TAG_TYPE_MEMBER_COUNT = 5,
    TAG_MESSAGE_COUNT = 6,
    TAG_VALUES_START = 25,
    TAG_PROJECT_ALT = 1000,
    TAG_VALUE_COUNT = 2000,
    TAG_BYTE_ALIGN_PAD = 104,
    TAG_FLOAT_FORMAT = 105,
    TAG_CODE_PAGE = 106,
    TAG_ENDIAN = 107,
    TAG_BOOL_TRUE = 108,
    TAG_BOOL_FALSE = 109,
    TAG_DATE_TIME = 112,
    TAG_PACKED_ORDER = 116,
    TAG_TIME_ZONE = 117,
    TAG_CENTURY_WINDOW = 118,
    TAG_FIRST_WEEK = 119,
    TAG_FIRST_DAY = 120,
    TAG_BOOL_NULL = 121,
    TAG_PACKED_POSITIVE = 122,
    TAG_LENIENCY = 123,
    TAG_MISSING_ELEMENT_MODE = 124,
    TAG_USE_INPUT_UTC = 125,
    TAG_PROJECT_ID = 100001,
    TAG_PROJECT_NAME = 100002,
    TAG_PROJECT_LEVEL = 100003,
    TAG_QUILL_ID = 100021,
    // The row tags form one closed range, 401 to 424, which data tests as a whole before
    // setRowField picks the column. 401 is also the first column to arrive, so any higher tag in
    // the range tells data that the row numbers are complete.
    TAG_ROW_FIRST = 401,
    TAG_ROW_NUMBER = 401,
    TAG_ROW_LAST = 424,
    TAG_ROW_IGNORED = 416,
    TAG_VALUE_FIRST = 2501,
    TAG_VALUE_IGNORED = 2504,
    TAG_VALUE_LAST = 2508
};

bool isProjectTag(int32_t tag)
{
    // Only the tags in these ranges reach setProjectField. A few numbers between 104 and 125 have
    // no field there and end in its default branch.
    return (tag >= TAG_BYTE_ALIGN_PAD && tag <= TAG_USE_INPUT_UTC) ||
           (tag >= TAG_PROJECT_ID && tag <= TAG_PROJECT_LEVEL) || tag == TAG_QUILL_ID;
}

// A value's text as units and a count (a borrowed text need not be
// terminated at its length).
struct Text {
    // The units belong to the value the text was taken from, so a Text must not outlive that
    // PWFData.
    const unsigned short* units;
    int32_t length;
};
Text textOf(const PWFData& value)
{
    // The length is asked for only when there are units, and a negative one becomes 0. Callers can
    // therefore loop up to length without testing for null first.
    const unsigned short* units = value.getStringValue();
    int32_t length = units ? value.getStringLength() : 0;
    return Text{units, length < 0 ? 0 : length};
}

VornWstring stringOf(const PWFData& value)
{
    // An empty or null text gives a default-constructed string; assignInternal is not reached with
    // a null address.
    Text t = textOf(value);
    VornWstring s;
    if (t.length > 0) s.assignInternal(t.units, static_cast<unsigned int>(t.length), 0);
    return s;
}

// At most units - 1 units of the text, then zeros to the end of the field.
void copyText(unsigned short* field, int32_t units, const PWFData& value)
{
    // One unit is kept back for the terminator: a 300-unit identifier in a 250-unit field keeps
    // 249 units and a 0. checkTables later refuses a project text without that 0, and the zero
    // fill leaves nothing of an earlier, longer value.
    Text t = textOf(value);
    int32_t n = std::min(t.length, units - 1);
    for (int32_t i = 0; i < units; ++i) field[i] = i < n ? t.units[i] : 0;
}

unsigned char letterOf(const PWFData& value)
{
    // An empty text gives 0, which the readers of the letter fields take as "not this letter": an
    // Endian of 0 is not 'L' and so means big-endian.
    Text t = textOf(value);
    return t.length > 0 ? static_cast<unsigned char>(t.units[0] & 0xFF) : 0;
}

// A boolean representation holds at most its 12 bytes; the length kept is
// the number of bytes kept, so that no reader goes past the field.
void setBoolRep(QUILL_BOOL_REP& rep, const PWFData& value)
{
    // A missing value and a negative length both end as length 0. A 20-byte value keeps its first
    // 12 bytes and the length 12, which is what checkTables demands of each representation.
    const unsigned char* bytes = value.getBinaryValue();
    int32_t n = bytes ? std::max(0, std::min(value.getDataLength(), QUILL_BOOL_REP_BYTES)) : 0;
    // The field is cleared first because a shorter value would otherwise leave bytes of an earlier
    // one behind its end.
    std::memset(rep.bytes, 0, sizeof rep.bytes);
    if (n > 0) std::memcpy(rep.bytes, bytes, static_cast<size_t>(n));
    rep.length = n;
}

// The text of a fixed field up to its terminator or its width.
VornWstring fieldText(const unsigned short* field, int32_t units)
{
    VornWstring s;
    // The search stops at units, so a field filled to its last unit without a terminator is still
    // read within its own width.
    unsigned int n = VornWstring::stringLength(field, static_cast<unsigned int>(units));
    if (n > 0) s.assignInternal(field, n, 0);
    return s;
}

std::string utf8(const unsigned short* units, int32_t max)
{
    // A negative max marks a text that is ended by its 0 unit; any other max bounds the search, as
    // needed for fixed fields and for a single pad unit that has no terminator after it.
    if (!units) return std::string();
    unsigned int n = max < 0 ? VornWstring::stringLength(units)
                             : VornWstring::stringLength(units, static_cast<unsigned int>(max));
    return vornToUtf8(units, n);
}

// UTF-8 text padded with blanks to width characters, as a wide-character
// field of that width would be.
std::string padded(const std::string& text, size_t width, bool left)
{
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. An "é" of two
    // bytes counts as one character, so at width 5 it gets four blanks, where a byte count, as
    // printf uses, would give three. Text wider than the column is returned whole, not cut.
    size_t characters = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++characters;
    if (characters >= width) return text;
    const std::string blanks(width - characters, ' ');
    return left ? text + blanks : blanks + text;
}

// Moves length bytes (nothing when length is not positive) within one row.
void moveBytes(char* row, int64_t from, int64_t to, int64_t length)
{
    // Source and target overlap when a row's tail moves up by a few bytes, so this has to be
    // memmove. The length check lets RepairTable pass a difference that turns negative for a short
    // stored row.
    if (length > 0) std::memmove(row + to, row + from, static_cast<size_t>(length));
}

struct ZoneRemap {
    const char16_t* from;
    const char16_t* to;
};
// Identifiers that no longer exist.
const ZoneRemap kRenamedZones[] = {
    {u"PELD/Darwin", u"Australia/Darwin"},
    {u"PELD/St_Johns", u"America/St_Johns"},
    {u"PELD/Tehran", u"Asia/Tehran"},
};
// Zones whose old daylight-saving rules live on under another identifier;
// taken unless KORV_USE_NEW_US_DST asks for the new rules.
const ZoneRemap kOldUsDstZones[] = {
    {u"America/Los_Angeles", u"America/Tijuana"},
    {u"America/Denver", u"America/Chihuahua"},
    {u"America/Chicago", u"America/Mexico_City"},
    {u"America/New_York", u"America/Nassau"},
    {u"America/Halifax", u"Atlantic/Bermuda"},
};

bool sameZone(const unsigned short* field, const char16_t* id)
{
    // The whole identifier must match: after the last unit of id the field must hold its 0. For
    // "America/Denver" units 0 to 13 are compared and unit 14 must be 0, so a longer name with the
    // same beginning does not match.
    int32_t i = 0;
    for (; i < QUILL_TIME_ZONE_UNITS && id[i]; ++i)
        if (field[i] != static_cast<unsigned short>(id[i])) return false;
    return i < QUILL_TIME_ZONE_UNITS && field[i] == 0;
}

void setZone(unsigned short* field, const char16_t* id)
{
    // The rest of the field is zeroed because the new name can be shorter: "America/Tijuana" with
    // 15 units replaces "America/Los_Angeles" with 19, and the last four would otherwise remain.
    // The first loop stops one unit early to leave room for the terminator.
    int32_t i = 0;
    for (; i < QUILL_TIME_ZONE_UNITS - 1 && id[i]; ++i) field[i] = static_cast<unsigned short>(id[i]);
    for (; i < QUILL_TIME_ZONE_UNITS; ++i) field[i] = 0;
}

struct TableInfo {
    const char* name;
    unsigned int size;
};
// Indexed by table number, so the order must follow EQuillTable. createTable and CreateTable both
// take the row size from here, whatever size a stored dictionary gives.
const TableInfo kTables[QUILL_TABLE_COUNT] = {
    {"QUILL_PROJECT_INFO", sizeof(QUILL_PROJECT_INFO)},
    {"QUILL_MESSAGE_ROW_INFO", sizeof(QUILL_MESSAGE_ROW_INFO)},
    {"QUILL_ROW_INFO", sizeof(QUILL_ROW_INFO)},
    {"QUILL_VALUE_DEFINITION", sizeof(QUILL_VALUE_DEFINITION)},
};

// A load the base loader refused for a table number past Quill's four: when
// the buffer loads as a dictionary with more tables, it was built for
// another plug-in (a standard dictionary, Lumo's or a logical one, or an
// XML dictionary), and is refused as such, naming its first table and the
// size of that table's rows. Any other failure is left as it is.
void refuseOtherLayout(const char* function, const VornException& e, const char* data, unsigned int length)
{
    // Returning means that the failure was of another kind, and the caller then rethrows the
    // original exception. The emptiness test has to come before front() is used below.
    std::vector<StoredTable> tables;
    if (e.messageNumber() != DICT_LOAD_BAD_TABLE_NUMBER || !readStoredTables(data, length, tables) || tables.empty())
        return;
    QUILL_FAIL(function,
               "The dictionary cannot be used by the Quill plug-in: its tables are not those of a Quill dictionary",
               tables.front().number, static_cast<long long>(tables.front().entrySize));
}

}  // namespace

// The base class makes the tables before the members are initialised, which is why the references
// can bind to getTable here. Their order of use elsewhere relies on each staying bound to its own
// table number.
QuillDictionaryInfo::QuillDictionaryInfo()
    : DictionaryInfo(QUILL_TABLE_COUNT),
      iProjectDefs(getTable(QUILL_PROJECT_TABLE)),
      iMessageDefs(getTable(QUILL_MESSAGE_TABLE)),
      iRowDefs(getTable(QUILL_ROW_TABLE)),
      iValueDefs(getTable(QUILL_VALUE_TABLE))
{
    static const char* const function = "QuillDictionaryInfo::QuillDictionaryInfo";
    VornLog::FastDebugEntryItem(function, true) << end;
    resetBuild();
    VornLog::FastDebugExitItem(function, true) << end;
}

QuillDictionaryInfo::~QuillDictionaryInfo() = default;

// The object deletes itself, so it must have been made with new and must not be touched after this
// call.
void QuillDictionaryInfo::release() { delete this; }

void QuillDictionaryInfo::resetBuild()
{
    // -1 in the message, row and value cursors means that nothing was started, and startElement
    // makes the message and row tables on seeing it. iRowsMessage is the message whose rows are
    // being filled, -1 between messages. iRowStartOffset 1 starts the columns at the first content
    // row, 0 at the message's own row.
    iCurrentTag = 0;
    iCurrentMessage = -1;
    iMessageCount = 0;
    iCurrentRow = -1;
    iTypeMemberCount = 0;
    iValueCursor = -1;
    iValueCount = 0;
    iRewind = false;
    iRowStartOffset = 1;
    iRowsMessage = -1;
}

// After the tables were cleared the references must not keep a column that
// no longer exists; fresh ones bind again when a column is offered.
void QuillDictionaryInfo::resetTableRefs()
{
    // A new reference starts without a column, so a text lookup cannot reach into the one that
    // Clear dropped.
    iRowDefs = QuillDictRowDefs(getTable(QUILL_ROW_TABLE));
    iValueDefs = QuillDictValueDefs(getTable(QUILL_VALUE_TABLE));
}

// --- reading ---------------------------------------------------------------

const QUILL_PROJECT_INFO& QuillDictionaryInfo::getProjectInfo() const
{
    // Row 0 must exist. The callers in this code ask hasProjectInfo or the table's count first,
    // because a descriptor without project settings is accepted as long as its other tables are
    // empty too.
    return *reinterpret_cast<const QUILL_PROJECT_INFO*>(getTable(QUILL_PROJECT_TABLE)->row(0));
}

QUILL_MESSAGE_ROW_INFO& QuillDictionaryInfo::messageRow(int32_t i) const
{
    // The row is writable although the method is const: the build steps change messages through
    // it, while readers get it as const from getMessageRowInfo.
    return *reinterpret_cast<QUILL_MESSAGE_ROW_INFO*>(getTable(QUILL_MESSAGE_TABLE)->row(i));
}

const QUILL_MESSAGE_ROW_INFO& QuillDictionaryInfo::getMessageRowInfo(int32_t i) const { return messageRow(i); }

int32_t QuillDictionaryInfo::findMessage(int32_t messageId) const
{
    // A linear search in table order. If two messages carry the same id, the first one is found;
    // -1 means that none has it.
    for (int32_t i = 0; i < getMessageCount(); ++i)
        if (messageRow(i).MessageId == messageId) return i;
    return -1;
}

// --- building from events --------------------------------------------------

QUILL_PROJECT_INFO& QuillDictionaryInfo::projectRow()
{
    // The row is made by the project's start event. A project value that comes before that event
    // fails here instead of reaching a row that does not exist.
    if (getTable(QUILL_PROJECT_TABLE)->count() == 0)
        QUILL_FAIL("QuillDictionaryInfo::data", "Dictionary project value before the project settings.", iCurrentTag);
    return *reinterpret_cast<QUILL_PROJECT_INFO*>(getTable(QUILL_PROJECT_TABLE)->row(0));
}

QUILL_MESSAGE_ROW_INFO& QuillDictionaryInfo::currentMessage(int32_t tag)
{
    // iCurrentMessage is -1 until the first message starts, so a value that needs a message is
    // refused before then.
    if (iCurrentMessage < 0 || iCurrentMessage >= getMessageCount())
        QUILL_FAIL("QuillDictionaryInfo::currentMessage", "Dictionary message value outside a message.", tag,
                   iCurrentMessage);
    return messageRow(iCurrentMessage);
}

// The row the next row value fills: a row of the current message, inside the
// table, and once the columns rewound no further than the message's last row.
QUILL_ROW_INFO& QuillDictionaryInfo::currentRow(int32_t tag)
{
    // iRowsMessage differs from iCurrentMessage until the message's own row was started, which
    // refuses row values that come too early. FirstRow - 1 is allowed because a dictionary may
    // list the message itself as row 0.
    QUILL_MESSAGE_ROW_INFO& message = currentMessage(tag);
    if (iRowsMessage != iCurrentMessage || iCurrentRow < message.FirstRow - 1 || iCurrentRow >= getRowCount() ||
        (iRewind && iCurrentRow > message.RowEnd))
        QUILL_FAIL("QuillDictionaryInfo::currentRow", "Dictionary row value outside its message.", tag,
                   iCurrentRow);
    return iRowDefs.getRow(iCurrentRow);
}

void QuillDictionaryInfo::createTable(int32_t table, int64_t rows, const char* function)
{
    // The product is checked in 64 bits, as the table's byte size must fit 32 unsigned bits. With
    // 248-byte rows the limit is 17318416 rows, or 4294967168 bytes; one row more is refused. A
    // negative count makes an empty table.
    const unsigned int size = kTables[table].size;
    if (rows < 0) rows = 0;
    if (rows > INT32_MAX || static_cast<uint64_t>(rows) * size > UINT32_MAX)
        QUILL_FAIL(function, "Dictionary table too large.", table, static_cast<long long>(rows));
    const int32_t count = static_cast<int32_t>(rows);
    // A table declared again replaces the earlier one with its text column:
    // a column left behind would no longer match the table's rows.
    getTable(table)->Clear();
    // Tables 2 and 3 are created through fresh references, since the old ones may still hold the
    // text column that was just cleared. The other two have no text and are created directly.
    switch (table) {
    case QUILL_ROW_TABLE:
        iRowDefs = QuillDictRowDefs(getTable(table));
        iRowDefs.Create(count);
        break;
    case QUILL_VALUE_TABLE:
        iValueDefs = QuillDictValueDefs(getTable(table));
        iValueDefs.Create(count);
        break;
    default: getTable(table)->Create(size, count); break;
    }
}

// The rows of a message end where its cursor stopped unless its columns
// rewound (which fixed its last row); the next message's rows follow. Without
// this an empty message would leave its last row at 0 and the next message
// would be written over the first rows of the table.
void QuillDictionaryInfo::closePreviousMessage()
{
    // Does nothing when no rows are open or when they belong to the message still being built, so
    // both the message id and the message row event may call it.
    if (iRowsMessage < 0 || iRowsMessage == iCurrentMessage) return;
    QUILL_MESSAGE_ROW_INFO& previous = messageRow(iRowsMessage);
    // Without a rewind the cursor stands one past the last row. For a message without content
    // whose own row is 0, FirstRow and the cursor are both 1, so RowEnd becomes 0, that is
    // FirstRow - 1, the form that checkTables accepts as empty. After a rewind the cursor may
    // stand anywhere in the message, hence the next position comes from RowEnd and not from it.
    if (!iRewind) previous.RowEnd = iCurrentRow - 1;
    iCurrentRow = previous.RowEnd + 1;
    iRowsMessage = -1;
    iRewind = false;
    // Each message says for itself whether it lists its own row as row 0.
    iRowStartOffset = 1;
}

void QuillDictionaryInfo::startElement(int32_t tag, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                                       int32_t, int32_t)
{
    static const char* const function = "QuillDictionaryInfo::startElement";
    switch (tag) {
    case TAG_PROJECT:
    case TAG_PROJECT_ALT:
        // A second project start, under either tag, keeps the row and the values it already holds.
        if (getTable(QUILL_PROJECT_TABLE)->count() == 0) createTable(QUILL_PROJECT_TABLE, 1, function);
        return;
    case TAG_MESSAGE:
        // The table is sized once, at the first message, from the declared count; that count must
        // have arrived by then, or the check below fails with 0 messages.
        if (iCurrentMessage == -1) createTable(QUILL_MESSAGE_TABLE, iMessageCount, function);
        if (iCurrentMessage + 1 >= getMessageCount())
            QUILL_FAIL(function, "More dictionary messages than declared.", iCurrentMessage + 1, getMessageCount());
        ++iCurrentMessage;
        return;
    case TAG_MESSAGE_ROW: {
        QUILL_MESSAGE_ROW_INFO& message = currentMessage(tag);
        // The previous message has to be closed first: this moves iCurrentRow behind its last row,
        // where the new message's own row goes.
        closePreviousMessage();
        if (iCurrentRow == -1) {
            // The row table holds the declared members plus one own row per message. With 10
            // members and 2 messages it gets 12 rows. The sum is formed in 64 bits so that two
            // large counts cannot overflow before createTable judges them.
            createTable(QUILL_ROW_TABLE, static_cast<int64_t>(iTypeMemberCount) + iMessageCount, function);
            iCurrentRow = 0;
        }
        if (iCurrentRow < 0 || iCurrentRow >= getRowCount())
            QUILL_FAIL(function, "More dictionary rows than declared.", iCurrentRow, getRowCount());
        QUILL_ROW_INFO& row = iRowDefs.getRow(iCurrentRow);
        // The whole record is cleared first because most fields have no value on a message's own
        // row. The fields set after this are those whose neutral value is not 0, and those that
        // mark the row as a message.
        std::memset(static_cast<void*>(&row), 0, sizeof row);
        row.TagId = message.MessageId;
        row.Repeating = 1;
        row.StringJust = 'N';
        row.TypeComposition = QUILL_TC_MESSAGE;
        row.ParentRef = -1;
        row.ByteAlign = 1;
        row.DefaultValueIndex = -1;
        ++iCurrentRow;
        // The own row was filled at the old cursor position, so FirstRow is the one after it. Own
        // row 0 gives FirstRow 1, and later a row number n is found at FirstRow - 1 + n.
        message.FirstRow = iCurrentRow;
        iRowsMessage = iCurrentMessage;
        iCurrentTag = TAG_MESSAGE_ROW;
        return;
    }
    default: iCurrentTag = tag; return;
    }
}

void QuillDictionaryInfo::data(const PWFData& value, const WorkerInfoPtr&, int32_t, int32_t)
{
    static const char* const function = "QuillDictionaryInfo::data";
    const int32_t tag = iCurrentTag;
    // The dictionary gives the rows column by column: first every row's
    // RowNumber, which fixes how many rows the message has, then each other
    // column for every row in turn. The first value of any later column
    // closes the row range and goes back to its start.
    if (tag > TAG_ROW_NUMBER && tag <= TAG_ROW_LAST && !iRewind && iRowsMessage >= 0 &&
        iRowsMessage == iCurrentMessage) {
        // With FirstRow 1 and three RowNumbers the cursor stands at 4: RowEnd becomes 3 and the
        // cursor returns to 1 - 1 + 1 = 1. If the message listed itself as row 0, the offset is 0
        // and the cursor returns to 0, its own row. This has to happen before setRowField, which
        // writes to the cursor's row.
        QUILL_MESSAGE_ROW_INFO& message = currentMessage(tag);
        iRewind = true;
        message.RowEnd = iCurrentRow - 1;
        iCurrentRow = message.FirstRow - 1 + iRowStartOffset;
    }
    switch (tag) {
    case TAG_MESSAGE_ID:
        // The id is stored before the previous rows are closed; closing works on iRowsMessage,
        // which still names the earlier message, so the two do not touch the same record.
        currentMessage(tag).MessageId = value.getInt32Value();
        closePreviousMessage();
        return;
    case TAG_TYPE_MEMBER_COUNT: iTypeMemberCount = value.getInt32Value(); return;
    case TAG_MESSAGE_COUNT: iMessageCount = value.getInt32Value(); return;
    case TAG_VALUES_START: iValueCursor = 0; return;
    case TAG_VALUE_COUNT:
        iValueCount = value.getInt32Value();
        // The table must exist before the first value, as setValue checks its cursor against the
        // table's row count. Starting from the -1 of resetBuild, the step after this puts the
        // cursor on row 0.
        createTable(QUILL_VALUE_TABLE, iValueCount, function);
        if (iValueCursor < INT32_MAX) ++iValueCursor;
        return;
    default: break;
    }
    if (isProjectTag(tag)) {
        setProjectField(tag, value);
    } else if (tag >= TAG_ROW_FIRST && tag <= TAG_ROW_LAST) {
        setRowField(tag, value);
    } else if (tag >= TAG_VALUE_FIRST && tag <= TAG_VALUE_LAST) {
        setValue(tag, value);
    }
}

void QuillDictionaryInfo::setProjectField(int32_t tag, const PWFData& value)
{
    // Fails when the project row was not made yet, for any project tag, including those the switch
    // does not keep.
    QUILL_PROJECT_INFO& p = projectRow();
    switch (tag) {
    case TAG_QUILL_ID:
        copyText(p.QuillId, QUILL_ID_UNITS, value);
        // The identifier is taken from the field and not from the value, so that it is cut at 249
        // units exactly as the stored text is, and a loaded dictionary yields the same string.
        iQuillId = fieldText(p.QuillId, QUILL_ID_UNITS);
        break;
    case TAG_PROJECT_ID:
        copyText(p.PrjId, QUILL_ID_UNITS, value);
        iProjectId = fieldText(p.PrjId, QUILL_ID_UNITS);
        break;
    case TAG_PROJECT_NAME: copyText(p.PrjName, QUILL_ID_UNITS, value); break;
    case TAG_DATE_TIME: copyText(p.DateTm, QUILL_ID_UNITS, value); break;
    case TAG_TIME_ZONE: copyText(p.TimeZoneID, QUILL_TIME_ZONE_UNITS, value); break;
    case TAG_FIRST_DAY: copyText(p.FirstDayfWeek, QUILL_FIRST_DAY_UNITS, value); break;
    case TAG_PACKED_ORDER: p.PkDcmlByteOrd = letterOf(value); break;
    case TAG_BYTE_ALIGN_PAD: p.ByteAlignPad = letterOf(value); break;
    case TAG_FLOAT_FORMAT: p.FloatFormat = letterOf(value); break;
    case TAG_ENDIAN: p.Endian = letterOf(value); break;
    case TAG_CODE_PAGE: p.CodePage = value.getInt32Value(); break;
    case TAG_PROJECT_LEVEL: p.PrjLevel = value.getInt32Value(); break;
    case TAG_CENTURY_WINDOW: p.CenturyWindow = value.getInt32Value(); break;
    case TAG_FIRST_WEEK: p.FirstWeekOfYear = value.getInt32Value(); break;
    // The event says whether date-times are lenient, the field whether they are strict, so the
    // value is turned round: 0 is stored as 1, anything else as 0.
    case TAG_LENIENCY: p.StrictDateTime = value.getInt64Value() == 0 ? 1 : 0; break;
    case TAG_BOOL_TRUE: setBoolRep(p.BoolTrueRep, value); break;
    case TAG_BOOL_FALSE: setBoolRep(p.BoolFalseRep, value); break;
    case TAG_BOOL_NULL: setBoolRep(p.BoolNullRep, value); break;
    case TAG_PACKED_POSITIVE: p.PackedPositive = static_cast<unsigned char>(value.getInt64Value() & 0xFF); break;
    case TAG_MISSING_ELEMENT_MODE: p.MissingElementMode = value.getInt32Value(); break;
    case TAG_USE_INPUT_UTC: p.UseInputUTCFormatOnOutput = value.getInt64Value() != 0 ? 1 : 0; break;
    default: break;  // 110, 111, 113 to 115: not kept
    }
}

void QuillDictionaryInfo::setRowField(int32_t tag, const PWFData& value)
{
    if (tag == TAG_ROW_IGNORED) return;
    // Fetching the row first applies the range checks of currentRow to each row tag that is kept;
    // the cursor moves on only at the end, in NextMsgRow.
    QUILL_ROW_INFO& row = currentRow(tag);
    const int32_t number = value.getInt32Value();
    bool isCharacter = false;
    switch (tag) {
    case 401: row.RowNumber = number; break;
    case 402: row.TagId = number; break;
    case 403: row.PhysicalType = number; break;
    case 404: row.LogicalType = number; break;
    case 405: row.Repeating = number; break;
    case 406: row.FieldLength = number; break;
    case 407: row.ParentRef = number; break;
    case 408: row.SignedField = number; break;
    case 409: row.VirtDecPoint = number; break;
    case 410: row.StringJust = letterOf(value); break;
    case 411:
        setCharacterProperty(value, row.StringPad, isCharacter);
        row.StringPadIsChar = isCharacter ? 1 : 0;
        break;
    case 412: row.ByteAlign = number; break;
    case 413: {
        // The text goes into the table's text column under the current row number, not into the
        // record. FormatString is only a slot for its address and is refreshed when the row is
        // fetched or when endMessage fills the slots.
        VornWstring text = stringOf(value);
        getTable(QUILL_ROW_TABLE)->SetProperty(iCurrentRow, RUR_VLS_TABMBR, RUR_StringMember, text.c_str());
        break;
    }
    case 414: row.LeadSkipCount = number; break;
    case 415: row.Id = number; break;
    case 417: row.LengthUnits = number; break;
    case 418: row.TypeComposition = number; break;
    case 419: row.DefaultValueIndex = number; break;
    case 420: row.NullMode = number; break;
    case 421: {
        Text t = textOf(value);
        // Meant for a non-empty value only: the readers need the flag because a null value whose
        // first unit is 0 cannot be told from an absent one.
        row.NullValueSet = t.length > 0 ? 1 : 0;
        // This reads NullMode as stored so far, so column 420 must come before column 421. In the
        // character mode only NullValue[0] is set, from a character or a 0x form; in the others up
        // to 64 units are kept, and a text that uses all 64 has no terminator.
        if (row.NullMode == QUILL_NULL_CHARACTER) {
            setCharacterProperty(value, row.NullValue[0], isCharacter);
            row.NullCharIsChar = isCharacter ? 1 : 0;
        } else {
            int32_t n = std::min(t.length, QUILL_NULL_VALUE_UNITS);
            for (int32_t i = 0; i < QUILL_NULL_VALUE_UNITS; ++i) row.NullValue[i] = i < n ? t.units[i] : 0;
        }
        break;
    }
    case 422: row.NullPermitted = value.getInt64Value() != 0 ? 1 : 0; break;
    case 423: row.TrailSkipCount = number; break;
    case 424: row.ZonedSignLetters = value.getInt64Value() != 0 ? 1 : 0; break;
    default: break;
    }
    if (tag == TAG_ROW_NUMBER && number == 0) {
        // The dictionary listed the message itself as row 0: the next
        // RowNumber lands in the same row, and every later column starts at
        // the message's own row.
        --iCurrentRow;
        // With the step back above and the step forward in NextMsgRow the cursor stays where it
        // is. At cursor 1 it goes to 0 and back to 1, and the next RowNumber overwrites the 0 just
        // written there.
        iRowStartOffset = 0;
    }
    NextMsgRow();
}

void QuillDictionaryInfo::setValue(int32_t tag, const PWFData& value)
{
    static const char* const function = "QuillDictionaryInfo::data";
    if (tag == TAG_VALUE_IGNORED) return;
    // The cursor is -1 until a value count or a start of values arrived, and it equals the row
    // count once the table is full; both cases are refused.
    if (iValueCursor < 0 || iValueCursor >= getValueCount())
        QUILL_FAIL(function, "Dictionary value outside the value table.", iValueCursor, getValueCount());
    // The value is made first, so that a failed conversion leaves the row as
    // it was.
    QUILL_VALUE_DEFINITION::QuillValue v;
    // The constructor sets only the 8 bytes of the integer out of 48. Clearing all of them gives
    // the unused bytes a fixed content, which matters because the serialised dictionary carries
    // the rows as they are.
    std::memset(static_cast<void*>(&v), 0, sizeof v);
    int32_t type = -1;
    bool text = false;
    switch (tag) {
    case 2501: type = LT_STRING; text = true; break;
    case 2502:
        // The table's integer holds 64 signed bits: an unsigned number past
        // them is kept as its digits, which every numeric form writes as it.
        if (value.beyondInt64()) {
            // Example: 18446744073709551615 does not fit a signed 64-bit integer. It becomes a
            // LT_DECIMAL whose digits go to the text column, while 9223372036854775807 still fits
            // and stays a LT_INTEGER.
            type = LT_DECIMAL;
            text = true;
        } else {
            type = LT_INTEGER;
            v.integer = value.getInt64Value();
        }
        break;
    case 2503: type = LT_FLOAT; v.floating = value.getDoubleValue(); break;
    case 2505: type = LT_BOOLEAN; v.boolean = value.getInt64Value() != 0 ? 1 : 0; break;
    case 2506:
        type = LT_DATETIME;
        // A value that is already a date-time is taken over directly; any other is parsed from its
        // text, with the length passed along because the text need not be terminated.
        if (value.getDataLogicalType() == LT_DATETIME) {
            v.dateTime = value.getDateTimeValue();
        } else {
            Text t = textOf(value);
            DataCnv converter;
            v.dateTime = converter.StrToDateTime(t.units, RUR_STD_DATETIME_FORMAT, t.length);
        }
        break;
    case 2507: type = LT_DECIMAL; text = true; break;
    case 2508: type = LT_INTERVAL; v.interval = value.getIntervalValue(); break;
    default: break;
    }
    if (text) {
        // Tag 2502 brings a number, which has to be converted to its standard text first; the
        // other text tags bring a text that is copied unit by unit.
        VornWstring s = tag == 2502 ? DataCnv().StandardStrFromData(value) : stringOf(value);
        getTable(QUILL_VALUE_TABLE)->SetProperty(iValueCursor, RUR_VLS_TABMBR, RUR_StringMember, s.c_str());
    }
    QUILL_VALUE_DEFINITION& row = iValueDefs.getRow(iValueCursor);
    row.LogicalType = type;
    // For a text v is still all zero, so the slot holds a null address at this point. It is filled
    // when the row is next fetched or when endMessage refreshes the slots, both of which go by the
    // LogicalType just stored.
    row.Value = v;
    ++iValueCursor;
}

void QuillDictionaryInfo::NextMsgRow()
{
    // Before the rewind the cursor simply grows, as the number of rows is not known yet.
    // Afterwards it runs in a circle: with rows 1 to 3 the value for row 3 moves it to 4, past
    // RowEnd, and it returns to 1 for the next column.
    if (iCurrentRow < INT32_MAX) ++iCurrentRow;
    if (!iRewind || iCurrentMessage < 0 || iCurrentMessage >= getMessageCount()) return;
    const QUILL_MESSAGE_ROW_INFO& message = messageRow(iCurrentMessage);
    if (iCurrentRow > message.RowEnd) iCurrentRow = message.FirstRow - 1 + iRowStartOffset;
}

void QuillDictionaryInfo::setCharacterProperty(const PWFData& value, unsigned short& out, bool& isCharacter)
{
    // isCharacter tells how out is to be read: true for a character, false for a byte value given
    // in 0x form. An empty text counts as the character 0.
    isCharacter = true;
    Text t = textOf(value);
    if (t.length == 0) {
        out = 0;
        return;
    }
    // "0x40" gives the value 64 with isCharacter false, while "0" alone is too short for the form
    // and gives the character '0'. Units that are not hex digits are skipped, and the mask keeps
    // the last four digits: "0x12345" gives 0x2345.
    if (t.length >= 2 && t.units[0] == '0' && (t.units[1] == 'x' || t.units[1] == 'X')) {
        uint32_t result = 0;
        for (int32_t i = 2; i < t.length; ++i) {
            unsigned short u = t.units[i];
            const int digit = hexDigitValue(u);
            if (digit >= 0) result = (result * 16 + static_cast<uint32_t>(digit)) & 0xFFFF;
        }
        out = static_cast<unsigned short>(result);
        isCharacter = false;
        return;
    }
    out = t.units[0];
}

void QuillDictionaryInfo::endMessage(const WorkerInfoPtr&)
{
    static const char* const function = "QuillDictionaryInfo::endMessage";
    // No later message start will close the last message, so its range is fixed here, before
    // checkTables judges it.
    if (iRowsMessage >= 0) {
        // The last message closes like the others.
        if (!iRewind) messageRow(iRowsMessage).RowEnd = iCurrentRow - 1;
        iRowsMessage = -1;
    }
    // The check has to come before deriveMessage, which indexes the row table by FirstRow and
    // RowEnd without testing them again.
    checkTables(function);
    for (int32_t i = 0; i < getMessageCount(); ++i) deriveMessage(i);
    // Fill every text slot now, so that the readers of the finished
    // descriptor find them current and never need to write.
    getTable(QUILL_ROW_TABLE)->refreshTextSlots(iRowDefs.getColumn().get());
    getTable(QUILL_VALUE_TABLE)->refreshTextSlots(iValueDefs.getColumn().get());
    remapTimeZone();
}

void QuillDictionaryInfo::deriveMessage(int32_t index)
{
    static const char* const function = "QuillDictionaryInfo::endMessage";
    QUILL_MESSAGE_ROW_INFO& message = messageRow(index);
    const int32_t first = message.FirstRow;
    const int32_t last = message.RowEnd;
    DictTable* table = getTable(QUILL_ROW_TABLE);
    // Goes to the table directly, not through iRowDefs, so that walking the rows does not refresh
    // their text slots each time; endMessage does that once afterwards.
    auto rowAt = [table](int32_t i) -> QUILL_ROW_INFO& { return *reinterpret_cast<QUILL_ROW_INFO*>(table->row(i)); };

    // Children and next siblings, from the last row back: what lies after a
    // row is counted before the row is reached.
    std::map<int32_t, int32_t> childrenAfter;  // ParentRef -> rows seen
    std::map<int32_t, int32_t> nextOfParent;   // ParentRef -> nearest row seen
    std::map<int32_t, std::vector<int32_t>> byNumber;
    message.ChildCount = 0;
    // Example with rows 1 to 4 whose parents are 0, 1, 1, 0: row 4 has no next sibling, row 3
    // neither, row 2 finds row 3 at offset 1, and row 1 finds two children counted and row 4 at
    // offset 3. The message gets ChildCount 2. Only rows that lie behind their parent are counted
    // for it.
    for (int32_t r = last; r >= first; --r) {
        QUILL_ROW_INFO& row = rowAt(r);
        auto children = childrenAfter.find(row.RowNumber);
        row.ChildCount = children == childrenAfter.end() ? 0 : children->second;
        auto next = nextOfParent.find(row.ParentRef);
        row.NextSiblingOffset = next == nextOfParent.end() ? 0 : next->second - r;
        ++childrenAfter[row.ParentRef];
        nextOfParent[row.ParentRef] = r;
        byNumber[row.RowNumber].push_back(r);
        if (row.ParentRef == 0) ++message.ChildCount;
    }
    // Takes 64 bits because negating the smallest 32-bit number gives 2147483648, which no row can
    // carry. A number that no row of the message has is passed over. CStructure will not read a
    // marked row as a direct field, since another row needs its value.
    auto markReferenced = [&](int64_t number) {
        if (number > INT32_MAX) return;
        auto rows = byNumber.find(static_cast<int32_t>(number));
        if (rows == byNumber.end()) return;
        for (int32_t r : rows->second) rowAt(r).IsReferenced = 1;
    };

    const StdDictionaryInfo* logical = getBaseDictionary();
    for (int32_t r = first; r <= last; ++r) {
        QUILL_ROW_INFO& row = rowAt(r);
        if (row.Repeating < 0) {
            // A Repeating of -3 in row 7 marks row 3 as the holder of the count. A Repeating of -7
            // in row 7 names the row itself, which means "to the end" and refers to no field.
            const int64_t target = -static_cast<int64_t>(row.Repeating);
            if (target != row.RowNumber) markReferenced(target);
        } else if (row.Repeating == 0) {
            // No count given: the row occurs when its member may occur.
            if (!logical)
                QUILL_FAIL(function, "No logical dictionary for the occurrences of a row.", row.RowNumber, row.Id);
            // The logical dictionary is asked by type-member id. Any maxOccurs other than 0 makes
            // the row occur once; with 0 the row keeps Repeating 0 and does not occur.
            const int32_t member = logical->getStructDefIndexFromMbrID(row.Id);
            if (logical->prf_getSMDTypeMemberDefinition(member).maxOccurs != 0) row.Repeating = 1;
        }
        // A negative length names the row that holds it, in the same way as a count: -2 marks row
        // 2.
        if (row.FieldLength < 0) markReferenced(-static_cast<int64_t>(row.FieldLength));
        row.TagDefIndex = logical ? logical->getTagDefIndex(row.TagId) : -1;
    }
    // The loop covers content rows only, so the message's own row gets its index here. Its
    // ChildCount is left alone: the number of top-level children is in the message record, where
    // ChildCountOf looks for it.
    QUILL_ROW_INFO& own = rowAt(first - 1);
    own.TagDefIndex = logical ? logical->getTagDefIndex(own.TagId) : -1;
}

// What the readers navigate by must lie inside the tables: a message's own
// row and content rows inside table 2, each text field ended inside its
// width, each boolean representation inside its 12 bytes.
void QuillDictionaryInfo::checkTables(const char* function) const
{
    const int32_t rows = getRowCount();
    if (getTable(QUILL_PROJECT_TABLE)->count() == 0) {
        // A descriptor without any rows passes. As soon as another table has rows, the project row
        // must exist, because the readers take it from row 0 without asking.
        if (getMessageCount() > 0 || rows > 0 || getValueCount() > 0)
            QUILL_FAIL(function, "Quill dictionary without project settings.", getMessageCount(), rows);
    } else {
        const QUILL_PROJECT_INFO& p = getProjectInfo();
        struct Field {
            const unsigned short* units;
            int32_t width;
        } texts[] = {{p.QuillId, QUILL_ID_UNITS}, {p.PrjId, QUILL_ID_UNITS}, {p.PrjName, QUILL_ID_UNITS},
                     {p.DateTm, QUILL_ID_UNITS}, {p.TimeZoneID, QUILL_TIME_ZONE_UNITS},
                     {p.FirstDayfWeek, QUILL_FIRST_DAY_UNITS}};
        for (const Field& f : texts) {
            // A search that reaches the full width found no 0 unit. The failure reports the
            // field's byte offset in the record, for instance 1000 for PrjName.
            if (VornWstring::stringLength(f.units, static_cast<unsigned int>(f.width)) >= static_cast<unsigned>(f.width))
                QUILL_FAIL(function, "Quill project text without its terminator.",
                           static_cast<long long>(reinterpret_cast<const char*>(f.units) -
                                                  reinterpret_cast<const char*>(&p)));
        }
        for (const QUILL_BOOL_REP* rep : {&p.BoolTrueRep, &p.BoolFalseRep, &p.BoolNullRep}) {
            if (rep->length < 0 || rep->length > QUILL_BOOL_REP_BYTES)
                QUILL_FAIL(function, "Quill boolean representation longer than its field.", rep->length);
        }
    }
    for (int32_t i = 0; i < getMessageCount(); ++i) {
        const QUILL_MESSAGE_ROW_INFO& m = messageRow(i);
        // RowEnd equal to FirstRow - 1 is a message without content. As RowEnd is at least
        // FirstRow - 1 and below the row count, the own row at FirstRow - 1 lies inside the table
        // as well.
        if (m.FirstRow < 1 || m.RowEnd < m.FirstRow - 1 || m.RowEnd >= rows)
            QUILL_FAIL(function, "Quill message rows outside the row table.", i, m.FirstRow, m.RowEnd, rows);
    }
}

void QuillDictionaryInfo::remapTimeZone()
{
    if (!hasProjectInfo()) return;
    unsigned short* zone =
        reinterpret_cast<QUILL_PROJECT_INFO*>(getTable(QUILL_PROJECT_TABLE)->row(0))->TimeZoneID;
    // The first match ends the method, so a zone is mapped once at most. No target name appears as
    // a source in either table, and running this again on a dictionary that was mapped and saved
    // changes nothing.
    for (const ZoneRemap& r : kRenamedZones) {
        if (sameZone(zone, r.from)) {
            setZone(zone, r.to);
            return;
        }
    }
    // Any value, an empty one too, asks for the new rules.
    if (std::getenv("KORV_USE_NEW_US_DST")) return;
    for (const ZoneRemap& r : kOldUsDstZones) {
        if (sameZone(zone, r.from)) {
            setZone(zone, r.to);
            return;
        }
    }
}

void QuillDictionaryInfo::InitNewProperties()
{
    if (!hasProjectInfo()) return;
    QUILL_PROJECT_INFO& p = *reinterpret_cast<QUILL_PROJECT_INFO*>(getTable(QUILL_PROJECT_TABLE)->row(0));
    // PackedPositive 0 is taken as the sign of a dictionary from before that field existed. It
    // gets 12, the sign nibble 0xC, and its string, integer, float and decimal rows get the null
    // mode that compares values; rows of other types keep theirs. After this the field is not 0,
    // so a second run leaves the rows alone.
    if (p.PackedPositive == 0) {
        p.PackedPositive = 12;
        DictTable* table = getTable(QUILL_ROW_TABLE);
        for (int32_t i = 0; i < table->count(); ++i) {
            QUILL_ROW_INFO& row = *reinterpret_cast<QUILL_ROW_INFO*>(table->row(i));
            if (row.LogicalType == LT_STRING || row.LogicalType == LT_INTEGER || row.LogicalType == LT_FLOAT ||
                row.LogicalType == LT_DECIMAL)
                row.NullMode = QUILL_NULL_VALUE;
        }
    }
    remapTimeZone();
}

// --- loading from a serialised dictionary ----------------------------------

void QuillDictionaryInfo::MapTableProperty(DictTableRefBase table, StringTableRef column)
{
    // The loader offers each text column with the table it belongs to. Only tables 2 and 3 have a
    // text slot; a column for another table is ignored.
    if (table == iRowDefs) iRowDefs.MapTableProperty(table, column);
    else if (table == iValueDefs) iValueDefs.MapTableProperty(table, column);
}

unsigned int QuillDictionaryInfo::CreateTable(int table, unsigned int entrySize, int count)
{
    static const char* const function = "QuillDictionaryInfo::CreateTable";
    // Returns 0 for a table number that Quill does not have. Otherwise the result is the row size
    // really used, which can differ from the stored one; RepairTable then moves the fields of the
    // older, shorter rows into place.
    if (table < 0 || table >= QUILL_TABLE_COUNT) return 0;
    const unsigned int size = kTables[table].size;
    if (entrySize != size && VornLog::isTraceActive()) {
        std::string text = std::string("Actual ") + kTables[table].name +
                           " is bigger than that suggested. Will adjust to the actual size.";
        VornLog::FastTraceItem(function, true) << text.c_str() << end;
    }
    getTable(table)->Create(size, count);
    return size;
}

void QuillDictionaryInfo::RepairTable(int table, char* rows, int count, unsigned int storedEntrySize)
{
    // The rows already stand at the current row size, each with its stored bytes at the front,
    // which is why p advances by sizeof and not by storedEntrySize. Rows longer than the old sizes
    // are left untouched.
    if (!rows || count <= 0) return;
    const int64_t stored = storedEntrySize;
    if (table == QUILL_PROJECT_TABLE && storedEntrySize <= QUILL_OLD_PROJECT_INFO_SIZE) {
        for (int32_t i = 0; i < count; ++i) {
            char* p = rows + static_cast<size_t>(i) * sizeof(QUILL_PROJECT_INFO);
            // TimeZoneID grew from 10 to 50 units: everything after it moves
            // up by 80 bytes; StrictDateTime and its padding came in before
            // BoolTrueRep: from there on by 4 more.
            moveBytes(p, 2020, 2100, stored - 2020);
            // In a 2132-byte row the first move carries the 112 bytes from 2020 to 2100, so the
            // packed-decimal order goes from 2060 to 2140. These 80 bytes are the new units of
            // TimeZoneID, and zeros keep the old name terminated.
            std::memset(p + 2020, 0, 80);
            // After the first move the stored data ends at 2212, so 2132 - 2080 = 52 bytes lie
            // from 2160 on. They go to 2164, where BoolTrueRep now starts, and end at 2216, just
            // before MissingElementMode. The moves cannot change places, as the second counts on
            // the positions the first one made.
            moveBytes(p, 2160, 2164, stored - 2080);
            std::memset(p + 2160, 0, 4);
            reinterpret_cast<QUILL_PROJECT_INFO*>(p)->StrictDateTime = 1;
        }
    } else if (table == QUILL_ROW_TABLE && storedEntrySize <= QUILL_OLD_ROW_INFO_SIZE) {
        for (int32_t i = 0; i < count; ++i) {
            char* p = rows + static_cast<size_t>(i) * sizeof(QUILL_ROW_INFO);
            // NullCharIsChar and NullValueSet came in before StringPad; the
            // text slot and everything after it then sat at 72.
            moveBytes(p, 70, 72, stored - 70);
            // For a 240-byte row the first move takes 170 bytes from 70 to 72, which puts
            // StringPad in place and the text slot at 74. The second takes 168 bytes from 74 to
            // 80, the slot's present offset, and ends at 248, the full row.
            p[70] = 0;
            p[71] = 0;
            moveBytes(p, 74, QUILL_ROW_TEXT_SLOT, stored - 72);
            std::memset(p + 74, 0, QUILL_ROW_TEXT_SLOT - 74);
            QUILL_ROW_INFO* row = reinterpret_cast<QUILL_ROW_INFO*>(p);
            // The old layout had no such flag, so it is derived from the first unit of the null
            // value. NullValue can be read only now that both moves have brought it to its present
            // offset.
            row->NullValueSet = row->NullValue[0] != 0 ? 1 : 0;
        }
    }
}

void QuillDictionaryInfo::takeIdentifiers()
{
    // Both are emptied first, so that a dictionary without project settings does not keep the
    // identifiers of one loaded earlier into the same object.
    iProjectId = VornWstring();
    iQuillId = VornWstring();
    if (hasProjectInfo()) {
        const QUILL_PROJECT_INFO& p = getProjectInfo();
        iProjectId = fieldText(p.PrjId, QUILL_ID_UNITS);
        iQuillId = fieldText(p.QuillId, QUILL_ID_UNITS);
    }
    // A buffer declares no counts through events, so they are worked out from the tables for the
    // report. 12 rows with 2 messages make 10 type members, as each message has one own row.
    iMessageCount = getMessageCount();
    iTypeMemberCount = std::max(0, getRowCount() - getMessageCount());
    iValueCount = getValueCount();
}

int32_t QuillDictionaryInfo::FromQLBuffer(const char* data, unsigned int length, bool flag)
{
    static const char* const function = "QuillDictionaryInfo::FromQLBuffer";
    // A load replaces whatever the object held. Tables, references and build cursors are reset
    // together, because references left alone would still point at the columns of the cleared
    // tables.
    clearTables();
    resetTableRefs();
    resetBuild();
    int32_t result = 0;
    try {
        result = DictionaryInfo::FromQLBuffer(data, length, flag);
        // The check stands inside the try block so that tables which load but cannot be navigated
        // are dropped like those that fail to load; after a failure the descriptor is empty, not
        // half filled.
        checkTables(function);
    } catch (const VornException& e) {
        clearTables();
        resetTableRefs();
        // Looks at the buffer, not at the tables, so it can run after they were cleared. If it
        // returns, the original exception goes on to the caller.
        refuseOtherLayout(function, e, data, length);
        throw;
    } catch (...) {
        clearTables();
        resetTableRefs();
        throw;
    }
    takeIdentifiers();
    InitNewProperties();
    // A dictionary that predates TagDefIndex holds 0 in every row: not
    // determined.
    DictTable* table = getTable(QUILL_ROW_TABLE);
    // One index other than 0 is enough to show that the field was filled, and then a 0 elsewhere
    // is a real index and stays. Only when all rows hold 0 are they set to -1.
    bool anySet = false;
    for (int32_t i = 0; i < table->count() && !anySet; ++i)
        anySet = reinterpret_cast<const QUILL_ROW_INFO*>(table->row(i))->TagDefIndex != 0;
    if (!anySet)
        for (int32_t i = 0; i < table->count(); ++i) reinterpret_cast<QUILL_ROW_INFO*>(table->row(i))->TagDefIndex = -1;
    return result;
}

int32_t QuillDictionaryInfo::FromExtractFormat(BitstreamWorker*, const char* data, unsigned int length)
{
    static const char* const function = "QuillDictionaryInfo::FromExtractFormat";
    // The steps are those of FromQLBuffer as far as InitNewProperties, with the base loader's flag
    // set to false. The worker is not used, and TagDefIndex stays as the buffer holds it.
    clearTables();
    resetTableRefs();
    resetBuild();
    int32_t result = 0;
    try {
        result = DictionaryInfo::FromQLBuffer(data, length, false);
        checkTables(function);
    } catch (const VornException& e) {
        clearTables();
        resetTableRefs();
        refuseOtherLayout(function, e, data, length);
        throw;
    } catch (...) {
        clearTables();
        resetTableRefs();
        throw;
    }
    takeIdentifiers();
    InitNewProperties();
    return result;
}

// --- the text report ---------------------------------------------------------

void QuillDictionaryInfo::DumpContents(FILE* file) const
{
    std::fprintf(file, "QuillDictionaryInfo Dump Contents\n");
    std::fprintf(file, "===============================\n\n");
    std::fprintf(file, "Project Settings:\n");
    std::fprintf(file, "-----------------\n");
    // The legend names the tags and the value lines further down repeat only the numbers, so a
    // field added to one list needs its entry in the other.
    std::fprintf(file, "\n\t%d = QuillIdTg\n", 100021);
    const struct {
        int tag;
        const char* name;
    } legend[] = {{100001, "PrjIdTg"},          {100002, "PrjNameTg"},
                  {112, "DateTmTg"},            {117, "TimeZoneIDTg"},
                  {120, "FirstDayfWeekTg"},     {116, "PkDcmlByteOrdTg"},
                  {105, "FloatFormatTg"},       {107, "EndianTg"},
                  {104, "ByteAlignPadTg"},      {106, "CodePageTg"},
                  {118, "CenturyWindowTg"},     {119, "FirstWeekOfYearTg"},
                  {123, "AllowDateTimeLeniencyTg"}, {122, "PackedPositiveTg"},
                  {100003, "PrjLevelTg"},       {108, "BoolTrueRepTg.length"},
                  {125, "UseInputUTCFormatOnOutputTg"}};
    for (const auto& l : legend) std::fprintf(file, "\t%d = %s\n", l.tag, l.name);
    std::fprintf(file, "\n");

    // Texts are written as UTF-8: the units are UTF-16 whatever the
    // platform's wide characters are.
    if (hasProjectInfo()) {
        const QUILL_PROJECT_INFO& p = getProjectInfo();
        const struct {
            int tag;
            const unsigned short* units;
            int32_t width;
        } texts[] = {{100021, p.QuillId, QUILL_ID_UNITS},   {100001, p.PrjId, QUILL_ID_UNITS},
                     {100002, p.PrjName, QUILL_ID_UNITS},   {112, p.DateTm, QUILL_ID_UNITS},
                     {117, p.TimeZoneID, QUILL_TIME_ZONE_UNITS}, {120, p.FirstDayfWeek, QUILL_FIRST_DAY_UNITS}};
        for (const auto& t : texts) std::fprintf(file, "\t%d\t = %s\n", t.tag, utf8(t.units, t.width).c_str());
        const struct {
            int tag;
            unsigned char letter;
        } letters[] = {{116, p.PkDcmlByteOrd}, {105, p.FloatFormat}, {107, p.Endian}, {104, p.ByteAlignPad}};
        for (const auto& l : letters) std::fprintf(file, "\t%d\t = %c\n", l.tag, l.letter);
        const struct {
            int tag;
            int32_t number;
        } numbers[] = {{106, p.CodePage},       {118, p.CenturyWindow},        {119, p.FirstWeekOfYear},
                       {123, p.StrictDateTime}, {100003, p.PrjLevel},          {108, p.BoolTrueRep.length},
                       {125, p.UseInputUTCFormatOnOutput}};
        for (const auto& n : numbers) std::fprintf(file, "\t%d\t = %i\n", n.tag, n.number);
    }

    std::fprintf(file, "\n\nMessage and Row Counts\n");
    std::fprintf(file, "----------------------\n\n");
    // These are the declared counts while a dictionary is built from events and the tables' own
    // counts after a load, so during a build they can be larger than what the loops below print.
    std::fprintf(file, "\tSelfDefQuillNumberOfMessagesTg\t = %i\n", iMessageCount);
    std::fprintf(file, "\tSelfDefQuillNumberOfTypeMbrsTg\t = %i\n", iTypeMemberCount);
    std::fprintf(file, "\tSelfDefNumRowsTg\t\t = %i\n", iValueCount);

    std::fprintf(file, "\n\nMessage Contents\n");
    std::fprintf(file, "----------------\n\n");
    const struct {
        int tag;
        const char* name;
    } rowLegend[] = {{401, "RowNumber"},     {402, "TagId"},         {403, "PhysicalType"},
                     {404, "LogicalType"},   {405, "Repeating"},     {406, "FieldLength"},
                     {407, "ParentRef"},     {408, "SignedField"},   {409, "VirtDecPoint"},
                     {410, "StringJust"},    {411, "StringPad"},     {412, "ByteAlign"},
                     {413, "FormatString"},  {414, "LeadSkipCount"}, {423, "TrailSkipCount"},
                     {415, "Id"},            {417, "LengthUnits "},  {418, "TypeComposition"},
                     {419, "DefaultValueIndex"}};
    for (const auto& l : rowLegend) std::fprintf(file, "\t%d = %s\n", l.tag, l.name);

    const char* rule = "---";
    for (int32_t i = 0; i < getMessageCount(); ++i) {
        const QUILL_MESSAGE_ROW_INFO& m = messageRow(i);
        std::fprintf(file, "\n\n\n\nMessage %i: %i", i, m.MessageId);
        std::fprintf(file, "\n-------------------\n");
        std::fprintf(file, "\tMessage row index: %i\n", m.FirstRow);
        std::fprintf(file, "\tMessage row end  : %i\n", m.RowEnd);
        std::fprintf(file, "\tMessage children count  : %i\n\n", m.ChildCount);
        std::fprintf(file, "\n\n\tRow Content for Message %i\n", m.MessageId);
        std::fprintf(file, "\t--------------------------------\n\n");
        // The columns do not follow the tag order: 415 stands after 401, and 423 after 414. This
        // order has to match the arguments of both row formats below.
        std::fprintf(file,
                     "\t%-3d %-7d %-7d %-3d %-3d %3d %5d %-3d %-3d %-3d %-3d  %-5d %-3d %-30d %-3d %-3d %-3d %-3d %-3d\n",
                     401, 415, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 423, 417, 418, 419);
        std::fprintf(file, "\t%-3s %-7s %-7s %-3s %-3s %3s %5s %-3s %-3s %-3s %-3s  %-5s %-3s %-30s %-3s %-3s %-3s %-3s\n",
                     rule, rule, rule, rule, rule, rule, rule, rule, rule, rule, rule, rule, rule, rule, rule, rule,
                     rule, rule);
        // A descriptor still being built may hold a range that is not final.
        const int32_t from = std::max(0, m.FirstRow - 1);
        const int32_t to = std::min(m.RowEnd, getRowCount() - 1);
        for (int32_t r = from; r <= to; ++r) {
            const QUILL_ROW_INFO& row = iRowDefs.getRow(r);
            // The format text is padded by characters beforehand, as a width given to fprintf
            // would count UTF-8 bytes and shift the columns after it.
            const std::string format = padded(utf8(iRowDefs.getText(r), -1), 30, true);
            if (row.StringPadIsChar == 1) {
                // StringPad is a single unit with no terminator of its own, hence the maximum of
                // 1.
                const std::string pad = padded(utf8(&row.StringPad, 1), 5, false);
                std::fprintf(file,
                             "\t%-3d %-7d %-7d %-3d %-3d %-3d %5d %3d %-3d %-3d %-3c %s  %-3d %s %-3d %-3d %-3d "
                             "%-3d %-3d \n",
                             row.RowNumber, row.Id, row.TagId, row.PhysicalType, row.LogicalType, row.Repeating,
                             row.FieldLength, row.ParentRef, row.SignedField, row.VirtDecPoint, row.StringJust,
                             pad.c_str(), row.ByteAlign, format.c_str(), row.LeadSkipCount, row.TrailSkipCount,
                             row.LengthUnits, row.TypeComposition, row.DefaultValueIndex);
            } else {
                // A pad given as a byte value is printed in hex, 64 as 0x40, so that it cannot be
                // mistaken for the character with that code.
                std::fprintf(file,
                             "\t%-3d %-7d %-7d %-3d %-3d %-3d %5d %3d %-3d %-3d %-3c %-#5x  %-3d %s %-3d %-3d %-3d "
                             "%-3d %-3d \n",
                             row.RowNumber, row.Id, row.TagId, row.PhysicalType, row.LogicalType, row.Repeating,
                             row.FieldLength, row.ParentRef, row.SignedField, row.VirtDecPoint, row.StringJust,
                             static_cast<unsigned int>(row.StringPad), row.ByteAlign, format.c_str(),
                             row.LeadSkipCount, row.TrailSkipCount, row.LengthUnits, row.TypeComposition,
                             row.DefaultValueIndex);
            }
        }
    }
}

// --- the message cursor ------------------------------------------------------

QuillDictionaryInfo::MsgCursor::MsgCursor(const QuillDictionaryInfo* descriptor)
    : iCurrentRow(-1), iMessageId(0), iFound(false), iMessageRow(nullptr), iDescriptor(descriptor), iRows(nullptr),
      iRowSize(0)
{
}

const QUILL_MESSAGE_ROW_INFO& QuillDictionaryInfo::MsgCursor::selected(const char* function) const
{
    // iMessageRow stays null until SetMessage has found a message, so methods that go through here
    // fail with the last id asked for instead of following a null address.
    if (!iMessageRow) QUILL_FAIL(function, "Invalid message id.", iMessageId);
    return *iMessageRow;
}

void QuillDictionaryInfo::MsgCursor::rowRefused(int64_t index, const char* function, const char* what) const
{
    // Both ways out of this method throw. The range is tested first because the row may be read
    // for its number only when the index lies inside the message.
    const QUILL_MESSAGE_ROW_INFO& m = selected(function);
    // Loading checked the message's range against the table; a row must
    // also be where its RowNumber puts it, or index arithmetic on it would
    // leave the message or come back to the same row.
    if (index < m.FirstRow - 1 || index > m.RowEnd)
        QUILL_FAIL(function, what, "Row outside its message.", m.MessageId, static_cast<long long>(index));
    QUILL_FAIL(function, what, "Row number out of sequence.", m.MessageId, rowAt(index).RowNumber);
}

void QuillDictionaryInfo::MsgCursor::SetMessage(int32_t messageId)
{
    // An unknown id changes only iMessageId and iCurrentRow; the message found before stays
    // selected. iCurrentRow is -1 for a message without content rows too, so callers test it
    // before they use the position.
    iMessageId = messageId;
    const int32_t i = iDescriptor ? iDescriptor->findMessage(messageId) : -1;
    if (i < 0) {
        iCurrentRow = -1;
        return;
    }
    // The cursor keeps addresses into the descriptor's tables. After those tables were cleared or
    // built anew it must be set again before it is used.
    iMessageRow = &iDescriptor->getMessageRowInfo(i);
    const DictTable* rows = iDescriptor->getTable(QUILL_ROW_TABLE);
    iRows = rows->data();
    iRowSize = rows->entrySize();
    iCurrentRow = iMessageRow->FirstRow == iMessageRow->RowEnd + 1 ? -1 : iMessageRow->FirstRow;
    iFound = true;
}

const QUILL_ROW_INFO* QuillDictionaryInfo::MsgCursor::GetMessageRow(int32_t messageId)
{
    static const char* const function = "QuillDictionaryInfo::GetMessageRow";
    // The two uses give different rows: an id selects that message and returns its first content
    // row, while 0 returns the own row of the message already selected. A message without content
    // rows is refused under its id just like an unknown one.
    if (messageId != 0) {
        SetMessage(messageId);
        if (iCurrentRow < 0) QUILL_FAIL(function, "Invalid message id.", messageId);
        return &checkedRow(iCurrentRow, function, "Invalid message id.");
    }
    const QUILL_MESSAGE_ROW_INFO& m = selected(function);
    iCurrentRow = m.FirstRow - 1;
    return &checkedRow(iCurrentRow, function, "Invalid message id.");
}

const QUILL_ROW_INFO* QuillDictionaryInfo::MsgCursor::GetNextSibling(int32_t rowNumber)
{
    static const char* const function = "QuillDictionaryInfo::GetNextSibling";
    if (iCurrentRow < 0 || !iMessageRow) QUILL_FAIL(function, "Can't get next sibling when there is no children");
    // With FirstRow 5, row number 3 is at index 5 - 1 + 3 = 7, and a NextSiblingOffset of 2 leads
    // to index 9. The arithmetic is done in 64 bits so that a bad row number cannot wrap round
    // into the table.
    const int64_t index = static_cast<int64_t>(iMessageRow->FirstRow) - 1 + rowNumber;
    const QUILL_ROW_INFO& row = checkedRow(index, function, "Invalid sibling row.");
    if (row.NextSiblingOffset <= 0)
        QUILL_FAIL(function, "Invalid sibling row.", "Row has no next sibling.", iMessageRow->MessageId, rowNumber);
    const int64_t next = index + row.NextSiblingOffset;
    const QUILL_ROW_INFO& sibling = checkedRow(next, function, "Invalid sibling row.");
    // The offset comes from the dictionary and may not fit the tree, so the parent is compared as
    // well. The cursor moves only after this test; a failure leaves it where it was.
    if (sibling.ParentRef != row.ParentRef)
        QUILL_FAIL(function, "Invalid sibling row.", "Sibling of another parent.", iMessageRow->MessageId,
                   sibling.RowNumber);
    iCurrentRow = static_cast<int32_t>(next);
    return &sibling;
}

int32_t QuillDictionaryInfo::MsgCursor::ChildCountOf(const QUILL_ROW_INFO& row) const
{
    // Row number 0 is the message itself, whose count of children is kept in the message record
    // and not in its row.
    if (row.RowNumber == 0) return iMessageRow ? iMessageRow->ChildCount : 0;
    return row.ChildCount;
}

const QUILL_ROW_INFO* QuillDictionaryInfo::MsgCursor::GetFirstChild(const QUILL_ROW_INFO& parent)
{
    static const char* const function = "QuillDictionaryInfo::GetFirstChild";
    const QUILL_MESSAGE_ROW_INFO& m = selected(function);
    // Without children the row after the parent is some other row (or none).
    if (ChildCountOf(parent) <= 0)
        QUILL_FAIL(function, "Invalid child row.", "Row has no children.", m.MessageId, parent.RowNumber);
    // Rows stand in tree order, so a first child follows its parent directly. The parent with
    // number 3 is at FirstRow + 2 and its child at FirstRow + 3; for the message itself, number 0,
    // this is FirstRow.
    const int64_t index = static_cast<int64_t>(m.FirstRow) + parent.RowNumber;
    const QUILL_ROW_INFO& child = checkedRow(index, function, "Invalid child row.");
    if (child.ParentRef != parent.RowNumber)
        QUILL_FAIL(function, "Invalid child row.", "First child of another parent.", m.MessageId, child.RowNumber);
    iCurrentRow = static_cast<int32_t>(index);
    return &child;
}

const QUILL_ROW_INFO* QuillDictionaryInfo::MsgCursor::FindRow(int32_t rowNumber) const
{
    // The quiet counterpart of GetRow: null instead of a failure when no message is selected, the
    // number is outside it, or the row found there carries another number. Number 0 gives the
    // message's own row.
    if (!iMessageRow || rowNumber < 0) return nullptr;
    const int64_t index = static_cast<int64_t>(iMessageRow->FirstRow) - 1 + rowNumber;
    if (index > iMessageRow->RowEnd) return nullptr;
    const QUILL_ROW_INFO& row = rowAt(index);
    return row.RowNumber == rowNumber ? &row : nullptr;
}

const QUILL_ROW_INFO& QuillDictionaryInfo::MsgCursor::GetRow(int32_t rowNumber) const
{
    static const char* const function = "QuillDictionaryInfo::GetRow";
    const QUILL_MESSAGE_ROW_INFO& m = selected(function);
    // Fails on a number outside the message and does not move the cursor, so it can be used in the
    // middle of a walk over siblings.
    return checkedRow(static_cast<int64_t>(m.FirstRow) - 1 + rowNumber, function, "Invalid row number.");
}

void QuillDictionaryInfo::MsgCursor::EnumerateChildren(int32_t rowNumber, std::map<int32_t, int32_t>& children) const
{
    if (!iMessageRow) return;
    // Scans all content rows and not the sibling chain, so it needs no first child and changes no
    // position. The map is keyed by type-member id: children with the same Id share one entry.
    // Each is set to -1, and entries for other ids that the caller already had are kept.
    for (int32_t i = iMessageRow->FirstRow; i <= iMessageRow->RowEnd; ++i) {
        const QUILL_ROW_INFO& row = rowAt(i);
        if (row.ParentRef == rowNumber) children[row.Id] = -1;
    }
}

// --- default values ------------------------------------------------------------

PWFData QuillDictValueDefs::getData(int32_t index) const
{
    static const char* const function = "QuillDictValueDefs::getData";
    if (VornLog::isTraceActive()) VornLog::FastEntryItem(function, true) << "Index: " << index << end;
    if (!iTable) dictRowOutOfRange(index, 0);
    const QUILL_VALUE_DEFINITION& row = *reinterpret_cast<const QUILL_VALUE_DEFINITION*>(iTable->row(index));
    // Static because the value below only borrows its text: the array has to live on after this
    // method returns.
    static const unsigned short empty[1] = {0};
    PWFData value;
    const char* kind = nullptr;
    switch (row.LogicalType) {
    case LT_STRING:
    case LT_DECIMAL: {
        const unsigned short* text = getText(index);
        // The length -1 leaves the end of the text to its terminator. As the text is borrowed from
        // the column, the result must not be used after the value table is cleared or rebuilt.
        value = PWFData(text ? text : empty, -1, static_cast<ELogicalType>(row.LogicalType), OWN_BORROW);
        kind = "String/Decimal";
        break;
    }
    case LT_INTEGER: value = PWFData(static_cast<long long>(row.Value.integer)); kind = "Integer"; break;
    case LT_FLOAT: value = PWFData(row.Value.floating); kind = "Float"; break;
    case LT_BOOLEAN: value = PWFData(row.Value.boolean != 0); kind = "Boolean"; break;
    case LT_INTERVAL: value = PWFData(row.Value.interval); kind = "Interval"; break;
    case LT_DATETIME: value = PWFData(row.Value.dateTime); kind = "DateTime"; break;
    default:
        QUILL_FAIL(function, "Invalid logical type in dictionary", row.LogicalType);
    }
    if (VornLog::isTraceActive()) {
        VornLog::FastExitItem exit(function, true);
        exit << kind << row.LogicalType;
        // The value's text is added to the trace except for intervals and date-times, for which
        // only the kind and the type number are written.
        if (row.LogicalType != LT_INTERVAL && row.LogicalType != LT_DATETIME) exit << value.getDebugString();
        exit << end;
    }
    return value;
}
