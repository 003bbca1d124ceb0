// An XML descriptor filled from another loaded dictionary that carries no
// XML format: the logical tables the XML plug-in reads are copied into new
// tables of its own, and the XML properties are created with default values,
// so that messages of that model can be parsed and written as XML.
#include "xmldictionaryinfo.h"

#include "xmlconstants.h"
#include "xmlmessages.h"
#include "vornthrow.h"

#include <cstring>

namespace {

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

// The fields an identification row keeps in its reserved4 bytes (32-bit
// offsets 4 to 1043): a text, three words, a text and a word.
struct IdentificationFields {
    // Offsets inside this struct are 4 less than those in the row, because reserved4 starts at row
    // offset 4. The first text takes 512 bytes, so word516 lies at 512; three words later text528
    // lies at 524, and another 512 bytes on word1040 lies at 1036. The struct ends at 1040 bytes.
    unsigned short description[256];  // 32-bit offset 4
    int32_t word516;
    int32_t word520;
    int32_t word524;
    unsigned short text528[256];
    int32_t word1040;
};
// load and store move the whole struct in one copy, so a size that differs from the byte field
// would run past the field or leave its tail untouched.
static_assert(sizeof(IdentificationFields) == sizeof(DICTIONARY_IDENTIFICATION::reserved4),
              "identification fields fill reserved4");
static_assert(offsetof(IdentificationFields, word516) == 512, "word at 32-bit offset 516");
static_assert(offsetof(IdentificationFields, text528) == 524, "text at 32-bit offset 528");
static_assert(offsetof(IdentificationFields, word1040) == 1036, "word at 32-bit offset 1040");

// A text of a message-set or wire-format row (its first 512 bytes).
struct RowText {
    unsigned short units[256];
};
static_assert(sizeof(RowText) == sizeof(MSGSET_DEFINITION::reserved0), "message-set text field");
static_assert(sizeof(RowText) == sizeof(WIREFORMAT_DEFINITION::reserved0), "wire-format text field");

// Reads a value out of raw bytes by copying, so the bytes need neither the alignment nor the
// declared type of T. T must be trivially copyable, and sizeof(T) bytes must be readable.
template <class T>
T load(const void* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The counterpart of load: it overwrites exactly sizeof(T) bytes, so changing a single field means
// loading the struct, editing it and storing it back whole.
template <class T>
void store(void* bytes, const T& value)
{
    std::memcpy(bytes, &value, sizeof value);
}

// Copies a text from one fixed field into another of the same size, up to
// and including its 0 unit; a text that fills its field without one is cut
// to leave room for it.
template <size_t N>
void copyText(unsigned short (&to)[N], const unsigned short (&from)[N])
{
    // The first loop copies at most N - 1 units, 255 for the 256-unit fields here, and the second
    // zeroes the rest. The target therefore ends in a 0 unit and keeps nothing of its former text.
    size_t i = 0;
    for (; i + 1 < N && from[i] != 0; ++i) to[i] = from[i];
    for (; i < N; ++i) to[i] = 0;
}

// The empty rows of the tables this conversion creates: every field a new
// row does not copy keeps these values.
void setEmpty(DICTIONARY_IDENTIFICATION& row)
{
    // The braces zero both texts before the words are set, so the store replaces all of reserved4.
    // version and level lie outside those bytes and are set directly.
    IdentificationFields fields{};
    fields.word516 = -1;
    fields.word520 = -1;
    fields.word524 = -1;
    fields.word1040 = 1;
    store(row.reserved4, fields);
    row.version = 1000;
    row.level = -1;
}

// Empty texts and a namespace flag of 0: the zero bytes a new row starts as.
void setEmpty(MSGSET_DEFINITION&) {}
void setEmpty(STRING_TABLE_ENTRY&) {}
void setEmpty(WIREFORMAT_DEFINITION&) {}

// FromDictionary does not copy namespaceIndex, defaultValueIndex or reserved16, 20, 28, 36 and 48,
// so every converted element keeps the values given here. With a namespaceIndex of -1 the lookups
// treat it as having no namespace, and it matches only an empty uri when namespaces are compared.
void setEmpty(SMD_TAG_DEFINITION& row)
{
    row.id = -99;
    row.tagClass = -99;
    row.typeId = -99;
    row.reserved16 = -1;
    row.reserved20 = -1;
    row.nillable = 1;
    row.reserved28 = -1;
    row.defaultValueIndex = -1;
    row.reserved36 = -1;
    row.typePropertiesIndex = -99;
    row.namespaceIndex = -1;
    row.reserved48 = 0;
    row.attribute = 0;
    row.reserved56 = 0;
}

// minOccurs, maxOccurs and reserved36 are not copied later, so converted members keep -1, -1 and 0
// whatever the source row says. The other fields are overwritten for each member.
void setEmpty(SMD_STRUCTURE_ELEMENT_DEFINITION& row)
{
    row.memberId = -99;
    row.parentTypeId = -99;
    row.elementId = 0;
    row.memberTypeId = -99;
    row.kind = 83;
    row.reserved24 = -99;
    row.minOccurs = -1;
    row.maxOccurs = -1;
    row.reserved36 = 0;
    row.elementIndex = -99;
    row.typePropertiesIndex = -99;
}

// Converted types keep reserved28, 32, 36, 40 and 48 as set here; the remaining fields are
// replaced from the source row.
void setEmpty(SMD_TYPE_DEFINITION& row)
{
    row.typeId = -99;
    row.content = -1;
    row.composition = -1;
    row.baseTypeId = 0;
    row.logicalType = -99;
    row.firstMemberIndex = -99;
    row.reserved28 = -1;
    row.reserved32 = -1;
    row.reserved36 = 0;
    row.reserved40 = 0;
    row.variety = -1;
    row.reserved48 = -1;
    row.itemTypeIndex = -1;
    row.reserved56 = -1;
}

// Creates a standard table of empty rows, with its text column.
template <class T, unsigned int N>
void createEmptyRows(DictTableWVLSRef<T, N>& table, int32_t rows)
{
    // A row count of 0 still creates the table and leaves nothing to fill. Rows get their empty
    // values here, before any caller copies fields over them.
    table.Create(rows);
    for (int32_t i = 0; i < rows; ++i) setEmpty(table.getRow(i));
}

const unsigned short kEmpty[1] = {0};
// Turns a missing text into a pointer to a static empty one, so that the property setters and
// string constructors below never receive null and a row without a name is stored with an empty
// text.
const unsigned short* orEmpty(const unsigned short* text) { return text ? text : kEmpty; }

// Binary values travel in the CDATA form of encoding 0; anything else has no
// encoding (-1). A type index that names no source type row gives -1.
int32_t encodingFor(const StdDictionaryInfo& source, int32_t typeIndex)
{
    // The index comes from dictionary data, so both ends are tested before the row is read. With
    // 10 type rows, -99 and 10 both give -1, while 9 gives 0 if that row is binary and -1 if it is
    // not.
    if (typeIndex < 0 || typeIndex >= source.iTypeTableDefs.getRowCount()) return -1;
    return source.iTypeTableDefs.getRow(typeIndex).logicalType == LT_BINARY ? 0 : -1;
}

// Raises the internal-error exception and does not return, so code after a failed check may rely
// on the condition it tested.
[[noreturn]] void refuse(const char* text)
{
    VORN_THROW(VornParserException, nullptr, "XMLDictionaryInfo::FromDictionary", CP_XML_INTERNAL_ERROR,
               "XML Worker Internal Error", text);
}

}  // namespace

// Fills this empty descriptor table by table from the source and returns 0; a refusal leaves as an
// exception. Source rows keep their positions in the new tables, so indexes stored in them can be
// copied without translation. The elements must be converted before the members, which take their
// XML names from the new element table. iPostProcessed is only tested here, never set, so building
// the records from the rows is left to a later step. The source is read and not changed.
int32_t XMLDictionaryInfo::FromDictionary(const DictionaryInfo* sourceInfo)
{
    static const char* const function = "XMLDictionaryInfo::FromDictionary";
    VornLog::FastDebugEntryItem(function, true) << static_cast<const void*>(sourceInfo) << end;
    // The cast yields null both for a null argument and for a dictionary of another class, so one
    // test covers both. A descriptor cannot be its own source, since it would have to be loaded
    // and empty at once.
    const StdDictionaryInfo* from = dynamic_cast<const StdDictionaryInfo*>(sourceInfo);
    if (!from || from == this) refuse("FromDictionary needs another loaded standard dictionary");
    // Columns created twice would stand beside the first ones; records built
    // twice would no longer match the rows.
    bool empty = !iPostProcessed;
    // A table counts as used if it has rows or if property tables already hang on it, even with no
    // rows. The loop ends at the first such table.
    for (int t = 0; empty && t < getTableCount(); ++t)
        empty = getTable(t)->count() == 0 && getTable(t)->group().tables().empty();
    if (!empty) refuse("FromDictionary needs an empty descriptor");
    const StdDictionaryInfo& source = *from;

    // The XML binders keep only columns of the descriptor's wire format.
    setWireFormatIdentifier(XML_FORMAT_NAME);
    // This pointer borrows the text of a constant that lives until the library is unloaded, so it
    // stays valid for every property call below.
    const unsigned short* const xml = XML_FORMAT_NAME.c_str();

    // Identification.
    createEmptyRows(iIdentificationDefs, 1);
    {
        const unsigned short* name = source.iIdentificationDefs.getText(0);
        const DICTIONARY_IDENTIFICATION& in = source.iIdentificationDefs.getRow(0);
        DICTIONARY_IDENTIFICATION& out = iIdentificationDefs.getRow(0);
        iIdentificationDefs.table()->SetProperty(0, RUR_VLS_TABMBR, RUR_StringMember, orEmpty(name));
        const IdentificationFields inFields = load<IdentificationFields>(in.reserved4);
        // Starts from the empty row's values and replaces them field by field, then stores the
        // whole struct back.
        IdentificationFields outFields = load<IdentificationFields>(out.reserved4);
        copyText(outFields.description, inFields.description);
        outFields.word516 = inFields.word516;
        outFields.word520 = inFields.word520;
        outFields.word524 = inFields.word524;
        copyText(outFields.text528, inFields.text528);
        // The one field not taken from the source: the new row gets 2 whatever the source holds,
        // in place of the 1 set by setEmpty.
        outFields.word1040 = 2;
        store(out.reserved4, outFields);
        out.version = in.version;
        out.level = in.level;
    }
    // Read back from the new table, so it must follow the SetProperty call above. It supplies the
    // public identifier and the end of the system identifier below.
    const VornWstring dictionaryName(orEmpty(iIdentificationDefs.getText(0)));

    // Message set, with the default XML properties.
    createEmptyRows(iMsgSetDefs, 1);
    {
        const unsigned short* name = source.iMsgSetDefs.getText(0);
        const MSGSET_DEFINITION& in = source.iMsgSetDefs.getRow(0);
        MSGSET_DEFINITION& out = iMsgSetDefs.getRow(0);
        // Only this text and the row's name come from the source. The namespace flag stays 0 as in
        // the empty row, even if the source message set has it on.
        RowText text = load<RowText>(out.reserved0);
        copyText(text.units, load<RowText>(in.reserved0).units);
        store(out.reserved0, text);
        iMsgSetDefs.table()->SetProperty(0, RUR_VLS_TABMBR, RUR_StringMember, orEmpty(name));
    }
    // The prefix already ends in a slash, so the name is appended directly: a dictionary named
    // ORDERS gives the prefix followed by ORDERS.
    VornWstring systemId(ZDL_NAMESPACEATTR_PREFIX);
    systemId.append(dictionaryName);
    const VornWstring zdl = convertString(L"ZDL");
    const VornWstring one = convertString(L"1");
    const VornWstring zero = convertString(L"0");
    {
        typedef XMLMsgSetDefs M;
        DictTable* table = iMsgSetDefs.table();
        // Creates the column and then sets its value in row 0, the table's only row. Each column
        // must be named just once in the list below, since a second call would create it again
        // beside the first.
        const auto number = [&](M::Column c, int64_t value) {
            const unsigned short* name = M::propertyName(c).c_str();
            table->CreateProperty(xml, name, LT_INTEGER, 0);
            table->SetIntProperty(0, xml, name, value);
        };
        const auto text = [&](M::Column c, const VornWstring& value) {
            const unsigned short* name = M::propertyName(c).c_str();
            table->CreateProperty(xml, name, LT_STRING, 0);
            table->SetProperty(0, xml, name, value.c_str());
        };
        const VornWstring none;
        number(M::SUPPRESS_XML_DECLARATION, 0);
        text(M::XML_VERSION_KEY, XML_VERSION_1_0);
        number(M::SUPPRESS_XML_ENCODING, 1);
        number(M::SUPPRESS_TIMESTAMP_COMMENT, 0);
        text(M::STANDALONE_DOCUMENT, none);
        number(M::SUPPRESS_DOCTYPE, 0);
        text(M::DOCTYPE_SYSTEM_ID, systemId);
        text(M::DOCTYPE_PUBLIC_ID, dictionaryName);
        text(M::DOCTYPE_TEXT, none);
        text(M::ROOT_TAG_NAME, zdl);
        number(M::ENABLE_VERSIONING_SUPPORT, 1);
        // The boolean texts default to 1 and 0 here, not to the words true and false that the
        // constants also offer.
        text(M::BOOLEAN_TRUE_VALUE, one);
        text(M::BOOLEAN_FALSE_VALUE, zero);
        number(M::ENCODING_NULL_NUM, 1);
        text(M::ENCODING_NULL_NUM_VAL, none);
        number(M::ENCODING_NULL_NON_NUM, 1);
        text(M::ENCODING_NULL_NON_NUM_VAL, none);
        text(M::DEFAULT_TIME_ZONE_ID, none);
        number(M::PRESERVE_UTC_FORMAT, 0);
        text(M::DEFAULT_DATETIME_FORMAT, none);
        number(M::CENTURY_WINDOW, 1);
        text(M::FIRST_DAY_OF_WEEK, none);
        number(M::FIRST_WEEK_OF_YEAR, 1);
        number(M::ALLOW_LENIENT_DATETIMES, 1);
    }

    // String table (project dependencies).
    const int32_t strings = source.iStringTableDefs.getRowCount();
    createEmptyRows(iStringTableDefs, strings);
    for (int32_t i = 0; i < strings; ++i)
        iStringTableDefs.table()->SetProperty(i, RUR_VLS_TABMBR, RUR_StringMember,
                                              orEmpty(source.iStringTableDefs.getText(i)));

    // Wire format.
    createEmptyRows(iWireFormatDefs, 1);
    {
        // The zero fill supplies the terminator: XML takes units 0 to 2 and units 3 to 255 stay 0.
        // A format name must stay under 256 units to fit with its terminator.
        RowText text{};
        for (unsigned int i = 0; i < XML_FORMAT_NAME.length(); ++i) text.units[i] = xml[i];
        store(iWireFormatDefs.getRow(0).reserved0, text);
        iWireFormatDefs.table()->SetProperty(0, RUR_VLS_TABMBR, RUR_StringMember, xml);
    }

    // Elements. The new rows get no names: the XML records carry them.
    const int32_t tags = source.iTagTableDefs.getRowCount();
    // Element row i of the source becomes row i here. The members' elementIndex values are copied
    // unchanged and rely on this order.
    createEmptyRows(iTagTableDefs, tags);
    {
        typedef XMLTagDefs T;
        DictTable* table = iTagTableDefs.table();
        // The columns are created once for the whole table, before the loop sets their values row
        // by row.
        for (T::Column c : {T::DOCTYPE_SYSTEM_ID, T::DOCTYPE_PUBLIC_ID, T::DOCTYPE_TEXT, T::ROOT_TAG_NAME, T::XML_NAME})
            table->CreateProperty(xml, T::propertyName(c).c_str(), LT_STRING, 0);
        table->CreateProperty(xml, T::propertyName(T::RENDER).c_str(), LT_INTEGER, 0);
        for (T::Column c : {T::ID_ATTRIBUTE_NAME, T::ID_ATTRIBUTE_VALUE, T::FORMAT})
            table->CreateProperty(xml, T::propertyName(c).c_str(), LT_STRING, 0);
        table->CreateProperty(xml, T::propertyName(T::ENCODING).c_str(), LT_INTEGER, 0);

        const VornWstring id = convertString(L"id");
        for (int32_t i = 0; i < tags; ++i) {
            const SMD_TAG_DEFINITION& in = source.iTagTableDefs.getRow(i);
            SMD_TAG_DEFINITION& out = iTagTableDefs.getRow(i);
            out.id = in.id;
            out.tagClass = in.tagClass;
            out.typeId = in.typeId;
            out.nillable = in.nillable;
            out.typePropertiesIndex = in.typePropertiesIndex;
            out.attribute = in.attribute;
            out.reserved56 = in.reserved56;

            const unsigned short* name = orEmpty(source.iTagTableDefs.getText(i));
            // Only messages get the DOCTYPE identifiers, root tag and ID attribute. A message row
            // named ORDER gets root tag ZDL, ID attribute id with value ORDER, and render 0; an
            // element of another class gets empty texts there and render -1. Both get their source
            // name as XML name.
            const bool message = in.tagClass == 'M';
            const auto put = [&](T::Column c, const unsigned short* value) {
                table->SetProperty(i, xml, T::propertyName(c).c_str(), value);
            };
            put(T::DOCTYPE_SYSTEM_ID, message ? systemId.c_str() : kEmpty);
            put(T::DOCTYPE_PUBLIC_ID, message ? dictionaryName.c_str() : kEmpty);
            put(T::DOCTYPE_TEXT, kEmpty);
            put(T::ROOT_TAG_NAME, message ? zdl.c_str() : kEmpty);
            put(T::ID_ATTRIBUTE_NAME, message ? id.c_str() : kEmpty);
            put(T::ID_ATTRIBUTE_VALUE, message ? name : kEmpty);
            table->SetIntProperty(i, xml, T::propertyName(T::RENDER).c_str(), message ? 0 : -1);
            put(T::XML_NAME, name);
            // The encoding is worked out from the source's types, because this descriptor's own
            // type table is not created until after the members.
            table->SetIntProperty(i, xml, T::propertyName(T::ENCODING).c_str(),
                                  encodingFor(source, in.typePropertiesIndex));
            put(T::FORMAT, kEmpty);
        }
    }

    // Members.
    const int32_t members = source.iStructTableDefs.getRowCount();
    createEmptyRows(iStructTableDefs, members);
    {
        typedef XMLStructDefs S;
        DictTable* table = iStructTableDefs.table();
        table->CreateProperty(xml, S::propertyName(S::XML_NAME).c_str(), LT_STRING, 0);
        table->CreateProperty(xml, S::propertyName(S::RENDER).c_str(), LT_INTEGER, 0);
        for (S::Column c : {S::ID_ATTRIBUTE_NAME, S::ID_ATTRIBUTE_VALUE, S::VALUE_ATTRIBUTE_NAME, S::FORMAT})
            table->CreateProperty(xml, S::propertyName(c).c_str(), LT_STRING, 0);
        table->CreateProperty(xml, S::propertyName(S::ENCODING).c_str(), LT_INTEGER, 0);

        const VornWstring id = convertString(L"id");
        const VornWstring val = convertString(L"val");
        // Refers to the XML name column written by the element step, so members can be filled only
        // after the elements. A member thus takes the same XML name as its element.
        const StringTableRef& tagNames = iXMLTagDefs.column(XMLTagDefs::XML_NAME);
        for (int32_t j = 0; j < members; ++j) {
            const SMD_STRUCTURE_ELEMENT_DEFINITION& in = source.iStructTableDefs.getRow(j);
            SMD_STRUCTURE_ELEMENT_DEFINITION& out = iStructTableDefs.getRow(j);
            out.memberId = in.memberId;
            out.parentTypeId = in.parentTypeId;
            out.elementId = in.elementId;
            out.memberTypeId = in.memberTypeId;
            out.kind = in.kind;
            out.reserved24 = in.reserved24;
            out.elementIndex = in.elementIndex;
            out.typePropertiesIndex = in.typePropertiesIndex;

            // A negative index marks a member without an element row. For t = 5 the member takes
            // the XML name of element row 5, uses that element's source name as its ID attribute
            // value and gets render 0, so it is looked up by name alone. For t = -1 the texts are
            // empty and render is -1, which no element or attribute lookup accepts.
            const int32_t t = in.elementIndex;
            const auto put = [&](S::Column c, const unsigned short* value) {
                table->SetProperty(j, xml, S::propertyName(c).c_str(), value);
            };
            // Both reads check t against their column's rows.
            put(S::XML_NAME, t >= 0 ? orEmpty(tagNames[t]) : kEmpty);
            table->SetIntProperty(j, xml, S::propertyName(S::RENDER).c_str(), t >= 0 ? 0 : -1);
            put(S::ID_ATTRIBUTE_NAME, t >= 0 ? id.c_str() : kEmpty);
            put(S::ID_ATTRIBUTE_VALUE, t >= 0 ? orEmpty(source.iTagTableDefs.getText(t)) : kEmpty);
            put(S::VALUE_ATTRIBUTE_NAME, t >= 0 ? val.c_str() : kEmpty);
            put(S::FORMAT, kEmpty);
            table->SetIntProperty(j, xml, S::propertyName(S::ENCODING).c_str(),
                                  encodingFor(source, in.typePropertiesIndex));
        }
    }

    // Types.
    const int32_t types = source.iTypeTableDefs.getRowCount();
    // Types get no XML columns; only their logical fields are copied.
    createEmptyRows(iTypeTableDefs, types);
    for (int32_t i = 0; i < types; ++i) {
        const SMD_TYPE_DEFINITION& in = source.iTypeTableDefs.getRow(i);
        SMD_TYPE_DEFINITION& out = iTypeTableDefs.getRow(i);
        out.typeId = in.typeId;
        out.content = in.content;
        out.composition = in.composition;
        out.baseTypeId = in.baseTypeId;
        out.logicalType = in.logicalType;
        // Stays valid unchanged because the member rows kept their order; the same holds for
        // itemTypeIndex and the type rows.
        out.firstMemberIndex = in.firstMemberIndex;
        out.variety = in.variety;
        out.itemTypeIndex = in.itemTypeIndex;
        out.reserved56 = in.reserved56;
    }

    // Member id to structure: a plain table of two words a row.
    {
        const DictTable* in = source.iMbrIdToStructDefs.table();
        const int32_t rows = source.iMbrIdToStructDefs.getRowCount();
        // Each load below reads a full two-word struct from a source row, so shorter rows are
        // refused first. An empty table passes whatever its entry size, since none of its rows is
        // read.
        if (rows > 0 && in->entrySize() < sizeof(SMD_MBRID_TO_STRUCT_DEF))
            refuse("Member-id table rows too short");
        DictTable* out = iMbrIdToStructDefs.table();
        // The new rows have exactly the struct's size. If the source rows are wider, only their
        // first two words are carried over.
        out->Create(sizeof(SMD_MBRID_TO_STRUCT_DEF), rows);
        for (int32_t i = 0; i < rows; ++i) store(out->row(i), load<SMD_MBRID_TO_STRUCT_DEF>(in->row(i)));
    }

    VornLog::FastDebugExitItem(function, true) << end;
    return 0;
}
