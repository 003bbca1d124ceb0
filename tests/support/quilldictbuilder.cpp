/*
 * Turns records described row by row into a logical dictionary and into the event stream that
 * fills a Quill descriptor. Messages and rows are collected first; the first need for an id, the
 * logical dictionary or the events builds the logical dictionary, and from then on adding messages
 * or rows throws. That build writes the element, type, member and default-value numbers back into
 * the rows, and the event code reads them from there. The stream sends the settings, then each
 * message's rows turned into columns, then the default values. Serialising runs the same stream
 * into a temporary descriptor, and loading starts from those bytes.
 */
#include "quilldictbuilder.h"

#include "workerinfo.h"

#include <map>
#include <stdexcept>

namespace {

// A null pointer becomes an empty string, so optional texts such as the null value of nullable()
// can be left out.
VornWstring wide(const wchar_t* text) { return text ? convertString(text) : VornWstring(); }

PWFData textValue(const VornWstring& text) { return PWFData(text, LT_STRING); }
PWFData letterValue(wchar_t letter)
{
    // The second element is the terminator that convertString needs to find the end of the
    // one-letter text.
    const wchar_t text[2] = {letter, 0};
    return PWFData(convertString(text), LT_STRING);
}
PWFData bytesValue(const std::vector<unsigned char>& bytes)
{
    return PWFData(bytes.data(), static_cast<int32_t>(bytes.size()), LT_BINARY, OWN_COPY);
}

const WorkerInfoPtr& noInfo()
{
    // One shared empty pointer, created on the first call, so that a reference to it stays valid
    // for every event sent.
    static const WorkerInfoPtr empty;
    return empty;
}

}  // namespace

// --- QuillLogicalDictionary ------------------------------------------------

void QuillLogicalDictionary::postProcessDictionary()
{
    // Copies each raw row to the record list in table order, so that a record's position matches
    // its raw row number. References to types by id are resolved to row numbers on the way, while
    // fields that already hold an index, such as itemTypeIndex, are copied as they are.
    for (int32_t i = 0; i < iTypeTableDefs.getRowCount(); ++i) {
        const SMD_TYPE_DEFINITION& raw = iTypeTableDefs.getRow(i);
        prf_SMD_TYPE_DEFINITION t;
        t.typeId = raw.typeId;
        t.typeIndex = i;
        // A raw name may be null; the test keeps a null pointer away from the string constructor
        // and gives an empty name instead.
        t.name = raw.name ? VornWstring(raw.name) : VornWstring();
        t.content = raw.content;
        t.composition = raw.composition;
        t.baseTypeId = raw.baseTypeId;
        t.baseTypeIndex = prf_getTypeDefIndex(raw.baseTypeId);
        t.logicalType = raw.logicalType;
        t.firstMemberIndex = raw.firstMemberIndex;
        t.variety = raw.variety;
        t.itemTypeIndex = raw.itemTypeIndex;
        iTypeDefs.push_back(t);
    }
    for (int32_t i = 0; i < iTagTableDefs.getRowCount(); ++i) {
        const SMD_TAG_DEFINITION& raw = iTagTableDefs.getRow(i);
        VornWstring name = raw.name ? VornWstring(raw.name) : VornWstring();
        // The constructor takes two strings, and both get the same name here.
        prf_SMD_TAG_DEFINITION t(name, name);
        t.id = raw.id;
        t.tagClass = raw.tagClass;
        t.typeId = raw.typeId;
        t.typeIndex = prf_getTypeDefIndex(raw.typeId);
        t.nillable = raw.nillable;
        t.defaultValueIndex = raw.defaultValueIndex;
        t.typePropertiesIndex = raw.typePropertiesIndex;
        iTagDefs.push_back(t);
    }
    for (int32_t i = 0; i < iStructTableDefs.getRowCount(); ++i) {
        const SMD_STRUCTURE_ELEMENT_DEFINITION& raw = iStructTableDefs.getRow(i);
        prf_SMD_TYPEMEMBER_DEFINITION m;
        m.memberId = raw.memberId;
        m.parentTypeId = raw.parentTypeId;
        m.parentTypeIndex = prf_getTypeDefIndex(raw.parentTypeId);
        m.elementId = raw.elementId;
        m.memberTypeId = raw.memberTypeId;
        m.memberTypeIndex = prf_getTypeDefIndex(raw.memberTypeId);
        m.kind = raw.kind;
        m.name = raw.name ? VornWstring(raw.name) : VornWstring();
        m.minOccurs = raw.minOccurs;
        m.maxOccurs = raw.maxOccurs;
        m.elementIndex = raw.elementIndex;
        m.typePropertiesIndex = raw.typePropertiesIndex;
        iTypeMemberDefs.push_back(m);
    }
    // Comes last, when the type, tag and member lists are all filled.
    populateMaps();
}

