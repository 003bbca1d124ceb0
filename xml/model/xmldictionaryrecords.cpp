// The XML descriptor's records: the standard records built from the raw
// rows, the XML records and the message-set settings read from the property
// columns, each property a dictionary lacks taking its default.
#include "xmldictionaryinfo.h"

#include "xmlmessages.h"
#include "vornnamemanager.h"
#include "vornthrow.h"

#include <cstdlib>

namespace {

// Short name for the marker that closes both log statements in postProcessDictionary.
constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

// Readers of one row of a column. A column the dictionary lacks reads as the
// property's default; a present column without a value for the row reads as
// an empty text or 0.
VornWstring textAt(const StringTableRef& column, int32_t row)
{
    // The column has to be tested first, because column[row] reads through it. A null pointer from
    // a present column means the row has no value and gives the same empty text, so a caller
    // cannot tell the two cases apart.
    if (column.isNull()) return VornWstring();
    const unsigned short* text = column[row];
    return text ? VornWstring(text) : VornWstring();
}

// Going through uint32_t cuts the value to 32 bits without a signed overflow: 4294967295 comes out
// as -1 and 4294967296 as 0.
int32_t intAt(const StringTableRef& column, int32_t row, int32_t absent)
{
    // The absent value stands in for a missing column only. A row without a value in a present
    // column still goes to GetIntValue, even where the caller passes -1 or 53 as the default.
    if (column.isNull()) return absent;
    // The low 32 bits of the 64-bit value.
    return static_cast<int32_t>(static_cast<uint32_t>(column.get()->GetIntValue(row)));
}

bool boolAt(const StringTableRef& column, int32_t row, bool absent)
{
    // Tests the full 64-bit value, unlike intAt: 4294967296 is true here although its low 32 bits
    // are 0.
    return column.isNull() ? absent : column.get()->GetIntValue(row) != 0;
}

// A namespace index: a row without a value has no namespace (-1), as when the
// column is absent; reading it as 0 would name the first namespace.
int32_t namespaceAt(const StringTableRef& column, int32_t row)
{
    // HasValue is what tells a row without a value from a stored 0, which is a valid index;
    // GetIntValue alone gives 0 for both.
    if (column.isNull() || !column.get()->HasValue(row)) return -1;
    // The column is known to exist here, so the -1 passed on is never used and a stored index
    // comes back as it is.
    return intAt(column, row, -1);
}

}  // namespace

// --- records -------------------------------------------------------------------

const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Old_Darwin = convertString(L"PELD/Darwin");
// The PELD names and their replacements are compared and returned by remapTimeZone. They are
// objects with static lifetime, so remapTimeZone must not be called from another source file's
// static initializer, which may run before they are built.
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_New_Darwin = convertString(L"Australia/Darwin");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Old_StJohns = convertString(L"PELD/St_Johns");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_New_StJohns = convertString(L"America/St_Johns");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Old_Tehran = convertString(L"PELD/Tehran");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_New_Tehran = convertString(L"Asia/Tehran");
// From here on the constants come in pairs, the id looked for and then its substitute.
// remapTimeZone uses these five pairs only while KORV_USE_NEW_US_DST is unset.
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Los_Angeles = convertString(L"America/Los_Angeles");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Tijuana = convertString(L"America/Tijuana");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Denver = convertString(L"America/Denver");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Chihuahua = convertString(L"America/Chihuahua");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Chicago = convertString(L"America/Chicago");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Mexico_City = convertString(L"America/Mexico_City");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_New_York = convertString(L"America/New_York");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Nassau = convertString(L"America/Nassau");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Halifax = convertString(L"America/Halifax");
const VornWstring prf_XML_MSET_DEFINITION::XML_TZ_Bermuda = convertString(L"Atlantic/Bermuda");

// These defaults repeat the ones postProcessDictionary passes for absent columns, such as 53 for
// centuryWindow and true for suppressXMLEncoding. Change both places together, or a record built
// by hand and one read from a dictionary without the column will differ.
prf_XML_MSET_DEFINITION::prf_XML_MSET_DEFINITION()
    : suppressXMLDeclaration(false),
      suppressDocType(false),
      suppressXMLEncoding(true),
      suppressTimestampComment(false),
      enableVersioningSupport(false),
      encodingNullNum(0),
      encodingNullNonNum(0),
      centuryWindow(53),
      firstWeekOfYear(0),
      allowLenientDatetimes(true),
      outputXsiTypePolicy(0),
      preserveUTCFormat(false)
{
}