// --- QuillField ------------------------------------------------------------

QuillField::QuillField(const wchar_t* name, int32_t physicalType, int32_t composition, ELogicalType logicalType,
                       int32_t length)
    : iName(wide(name)), iPhysicalType(physicalType), iComposition(composition), iLogicalType(logicalType),
      iLength(length)
{
}

// The arguments after the name are physical type, composition, logical type and length. What a
// factory does not pass keeps the member defaults of the class: one occurrence, alignment 1,
// justification 'N', no padding, no default value.
QuillField QuillField::binary(const wchar_t* n, int32_t b) { return QuillField(n, QUILL_PT_BINARY_INTEGER, 0, LT_INTEGER, b); }
QuillField QuillField::zoned(const wchar_t* n, int32_t b) { return QuillField(n, QUILL_PT_EXTERNAL_DECIMAL, 0, LT_DECIMAL, b); }
QuillField QuillField::floating(const wchar_t* n, int32_t b) { return QuillField(n, QUILL_PT_FLOAT, 0, LT_FLOAT, b); }
QuillField QuillField::packed(const wchar_t* n, int32_t b) { return QuillField(n, QUILL_PT_PACKED_DECIMAL, 0, LT_DECIMAL, b); }
// Length 0 here, and for the next two strings, because the factory takes no byte count; length()
// or lengthFrom() can still set one.
QuillField QuillField::prefixed1(const wchar_t* n) { return QuillField(n, QUILL_PT_LENGTH_PREFIXED_1, 0, LT_STRING, 0); }
QuillField QuillField::prefixed2(const wchar_t* n) { return QuillField(n, QUILL_PT_LENGTH_PREFIXED_2, 0, LT_STRING, 0); }
QuillField QuillField::nullTerminated(const wchar_t* n) { return QuillField(n, QUILL_PT_NULL_TERMINATED, 0, LT_STRING, 0); }
QuillField QuillField::fixedString(const wchar_t* n, int32_t length)
{
    // Unlike the other factories this one changes justification and padding. A later justify() or
    // pad() in the same chain replaces them, as in fixedString(L"Note").justify('R').pad(L"*").
    QuillField f(n, QUILL_PT_FIXED_LENGTH, 0, LT_STRING, length);
    f.iJustify = L'L';
    f.iPad = wide(L" ");
    return f;
}
QuillField QuillField::boolean(const wchar_t* n, int32_t b) { return QuillField(n, QUILL_PT_BOOLEAN, 0, LT_BOOLEAN, b); }
QuillField QuillField::bytes(const wchar_t* n, int32_t length) { return QuillField(n, QUILL_PT_BINARY, 0, LT_BINARY, length); }
QuillField QuillField::seconds(const wchar_t* n) { return QuillField(n, QUILL_PT_SECONDS, 0, LT_DATETIME, 4); }
QuillField QuillField::milliseconds(const wchar_t* n) { return QuillField(n, QUILL_PT_MILLISECONDS, 0, LT_DATETIME, 8); }
// Complex rows have no physical type, no logical type and no length of their own; the composition
// code alone marks them, and buildLogical() gives them a complex type because of it.
QuillField QuillField::structure(const wchar_t* n) { return QuillField(n, 0, QUILL_TC_STRUCTURE, LT_NONE, 0); }
QuillField QuillField::unordered(const wchar_t* n) { return QuillField(n, 0, QUILL_TC_UNORDERED, LT_NONE, 0); }
QuillField QuillField::choice(const wchar_t* n) { return QuillField(n, 0, QUILL_TC_CHOICE, LT_NONE, 0); }
QuillField QuillField::embedded(const wchar_t* n) { return QuillField(n, 0, QUILL_TC_EMBEDDED_MESSAGE, LT_NONE, 0); }