VornWstring prf_XML_MSET_DEFINITION::remapTimeZone(const VornWstring& id)
{
    // These three replacements do not depend on the environment. The comparison is exact, so an id
    // in another case or with extra blanks passes through unchanged.
    if (id == XML_TZ_Old_Darwin) return XML_TZ_New_Darwin;
    if (id == XML_TZ_Old_StJohns) return XML_TZ_New_StJohns;
    if (id == XML_TZ_Old_Tehran) return XML_TZ_New_Tehran;
    // Only the presence of the variable counts: set to an empty text or to 0 it still turns the
    // substitution off. With it unset, America/Denver becomes America/Chihuahua; with it set,
    // America/Denver is returned as it came.
    if (std::getenv("KORV_USE_NEW_US_DST") == nullptr) {
        if (id == XML_TZ_Los_Angeles) return XML_TZ_Tijuana;
        if (id == XML_TZ_Denver) return XML_TZ_Chihuahua;
        if (id == XML_TZ_Chicago) return XML_TZ_Mexico_City;
        if (id == XML_TZ_New_York) return XML_TZ_Nassau;
        if (id == XML_TZ_Halifax) return XML_TZ_Bermuda;
    }
    // An unlisted id, including the empty text of a dictionary without a default time zone, is
    // returned as it is.
    return id;
}

// The numbers equal the defaults postProcessDictionary uses for absent tag columns. Encoding
// starts at -1 here but at 0 in the type-member record, so the two constructors are not
// interchangeable.
prf_XML_TAG_DEFINITION::prf_XML_TAG_DEFINITION()
    : render(0), idAttrNamespace(-1), encoding(-1), outputNamespaceDeclPolicy(-1), outputXsiTypePolicy(0)
{
}

// Both namespace indexes start at -1, no namespace, because 0 would already name the first one.
prf_XML_TYPEMEMBER_DEFINITION::prf_XML_TYPEMEMBER_DEFINITION()
    : render(0), idAttrNamespace(-1), valueAttrNamespace(-1), encoding(0)
{
}

// --- post-processing -------------------------------------------------------------

void XMLDictionaryInfo::buildStandardRecords()
{
    // The counts are taken once and bound the loops below. Records are appended in row order, so
    // the record at position i describes raw row i, and indexes stored in the dictionary can be
    // used on the records directly.
    const int32_t tagRows = iTagTableDefs.getRowCount();
    const int32_t memberRows = iStructTableDefs.getRowCount();
    const int32_t typeRows = iTypeTableDefs.getRowCount();
    const int32_t namespaceRows = iNamespaceDefs.getRowCount();
    iTagDefs.reserve(static_cast<size_t>(tagRows));
    iTypeMemberDefs.reserve(static_cast<size_t>(memberRows));
    iTypeDefs.reserve(static_cast<size_t>(typeRows));
    // Room for one record is kept even without namespace rows, for the empty namespace added
    // further down.
    iNamespaceRecords.reserve(static_cast<size_t>(namespaceRows > 0 ? namespaceRows : 1));

    // The processed names stay empty: the XML plug-in reads names from the
    // XML records and the string columns.
    for (int32_t i = 0; i < tagRows; ++i) {
        const SMD_TAG_DEFINITION& raw = iTagTableDefs.getRow(i);
        prf_SMD_TAG_DEFINITION row{VornWstring(), VornWstring()};
        row.id = raw.id;
        row.tagClass = raw.tagClass;
        row.typeId = raw.typeId;
        // Resolves the type id to a row position now, so that later readers can go from an element
        // to its type without a search. The id is kept beside it.
        row.typeIndex = prf_getTypeDefIndex(raw.typeId);
        row.reserved1 = 0;
        row.reserved2 = 0;
        row.nillable = raw.nillable;
        row.reserved3 = 0;
        // Set to a constant 0 instead of being read from the raw row, so it must not be taken for
        // a real index. The same goes for the reserved fields, localNameStart and flags.
        row.defaultValueIndex = 0;
        row.reserved4 = 0;
        row.typePropertiesIndex = raw.typePropertiesIndex;
        row.namespaceIndex = raw.namespaceIndex;
        row.reserved5 = 0;
        row.attribute = raw.attribute;
        row.reserved6 = 0;
        row.localNameStart = 0;
        row.flags = 0;
        iTagDefs.push_back(row);
    }

    for (int32_t i = 0; i < memberRows; ++i) {
        const SMD_STRUCTURE_ELEMENT_DEFINITION& raw = iStructTableDefs.getRow(i);
        prf_SMD_TYPEMEMBER_DEFINITION row;
        row.memberId = raw.memberId;
        row.parentTypeId = raw.parentTypeId;
        // Both type ids of a member, its parent's and its own, are resolved separately, since they
        // normally name different type rows.
        row.parentTypeIndex = prf_getTypeDefIndex(raw.parentTypeId);
        row.elementId = raw.elementId;
        row.memberTypeId = raw.memberTypeId;
        row.memberTypeIndex = prf_getTypeDefIndex(raw.memberTypeId);
        row.kind = raw.kind;
        row.word24 = raw.reserved24;
        // The occurrence bounds are constants here, so these records carry no limits that a reader
        // could enforce.
        row.minOccurs = 0;
        row.maxOccurs = 0;
        row.word36 = 0;
        row.elementIndex = raw.elementIndex;
        row.typePropertiesIndex = raw.typePropertiesIndex;
        row.flags = 0;
        iTypeMemberDefs.push_back(row);
    }

    // At dictionary level 1 a composition of 1 is an ordered set.
    const int32_t level = getDictionaryLevel();
    for (int32_t i = 0; i < typeRows; ++i) {
        const SMD_TYPE_DEFINITION& raw = iTypeTableDefs.getRow(i);
        prf_SMD_TYPE_DEFINITION row;
        row.typeId = raw.typeId;
        row.typeIndex = prf_getTypeDefIndex(raw.typeId);
        row.content = raw.content;
        // For example, composition 1 is stored as 6 at level 1 but stays 1 at level 2; other
        // compositions are copied at any level.
        row.composition = level == 1 && raw.composition == 1 ? 6 : raw.composition;
        row.baseTypeId = raw.baseTypeId;
        row.baseTypeIndex = prf_getTypeDefIndex(raw.baseTypeId);
        row.logicalType = raw.logicalType;
        row.firstMemberIndex = raw.firstMemberIndex;
        row.reserved1 = 0;
        row.reserved2 = 0;
        row.reserved3 = 0;
        row.reserved4 = 0;
        row.variety = raw.variety;
        row.reserved5 = 0;
        row.itemTypeIndex = raw.itemTypeIndex;
        row.word56 = raw.reserved56;
        // A base type id that names no type row sets neither flag.
        const int32_t baseIndex = raw.baseTypeId > 0 ? prf_getTypeDefIndex(raw.baseTypeId) : -1;
        bool baseIsUnion = false, baseIsList = false;
        if (baseIndex >= 0) {
            // Looks at the base's raw row, not its finished record, so a base that comes later in
            // the table works too. Only the direct base is examined: a union or list further up
            // the chain sets no flag here.
            const SMD_TYPE_DEFINITION& base = iTypeTableDefs.getRow(baseIndex);
            baseIsUnion = base.variety == 6;
            baseIsList = base.itemTypeIndex >= 0;
        }
        // The flags are separate bits: 1 for no valid first member, 2 for a union by variety 6, 4
        // for a list. With 10 member rows, a type with firstMemberIndex 10, variety 6 and no list
        // gets 1 + 2 = 3.
        row.flags = 0;
        // Member positions run from 0 to memberRows - 1, so an index equal to the count is already
        // outside.
        if (row.firstMemberIndex < 0 || row.firstMemberIndex >= memberRows) row.flags |= 1;
        if (row.variety == 6 || baseIsUnion) row.flags |= 2;
        if (row.itemTypeIndex >= 0 || baseIsList) row.flags |= 4;
        iTypeDefs.push_back(row);
    }

    // Namespace index 0 always exists, if only as the empty namespace.
    if (namespaceRows == 0) {
        // Without this record a namespace index of 0 would point past the end of the vector.
        iNamespaceRecords.emplace_back(VornWstring());
    } else {
        for (int32_t i = 0; i < namespaceRows; ++i) {
            const SMD_NAMESPACE_DEFINITION& raw = iNamespaceDefs.getRow(i);
            // A row with a null text still gets a record, an empty one, so that later namespaces
            // keep their positions.
            iNamespaceRecords.emplace_back(raw.text ? VornWstring(raw.text) : VornWstring());
        }
    }

    DictTable* idTable = iMbrIdToStructDefs.table();
    const int32_t idRows = iMbrIdToStructDefs.getRowCount();
    iMbrIdToStructRecords.reserve(static_cast<size_t>(idRows));
    for (int32_t i = 0; i < idRows; ++i) {
        SMD_MBRID_TO_STRUCT_DEF raw;
        // Copying the bytes into a local struct needs no particular alignment of the table row,
        // which reading through a cast pointer would.
        std::memcpy(&raw, idTable->row(i), sizeof raw);
        prf_SMD_MBRID_TO_STRUCT_DEF row;
        row.memberId = raw.memberId;
        row.structIndex = raw.structIndex;
        iMbrIdToStructRecords.push_back(row);
    }
}