// The setters return a reference to the object they were called on. For a chain that starts at a
// factory this is a temporary, which lives to the end of the full expression: passing the chain
// straight to add() is fine, but to keep the field it must be stored by value.
QuillField& QuillField::logical(ELogicalType type) { iLogicalType = type; return *this; }
QuillField& QuillField::physical(int32_t type) { iPhysicalType = type; return *this; }
QuillField& QuillField::composition(int32_t code) { iComposition = code; return *this; }
QuillField& QuillField::length(int32_t n) { iLength = n; return *this; }
// Shares iLength with length(), so the later call wins. The sign tells the two apart:
// lengthFrom(5) stores -5, a reference to row 5, while length(5) stores a length of 5.
QuillField& QuillField::lengthFrom(int32_t rowNumber) { iLength = -rowNumber; return *this; }
QuillField& QuillField::units(int32_t lengthUnits) { iLengthUnits = lengthUnits; return *this; }
QuillField& QuillField::sign(int32_t esign) { iSign = esign; return *this; }
QuillField& QuillField::decimals(int32_t places) { iDecimals = places; return *this; }
QuillField& QuillField::zonedSignLetters(bool on) { iZonedSignLetters = on; return *this; }
QuillField& QuillField::justify(wchar_t letter) { iJustify = letter; return *this; }
QuillField& QuillField::pad(const wchar_t* text) { iPad = wide(text); return *this; }
QuillField& QuillField::align(int32_t bytes) { iAlign = bytes; return *this; }
QuillField& QuillField::format(const wchar_t* text) { iFormat = wide(text); return *this; }
QuillField& QuillField::skip(int32_t lead, int32_t trail)
{
    iLead = lead;
    iTrail = trail;
    return *this;
}
// Sets the logical maximum but not the minimum, so repeat(5) gives a member that occurs 1 to 5
// times. Call occurs() afterwards to choose other bounds.
QuillField& QuillField::repeat(int32_t count)
{
    iRepeatKind = COUNT;
    iRepeating = count;
    iMaxOccurs = count;
    return *this;
}
// The count is known only from the data, so the logical maximum becomes -1. repeatFrom(1) stores
// -1 in iRepeating, a reference to row 1.
QuillField& QuillField::repeatFrom(int32_t rowNumber)
{
    iRepeatKind = FROM_ROW;
    iRepeating = -rowNumber;
    iMaxOccurs = -1;
    return *this;
}
// The row's own number does not exist yet, so only the kind is noted here; add() fills in
// iRepeating when it numbers the row.
QuillField& QuillField::repeatToEnd()
{
    iRepeatKind = TO_END;
    iMaxOccurs = -1;
    return *this;
}
QuillField& QuillField::repeating(int32_t raw)
{
    // Setting the kind back to COUNT keeps add() from overwriting the raw value if repeatToEnd()
    // was called earlier in the chain.
    iRepeatKind = COUNT;
    iRepeating = raw;
    return *this;
}
// Changes only the logical member; the Repeating column still comes from the repeat calls. Since
// those also write iMaxOccurs, occurs() has to follow them to take effect.
QuillField& QuillField::occurs(int32_t minOccurs, int32_t maxOccurs)
{
    iMinOccurs = minOccurs;
    iMaxOccurs = maxOccurs;
    return *this;
}
QuillField& QuillField::nullable(int32_t nullMode, const wchar_t* nullValue)
{
    iNullPermitted = true;
    iNullMode = nullMode;
    iNullValue = wide(nullValue);
    return *this;
}
QuillField& QuillField::defaultValue(const PWFData& value)
{
    iHasDefault = true;
    iDefault = value;
    // Cleared so that the last of defaultValue() and defaultDateTime() decides how the value is
    // sent.
    iDefaultIsDateTime = false;
    return *this;
}
QuillField& QuillField::defaultDateTime(const wchar_t* isoText)
{
    iHasDefault = true;
    // The value is held as a string, so its own type cannot show that it is a date-time; the flag
    // set below makes sendEvents() use tag 2506 instead of the string tag 2501.
    iDefault = PWFData(wide(isoText), LT_STRING);
    iDefaultIsDateTime = true;
    return *this;
}
QuillField& QuillField::untagged()
{
    // The row gets no element, so its element number stays -1 and its TagId is sent as 0. It still
    // gets a member, and so a member id.
    iUntagged = true;
    return *this;
}