void XMLDictionaryInfo::postProcessDictionary()
{
    static const char* const function = "XMLDictionaryInfo::postProcessDictionary";
    // FromQLBuffer runs it once it knows the tables are an XML dictionary's.
    if (iLoading) return;
    VornLog::FastEntryItem(function, true) << "" << end;
    // The records are appended to, and read without locks once built: a
    // second build would leave records that no longer match the rows.
    if (iPostProcessed)
        VORN_THROW(VornParserException, nullptr, function, CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                   "XML dictionary records are already built");
    // Set before the build starts, so a build that fails halfway cannot be run again on top of the
    // records it has already appended.
    iPostProcessed = true;

    // The XML records below are separate vectors that run parallel to the standard ones: position
    // i in both stands for the same raw row.
    buildStandardRecords();
    populateMaps();

    typedef XMLTagDefs T;
    const int32_t tagRows = iTagTableDefs.getRowCount();
    iXMLTagDefinitions.reserve(static_cast<size_t>(tagRows));
    for (int32_t i = 0; i < tagRows; ++i) {
        // The explicit return type makes the lambda hand back a reference; with a deduced type it
        // would copy the column object at each read.
        const auto& c = [this](T::Column k) -> const StringTableRef& { return iXMLTagDefs.column(k); };
        prf_XML_TAG_DEFINITION row;
        row.xmlName = textAt(c(T::XML_NAME), i);
        row.docTypeSystemId = textAt(c(T::DOCTYPE_SYSTEM_ID), i);
        row.docTypePublicId = textAt(c(T::DOCTYPE_PUBLIC_ID), i);
        row.docTypeText = textAt(c(T::DOCTYPE_TEXT), i);
        row.rootTagName = textAt(c(T::ROOT_TAG_NAME), i);
        // An absent render column gives 0, which is RENDER_ELEMENT, so such a dictionary writes
        // its rows as plain elements.
        row.render = intAt(c(T::RENDER), i, 0);
        row.idAttrName = textAt(c(T::ID_ATTRIBUTE_NAME), i);
        row.idAttrNamespace = namespaceAt(c(T::ID_ATTRIBUTE_NAMESPACE), i);
        row.idAttrVal = textAt(c(T::ID_ATTRIBUTE_VALUE), i);
        // The default -1 is ENCODING_NONE; 0 would mean hexadecimal text in a CDATA section.
        row.encoding = intAt(c(T::ENCODING), i, -1);
        row.format = textAt(c(T::FORMAT), i);
        row.schemaLocation = textAt(c(T::SCHEMA_LOCATION), i);
        row.noNamespaceSchemaLocation = textAt(c(T::NO_NAMESPACE_SCHEMA_LOCATION), i);
        row.outputNamespaceDeclPolicy = intAt(c(T::OUTPUT_NAMESPACE_DECLARATION_POLICY), i, -1);
        row.outputXsiTypePolicy = intAt(c(T::OUTPUT_XSI_TYPE_POLICY), i, 0);
        iXMLTagDefinitions.push_back(row);
    }

    typedef XMLStructDefs S;
    // The loop is bounded by the member table, not by the property columns, so a member without
    // XML properties still gets a record.
    const int32_t memberRows = iStructTableDefs.getRowCount();
    iXMLTypeMemberDefinitions.reserve(static_cast<size_t>(memberRows));
    for (int32_t i = 0; i < memberRows; ++i) {
        const auto& c = [this](S::Column k) -> const StringTableRef& { return iXMLStructDefs.column(k); };
        prf_XML_TYPEMEMBER_DEFINITION row;
        row.xmlName = textAt(c(S::XML_NAME), i);
        row.render = intAt(c(S::RENDER), i, 0);
        row.idAttrName = textAt(c(S::ID_ATTRIBUTE_NAME), i);
        row.idAttrNamespace = namespaceAt(c(S::ID_ATTRIBUTE_NAMESPACE), i);
        row.idAttrVal = textAt(c(S::ID_ATTRIBUTE_VALUE), i);
        row.valueAttrName = textAt(c(S::VALUE_ATTRIBUTE_NAME), i);
        row.valueAttrNamespace = namespaceAt(c(S::VALUE_ATTRIBUTE_NAMESPACE), i);
        row.format = textAt(c(S::FORMAT), i);
        // Here the default is 0, ENCODING_CDATA, not the -1 used for tags.
        row.encoding = intAt(c(S::ENCODING), i, 0);
        iXMLTypeMemberDefinitions.push_back(row);
    }

    typedef XMLMsgSetDefs M;
    const auto& c = [this](M::Column k) -> const StringTableRef& { return iXMLMsgSetDefs.column(k); };
    // The message set has a single row, so each setting is read from row 0 of its column.
    prf_XML_MSET_DEFINITION set;
    set.suppressXMLDeclaration = boolAt(c(M::SUPPRESS_XML_DECLARATION), 0, false);
    set.standalone = textAt(c(M::STANDALONE_DOCUMENT), 0);
    set.suppressDocType = boolAt(c(M::SUPPRESS_DOCTYPE), 0, false);
    // The default true applies to an absent column only; a present column without a value reads as
    // 0, so as false.
    set.suppressXMLEncoding = boolAt(c(M::SUPPRESS_XML_ENCODING), 0, true);
    set.suppressTimestampComment = boolAt(c(M::SUPPRESS_TIMESTAMP_COMMENT), 0, false);
    set.docTypeSystemId = textAt(c(M::DOCTYPE_SYSTEM_ID), 0);
    set.docTypePublicId = textAt(c(M::DOCTYPE_PUBLIC_ID), 0);
    set.docTypeText = textAt(c(M::DOCTYPE_TEXT), 0);
    set.rootTagName = textAt(c(M::ROOT_TAG_NAME), 0);
    set.enableVersioningSupport = boolAt(c(M::ENABLE_VERSIONING_SUPPORT), 0, false);
    set.booleanTrueValue = textAt(c(M::BOOLEAN_TRUE_VALUE), 0);
    set.booleanFalseValue = textAt(c(M::BOOLEAN_FALSE_VALUE), 0);
    set.encodingNullNum = intAt(c(M::ENCODING_NULL_NUM), 0, 0);
    set.encodingNullNumVal = textAt(c(M::ENCODING_NULL_NUM_VAL), 0);
    set.encodingNullNonNum = intAt(c(M::ENCODING_NULL_NON_NUM), 0, 0);
    set.encodingNullNonNumVal = textAt(c(M::ENCODING_NULL_NON_NUM_VAL), 0);
    set.defaultDateTimeFormat = textAt(c(M::DEFAULT_DATETIME_FORMAT), 0);
    // The remapping happens once, here, so readers of the record see the substituted id and not
    // the one in the dictionary.
    set.defaultTimeZoneId = prf_XML_MSET_DEFINITION::remapTimeZone(textAt(c(M::DEFAULT_TIME_ZONE_ID), 0));
    // A dictionary without this column gets 53, while one with the column but no value gets 0.
    set.centuryWindow = intAt(c(M::CENTURY_WINDOW), 0, 53);
    set.firstDayOfWeek = textAt(c(M::FIRST_DAY_OF_WEEK), 0);
    set.firstWeekOfYear = intAt(c(M::FIRST_WEEK_OF_YEAR), 0, 0);
    set.allowLenientDatetimes = boolAt(c(M::ALLOW_LENIENT_DATETIMES), 0, true);
    set.outputXsiTypePolicy = intAt(c(M::OUTPUT_XSI_TYPE_POLICY), 0, 0);
    set.xmlVersion = textAt(c(M::XML_VERSION_KEY), 0);
    set.preserveUTCFormat = boolAt(c(M::PRESERVE_UTC_FORMAT), 0, false);
    // Items keep pointers to the null texts of the message-set record, so it must not be
    // reassigned once items exist.
    iXMLMsgSet = set;
    // The last two builds receive the whole descriptor, so they come after the records and the
    // message-set settings are filled.
    iMemberNames.build(*this);
    iRowFacts.build(*this);

    VornLog::FastExitItem(function, true) << end;
}