// --- QuillDictBuilder::Message ---------------------------------------------

int32_t QuillDictBuilder::Message::add(const QuillField& row) { return add(0, row); }

// iPath holds the chain of open rows, outermost first. With Count as row 1, Item as row 2 and Qty
// as row 3 under Item, the path is [2, 3]; adding Price under row 2 drops 3 and leaves [2, 4]. A
// row added with parent 0 empties the path first, since no row has number 0.
int32_t QuillDictBuilder::Message::add(int32_t parent, const QuillField& row)
{
    if (iOwner->iLogical) throw std::logic_error("QuillDictBuilder: rows added after the dictionary was built");
    // Record order: the parent is the message or an open row; rows after it
    // in the path are closed by this one.
    while (!iPath.empty() && iPath.back() != parent) iPath.pop_back();
    if (parent != 0 && iPath.empty()) throw std::logic_error("QuillDictBuilder: parent is not an open row");
    // The field is copied, so changing the caller's object afterwards does not alter the row.
    Row r{row, parent};
    iRows.push_back(r);
    // Taken after the push, so numbers start at 1 and row n sits at index n - 1. Number 0 stays
    // free to mean the message itself.
    const int32_t number = static_cast<int32_t>(iRows.size());
    // Completes repeatToEnd(): a row that becomes number 4 gets Repeating -4.
    if (row.iRepeatKind == QuillField::TO_END) iRows.back().field.iRepeating = -number;
    iPath.push_back(number);
    return number;
}

QuillDictBuilder::Message& QuillDictBuilder::Message::listsOwnRow(bool on)
{
    // Read only when the events are sent, so unlike the rows it can still be changed after the
    // logical dictionary has been built.
    iListsOwnRow = on;
    return *this;
}

// --- QuillDictBuilder ------------------------------------------------------

QuillDictBuilder::QuillDictBuilder() : iDict(L"QUILL")
{
    // These first calls also fix the order in which the settings are sent, because setting()
    // appends an unknown tag and later calls replace the value in its place.
    quillId(L"QUILL").projectId(L"PRJ").projectName(L"Project").projectLevel(1).dateTime(L"").timeZone(L"");
    firstDayOfWeek(L"").packedByteOrder(L'B').byteAlignPad(L' ').floatFormat(L'I').endian(L'B').codePage(1208);
    centuryWindow(53).firstWeekOfYear(0).dateTimeLeniency(1).booleanTrue({0x01}).booleanFalse({0x00});
    booleanNull({0xFF}).packedPositive(12).missingElementMode(0).useInputUTCFormat(0);
}

QuillDictBuilder::~QuillDictBuilder() = default;

// Finds the entry for a tag or appends an empty one, so a tag occurs once in the list. The
// reference points into a vector and is good only until the next tag is appended; the setters
// below assign through it at once.
QuillDictBuilder::Setting& QuillDictBuilder::setting(int32_t tag)
{
    for (Setting& s : iSettings)
        if (s.tag == tag) return s;
    iSettings.push_back(Setting{tag, PWFData()});
    return iSettings.back();
}

QuillDictBuilder& QuillDictBuilder::quillId(const wchar_t* t) { setting(100021).value = textValue(wide(t)); return *this; }
QuillDictBuilder& QuillDictBuilder::projectId(const wchar_t* t) { setting(100001).value = textValue(wide(t)); return *this; }
QuillDictBuilder& QuillDictBuilder::projectName(const wchar_t* t) { setting(100002).value = textValue(wide(t)); return *this; }
QuillDictBuilder& QuillDictBuilder::projectLevel(int32_t v) { setting(100003).value = PWFData(v); return *this; }
QuillDictBuilder& QuillDictBuilder::dateTime(const wchar_t* t) { setting(112).value = textValue(wide(t)); return *this; }
QuillDictBuilder& QuillDictBuilder::timeZone(const wchar_t* t) { setting(117).value = textValue(wide(t)); return *this; }
QuillDictBuilder& QuillDictBuilder::firstDayOfWeek(const wchar_t* t) { setting(120).value = textValue(wide(t)); return *this; }
// Letter settings travel as one-character strings, not as numbers.
QuillDictBuilder& QuillDictBuilder::packedByteOrder(wchar_t l) { setting(116).value = letterValue(l); return *this; }
QuillDictBuilder& QuillDictBuilder::byteAlignPad(wchar_t l) { setting(104).value = letterValue(l); return *this; }
QuillDictBuilder& QuillDictBuilder::floatFormat(wchar_t l) { setting(105).value = letterValue(l); return *this; }
QuillDictBuilder& QuillDictBuilder::endian(wchar_t l) { setting(107).value = letterValue(l); return *this; }
QuillDictBuilder& QuillDictBuilder::codePage(int32_t v) { setting(106).value = PWFData(v); return *this; }
QuillDictBuilder& QuillDictBuilder::centuryWindow(int32_t v) { setting(118).value = PWFData(v); return *this; }
QuillDictBuilder& QuillDictBuilder::firstWeekOfYear(int32_t v) { setting(119).value = PWFData(v); return *this; }
QuillDictBuilder& QuillDictBuilder::dateTimeLeniency(int32_t v) { setting(123).value = PWFData(v); return *this; }
QuillDictBuilder& QuillDictBuilder::booleanTrue(const std::vector<unsigned char>& b) { setting(108).value = bytesValue(b); return *this; }
QuillDictBuilder& QuillDictBuilder::booleanFalse(const std::vector<unsigned char>& b) { setting(109).value = bytesValue(b); return *this; }
QuillDictBuilder& QuillDictBuilder::booleanNull(const std::vector<unsigned char>& b) { setting(121).value = bytesValue(b); return *this; }
QuillDictBuilder& QuillDictBuilder::packedPositive(int32_t v) { setting(122).value = PWFData(v); return *this; }
QuillDictBuilder& QuillDictBuilder::missingElementMode(int32_t v) { setting(124).value = PWFData(v); return *this; }
QuillDictBuilder& QuillDictBuilder::useInputUTCFormat(int32_t v) { setting(125).value = PWFData(v); return *this; }

QuillDictBuilder::Message& QuillDictBuilder::message(const wchar_t* name)
{
    // Once built, the logical dictionary would lack the new message, so the call is refused.
    if (iLogical) throw std::logic_error("QuillDictBuilder: messages added after the dictionary was built");
    // Each message is allocated on its own, so the reference returned here stays valid while
    // iMessages grows. The constructor is private to Message and its friend, which is why
    // std::make_unique is not used.
    iMessages.emplace_back(new Message(this, name));
    return *iMessages.back();
}

// The logical dictionary beside the rows: per message a complex type and a
// message element; per row an element (none for an untagged group) and a
// member of its parent's type with the row's occurrences.
void QuillDictBuilder::buildLogical()
{
    // Simple fields share one type per logical type across all messages: two LT_STRING fields in
    // different messages refer to the same type row, named "T" and the number of the logical type.
    std::map<int32_t, int32_t> simpleTypes;  // logical type -> type row
    for (const std::unique_ptr<Message>& m : iMessages) {
        const std::wstring base(m->iName.c_str(), m->iName.c_str() + m->iName.length());
        const int32_t body = iDict.complexType((base + L"Type").c_str());
        m->iElement = iDict.message(base.c_str(), body);
        for (Message::Row& row : m->iRows) {
            const QuillField& f = row.field;
            const std::wstring name(f.iName.c_str(), f.iName.c_str() + f.iName.length());
            // The parent was already an open row when this one was added, so it comes earlier in
            // iRows and its typeIndex is set by now. For parent 2 the type is read from index 1.
            const int32_t parentType =
                row.parent == 0 ? body : m->iRows[static_cast<size_t>(row.parent - 1)].typeIndex;
            if (f.iComposition == QUILL_TC_SIMPLE) {
                auto found = simpleTypes.find(f.iLogicalType);
                if (found == simpleTypes.end())
                    found = simpleTypes
                                .emplace(f.iLogicalType,
                                         iDict.simpleType((L"T" + std::to_wstring(f.iLogicalType)).c_str(),
                                                          f.iLogicalType))
                                .first;
                row.typeIndex = found->second;
            } else {
                // A complex row gets a type of its own, to which its child rows then add their
                // members.
                row.typeIndex = iDict.complexType((name + L"Type").c_str());
            }
            if (f.iUntagged) {
                row.memberId = iDict.localMember(parentType, name.c_str(), row.typeIndex, 'S', f.iMinOccurs,
                                                 f.iMaxOccurs);
            } else {
                row.element = iDict.element(name.c_str(), row.typeIndex);
                row.memberId = iDict.member(parentType, row.element, f.iMinOccurs, f.iMaxOccurs);
            }
            if (f.iHasDefault) {
                // The index runs on across messages: if the first message has two defaults, the
                // first default of the next message gets 2. sendEvents() sends the values in this
                // same order.
                row.valueIndex = static_cast<int32_t>(iDefaults.size());
                // Points into iRows. This holds because add() throws once the dictionary is built,
                // so the vector no longer grows and moves its rows.
                iDefaults.push_back(&row.field);
            }
        }
    }
    std::vector<char> bytes = iDict.build();
    std::unique_ptr<QuillLogicalDictionary> logical(new QuillLogicalDictionary);
    logical->FromQLBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    // Assigned last, so a non-null iLogical means a dictionary that has been loaded. It is also
    // the flag that closes message() and add().
    iLogical = std::move(logical);
}

const QuillLogicalDictionary& QuillDictBuilder::logical()
{
    // Building happens once; later calls return the same object, so its address can be handed to
    // several descriptors.
    if (!iLogical) buildLogical();
    return *iLogical;
}

// Asking for an id builds the dictionary and so ends the adding of rows. Add all messages and rows
// before calling this, tagId() or memberId().
int32_t QuillDictBuilder::messageId(const Message& m)
{
    logical();
    return iDict.tagId(m.iElement);
}

int32_t QuillDictBuilder::tagId(const Message& m, int32_t rowNumber)
{
    logical();
    // Row numbers start at 1. For 0 the subtraction gives -1, which becomes a huge index, and at()
    // throws as it does for a number past the last row.
    const Message::Row& row = m.iRows.at(static_cast<size_t>(rowNumber - 1));
    return row.element < 0 ? 0 : iDict.tagId(row.element);
}

int32_t QuillDictBuilder::memberId(const Message& m, int32_t rowNumber)
{
    logical();
    return m.iRows.at(static_cast<size_t>(rowNumber - 1)).memberId;
}

// Sends only the start event; the caller has to send the matching endElement after the content.
void QuillDictBuilder::sendTag(DictionaryInfo& d, int32_t tag) { d.startElement(tag, 0, noInfo(), 0, 0, 0, 0, 0); }

void QuillDictBuilder::sendValue(DictionaryInfo& d, int32_t tag, const PWFData& value)
{
    sendTag(d, tag);
    d.data(value, noInfo(), 0, 0);
    d.endElement(tag, noInfo());
}

namespace {

// The column values of one row, by tag.
struct Columns {
    // Rows are gathered one at a time but sent column by column, so each value is stored under its
    // column tag until then.
    std::map<int32_t, PWFData> byTag;
    void set(int32_t tag, const PWFData& v) { byTag[tag] = v; }
};

}  // namespace

// Needs the element, member and value numbers that buildLogical() writes into the rows, so
// sendEvents() calls logical() before it.
void QuillDictBuilder::sendMessage(DictionaryInfo& d, const Message& m)
{
    const int32_t id = iDict.tagId(m.iElement);
    std::vector<Columns> rows;
    if (m.iListsOwnRow) {
        Columns own;
        // The message's own row has number 0 and parent -1 (tag 407). Rows directly under the
        // message carry parent 0, which is this row's number.
        own.set(401, PWFData(0));
        own.set(402, PWFData(id));
        own.set(403, PWFData(0));
        own.set(404, PWFData(0));
        own.set(405, PWFData(1));
        own.set(406, PWFData(0));
        own.set(407, PWFData(-1));
        own.set(408, PWFData(0));
        own.set(409, PWFData(0));
        own.set(410, letterValue(L'N'));
        own.set(411, textValue(VornWstring()));
        own.set(412, PWFData(1));
        own.set(413, textValue(VornWstring()));
        own.set(414, PWFData(0));
        own.set(415, PWFData(0));
        own.set(417, PWFData(0));
        own.set(418, PWFData(QUILL_TC_MESSAGE));
        own.set(419, PWFData(-1));
        own.set(420, PWFData(0));
        own.set(421, textValue(VornWstring()));
        own.set(422, PWFData(0));
        own.set(423, PWFData(0));
        own.set(424, PWFData(0));
        rows.push_back(own);
    }
    for (size_t i = 0; i < m.iRows.size(); ++i) {
        const Message::Row& row = m.iRows[i];
        const QuillField& f = row.field;
        Columns c;
        // Numbering starts at 1 whether or not the own row is listed, so it matches what add()
        // returned and what lengthFrom() and repeatFrom() refer to.
        c.set(401, PWFData(static_cast<int32_t>(i + 1)));
        c.set(402, PWFData(row.element < 0 ? 0 : iDict.tagId(row.element)));
        c.set(403, PWFData(f.iPhysicalType));
        c.set(404, PWFData(static_cast<int32_t>(f.iLogicalType)));
        // Repeating and FieldLength go out with their sign: a structure repeated from row 1 sends
        // -1 here, and a string with its length in row 5 sends -5 in the next column.
        c.set(405, PWFData(f.iRepeating));
        c.set(406, PWFData(f.iLength));
        c.set(407, PWFData(row.parent));
        c.set(408, PWFData(f.iSign));
        c.set(409, PWFData(f.iDecimals));
        c.set(410, letterValue(f.iJustify));
        c.set(411, textValue(f.iPad));
        c.set(412, PWFData(f.iAlign));
        c.set(413, textValue(f.iFormat));
        c.set(414, PWFData(f.iLead));
        c.set(415, PWFData(row.memberId));
        c.set(417, PWFData(f.iLengthUnits));
        c.set(418, PWFData(f.iComposition));
        // Position of the row's default value among those sent at the end of the stream, or -1 for
        // a row without one.
        c.set(419, PWFData(row.valueIndex));
        c.set(420, PWFData(f.iNullMode));
        c.set(421, textValue(f.iNullValue));
        c.set(422, PWFData(f.iNullPermitted ? 1 : 0));
        c.set(423, PWFData(f.iTrail));
        c.set(424, PWFData(f.iZonedSignLetters ? 1 : 0));
        rows.push_back(c);
    }

    // Element 2 encloses the message: its id in element 3, then the table in element 4 with one
    // element per column.
    sendTag(d, 2);
    sendValue(d, 3, PWFData(id));
    sendTag(d, 4);
    for (int32_t tag = 401; tag <= 424; ++tag) {
        // No row holds a value for 416, so at() below would throw for it.
        if (tag == 416) continue;
        sendTag(d, tag);
        // Every column sends its values in the same row order, so the nth value of each column
        // belongs to the nth row. A column added to the loop must be set for the own row as well
        // as for the others, or at() throws.
        for (const Columns& c : rows) d.data(c.byTag.at(tag), noInfo(), 0, 0);
        d.endElement(tag, noInfo());
    }
    d.endElement(4, noInfo());
    d.endElement(2, noInfo());
}

void QuillDictBuilder::sendEvents(DictionaryInfo& d)
{
    // Comes first because the build fills iDefaults and the numbers in the rows, which the rest of
    // the stream reads.
    const QuillLogicalDictionary& dictionary = logical();
    d.startMessage(noInfo());
    sendTag(d, 1);
    for (const Setting& s : iSettings) sendValue(d, s.tag, s.value);
    d.endElement(1, noInfo());

    int32_t contentRows = 0;
    // Counts only rows made with add(): messages of 3 and 2 rows give 5, even if one of them also
    // lists its own row.
    for (const std::unique_ptr<Message>& m : iMessages) contentRows += static_cast<int32_t>(m->iRows.size());
    sendValue(d, 5, PWFData(contentRows));
    sendValue(d, 6, PWFData(static_cast<int32_t>(iMessages.size())));
    for (const std::unique_ptr<Message>& m : iMessages) sendMessage(d, *m);

    sendValue(d, 2000, PWFData(static_cast<int32_t>(iDefaults.size())));
    sendValue(d, 25, PWFData(0));
    // The order must stay that of iDefaults, since column 419 refers to a value by its position.
    for (const QuillField* f : iDefaults) {
        const PWFData& v = f->iDefault;
        int32_t tag = 0;
        if (f->iDefaultIsDateTime) {
            tag = 2506;
        } else {
            // The tag follows the type of the value itself, not that of the field: a decimal field
            // given an LT_INTEGER value sends it under 2502. A value of a type not listed here
            // throws, with the earlier events already sent to d.
            switch (v.getDataLogicalType()) {
            case LT_STRING: tag = 2501; break;
            case LT_INTEGER: tag = 2502; break;
            case LT_FLOAT: tag = 2503; break;
            case LT_BOOLEAN: tag = 2505; break;
            case LT_DATETIME: tag = 2506; break;
            case LT_DECIMAL: tag = 2507; break;
            case LT_INTERVAL: tag = 2508; break;
            default: throw std::logic_error("QuillDictBuilder: a default value of a type without a value tag");
            }
        }
        sendValue(d, tag, v);
    }

    // Attached before endMessage, so d has its base dictionary when the stream ends. Only the
    // address is passed.
    d.setBaseDictionary(&dictionary);
    d.endMessage(noInfo());
}

std::vector<char> QuillDictBuilder::serialise()
{
    // A local descriptor takes the events and is dropped after writing its bytes. Sending changes
    // nothing in the builder beyond the first build, so this can be called repeatedly.
    QuillDictionaryInfo d;
    sendEvents(d);
    std::vector<char> out;
    d.ToQLBuffer(out);
    return out;
}

void QuillDictBuilder::loadInto(QuillDictionaryInfo& d)
{
    std::vector<char> bytes = serialise();
    d.FromQLBuffer(bytes.data(), static_cast<unsigned int>(bytes.size()), false);
    // serialise() attached the logical dictionary to its own temporary descriptor, so d needs it
    // attached here.
    d.setBaseDictionary(&logical());
}
