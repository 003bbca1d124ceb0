// The standard dictionary: the 14 tables every message set has (identity,
// message set, types, elements, members, values, namespaces, messages), their
// processed records and the lookups over them.
#ifndef STDDICTIONARYINFO_H
#define STDDICTIONARYINFO_H

#include "dictcheckedvector.h"
#include "dictionaryinfo.h"

#include <map>
#include <type_traits>

// Raw rows, 64-bit layout. A field named reservedN is kept and copied but
// read by nobody here; N is its byte position in the 32-bit layout.
struct DICTIONARY_IDENTIFICATION {
    const unsigned short* name;  // the dictionary's name
    char reserved4[1040];
    int32_t version;             // 1044 in the 32-bit layout
    int32_t level;               // dictionary level (1: composition 1 is read as 6)
    char reserved1052[512];
};
struct MSGSET_DEFINITION {
    char reserved0[512];
    const unsigned short* identifier;  // the message-set identifier
    int32_t namespaceFlag;             // 1: namespaces are used; also the set's number
    int32_t padding;
};
struct STRING_TABLE_ENTRY {
    const unsigned short* text;
};
struct WIREFORMAT_DEFINITION {
    char reserved0[512];
    const unsigned short* identifier;
};
struct SMD_TAG_DEFINITION {
    int32_t id;
    int32_t padding0;
    const unsigned short* name;
    int32_t tagClass;             // 'M' message, 'F' simple element, 'S' complex element
    int32_t typeId;
    int32_t reserved16;
    int32_t reserved20;
    uint8_t nillable;
    uint8_t padding1[3];
    int32_t reserved28;
    int32_t defaultValueIndex;    // value row, -1: none
    int32_t reserved36;
    int32_t typePropertiesIndex;  // type row of the element's properties
    int32_t namespaceIndex;       // -1: none
    int32_t reserved48;
    uint8_t attribute;            // 1: an attribute
    uint8_t padding2[3];
    int32_t reserved56;
    int32_t padding3;
};
struct SMD_STRUCTURE_ELEMENT_DEFINITION {
    int32_t memberId;
    int32_t parentTypeId;
    int32_t elementId;            // 0: none
    int32_t memberTypeId;
    int32_t kind;                 // tag class of the member
    int32_t padding0;
    const unsigned short* name;
    int32_t reserved24;
    int32_t minOccurs;
    int32_t maxOccurs;            // -1: unbounded
    int32_t reserved36;
    int32_t elementIndex;         // tag row, -1: none
    int32_t typePropertiesIndex;  // type row, -1: none
};
struct SMD_TYPE_DEFINITION {
    int32_t typeId;
    int32_t padding0;
    const unsigned short* name;
    int32_t content;
    int32_t composition;
    int32_t baseTypeId;           // below 1: none
    int32_t logicalType;
    int32_t firstMemberIndex;     // -1: none
    int32_t reserved28;
    int32_t reserved32;
    int32_t reserved36;
    int32_t reserved40;
    int32_t variety;              // 6: union
    int32_t reserved48;
    int32_t itemTypeIndex;        // type row of a list's items, -1: not a list
    int32_t reserved56;
    int32_t padding1;
};
struct SMD_PATH_BASED_DEFINITION {
    int32_t reserved[10];
};
struct PWFInt32 {
    int32_t value;
};
struct SMD_VALUE_SET_DEFINITION {
    int32_t firstValueIndex;
    int32_t valueCount;
};
struct SMD_VALUE_DEFINITION {
    int32_t logicalType;
    int32_t padding0;
    union Value {
        Value() : integer(0) {}
        const unsigned short* text;  // 2 string, 16 decimal (the string member)
        int64_t integer;
        double floating;
        uint8_t boolean;
        PWFInterval interval;
        PWFDateTime dateTime;
    } value;
};
struct SMD_MBRID_TO_STRUCT_DEF {
    int32_t memberId;
    int32_t structIndex;
};
struct SMD_NAMESPACE_DEFINITION {
    const unsigned short* text;
};
struct SMD_MESSAGE_DEFINITION {
    int32_t messageId;
    int32_t padding0;
    const unsigned short* name;
};

#define VORN_ROW(T, SIZE)                                      \
    static_assert(sizeof(T) == (SIZE), #T " 64-bit row size"); \
    static_assert(std::is_standard_layout<T>::value, #T)
VORN_ROW(DICTIONARY_IDENTIFICATION, 1568);
VORN_ROW(MSGSET_DEFINITION, 528);
VORN_ROW(STRING_TABLE_ENTRY, 8);
VORN_ROW(WIREFORMAT_DEFINITION, 520);
VORN_ROW(SMD_TAG_DEFINITION, 72);
VORN_ROW(SMD_STRUCTURE_ELEMENT_DEFINITION, 56);
VORN_ROW(SMD_TYPE_DEFINITION, 72);
VORN_ROW(SMD_PATH_BASED_DEFINITION, 40);
VORN_ROW(PWFInt32, 4);
VORN_ROW(SMD_VALUE_SET_DEFINITION, 8);
VORN_ROW(SMD_VALUE_DEFINITION, 56);
VORN_ROW(SMD_MBRID_TO_STRUCT_DEF, 8);
VORN_ROW(SMD_NAMESPACE_DEFINITION, 8);
VORN_ROW(SMD_MESSAGE_DEFINITION, 16);
#undef VORN_ROW

// The identification row as the 32-bit build stores it: its name pointer is
// 4 bytes narrower. Dictionaries of that build are still loaded.
constexpr unsigned int DICTIONARY_IDENTIFICATION_SIZE_32BIT = 1564;
static_assert(DICTIONARY_IDENTIFICATION_SIZE_32BIT == sizeof(DICTIONARY_IDENTIFICATION) - 4, "32-bit name pointer");

static_assert(offsetof(DICTIONARY_IDENTIFICATION, name) == 0);
static_assert(offsetof(DICTIONARY_IDENTIFICATION, version) == 1048);
static_assert(offsetof(MSGSET_DEFINITION, identifier) == 512);
static_assert(offsetof(MSGSET_DEFINITION, namespaceFlag) == 520);
static_assert(offsetof(STRING_TABLE_ENTRY, text) == 0);
static_assert(offsetof(WIREFORMAT_DEFINITION, identifier) == 512);
static_assert(offsetof(SMD_TAG_DEFINITION, name) == 8);
static_assert(offsetof(SMD_TAG_DEFINITION, tagClass) == 16);
static_assert(offsetof(SMD_TAG_DEFINITION, nillable) == 32);
static_assert(offsetof(SMD_TAG_DEFINITION, defaultValueIndex) == 40);
static_assert(offsetof(SMD_TAG_DEFINITION, typePropertiesIndex) == 48);
static_assert(offsetof(SMD_TAG_DEFINITION, namespaceIndex) == 52);
static_assert(offsetof(SMD_TAG_DEFINITION, attribute) == 60);
static_assert(offsetof(SMD_TAG_DEFINITION, reserved56) == 64);
static_assert(offsetof(SMD_STRUCTURE_ELEMENT_DEFINITION, kind) == 16);
static_assert(offsetof(SMD_STRUCTURE_ELEMENT_DEFINITION, name) == 24);
static_assert(offsetof(SMD_STRUCTURE_ELEMENT_DEFINITION, minOccurs) == 36);
static_assert(offsetof(SMD_STRUCTURE_ELEMENT_DEFINITION, maxOccurs) == 40);
static_assert(offsetof(SMD_STRUCTURE_ELEMENT_DEFINITION, elementIndex) == 48);
static_assert(offsetof(SMD_STRUCTURE_ELEMENT_DEFINITION, typePropertiesIndex) == 52);
static_assert(offsetof(SMD_TYPE_DEFINITION, name) == 8);
static_assert(offsetof(SMD_TYPE_DEFINITION, baseTypeId) == 24);
static_assert(offsetof(SMD_TYPE_DEFINITION, firstMemberIndex) == 32);
static_assert(offsetof(SMD_TYPE_DEFINITION, variety) == 52);
static_assert(offsetof(SMD_TYPE_DEFINITION, itemTypeIndex) == 60);
static_assert(offsetof(SMD_TYPE_DEFINITION, reserved56) == 64);
static_assert(offsetof(SMD_VALUE_DEFINITION, value) == 8);
static_assert(offsetof(SMD_NAMESPACE_DEFINITION, text) == 0);
static_assert(offsetof(SMD_MESSAGE_DEFINITION, name) == 8);

// Value rows keep a text pointer only for texts: the same bytes hold the
// other types' values.
template <>
struct DictRowTraits<SMD_VALUE_DEFINITION> {
    static bool textInUse(const SMD_VALUE_DEFINITION& row)
    {
        return row.logicalType == LT_STRING || row.logicalType == LT_DECIMAL;
    }
    static void setEmpty(SMD_VALUE_DEFINITION&) {}
};

// Standard table numbers.
enum EStdTable : int32_t {
    STD_DICTIONARY_IDENTIFICATION = 0,
    STD_MSGSET_DEFINITION = 1,
    STD_STRING_TABLE_ENTRY = 2,
    STD_WIREFORMAT_DEFINITION = 3,
    STD_SMD_TAG_DEFINITION = 4,
    STD_SMD_STRUCTURE_ELEMENT_DEFINITION = 5,
    STD_SMD_TYPE_DEFINITION = 6,
    STD_SMD_PATH_BASED_DEFINITION = 7,
    STD_PWFInt32 = 8,
    STD_SMD_VALUE_SET_DEFINITION = 9,
    STD_SMD_VALUE_DEFINITION = 10,
    STD_SMD_MBRID_TO_STRUCT_DEF = 11,
    STD_SMD_NAMESPACE_DEFINITION = 12,
    STD_SMD_MESSAGE_DEFINITION = 13,
    STD_TABLE_COUNT = 14
};

// Processed records, one per raw row at the row's index, built by each
// descriptor's postProcessDictionary.

// An element. Both names are interned: each record holds one reference on
// each and gives them back when it goes.
struct prf_SMD_TAG_DEFINITION {
    prf_SMD_TAG_DEFINITION();
    prf_SMD_TAG_DEFINITION(const VornWstring& name, const VornWstring& localName);
    prf_SMD_TAG_DEFINITION(const prf_SMD_TAG_DEFINITION& other);
    prf_SMD_TAG_DEFINITION& operator=(const prf_SMD_TAG_DEFINITION& other);
    ~prf_SMD_TAG_DEFINITION();

    int32_t GetTypeIndex() const { return typePropertiesIndex; }
    bool GetNullPermitted() const { return nillable != 0; }
    const VornWstring& GetName() const { return name; }
    const VornWstring& GetLocalName() const { return localName; }

    int32_t id = 0;
    VornWstring name;
    int32_t tagClass = 0;
    int32_t typeId = 0;
    int32_t typeIndex = -1;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    uint8_t nillable = 0;
    int32_t reserved3 = 0;
    int32_t defaultValueIndex = -1;
    int32_t reserved4 = 0;
    int32_t typePropertiesIndex = -1;
    int32_t namespaceIndex = 0;
    int32_t reserved5 = 0;
    uint8_t attribute = 0;
    int32_t reserved6 = 0;
    int32_t localNameStart = 0;
    VornWstring localName;
    int32_t flags = 0;
};

struct prf_SMD_TYPE_DEFINITION {
    int32_t GetLogicalType() const { return logicalType; }

    int32_t typeId = 0;
    int32_t typeIndex = -1;
    VornWstring name;
    int32_t content = 0;
    int32_t composition = 0;
    int32_t baseTypeId = 0;
    int32_t baseTypeIndex = -1;
    int32_t logicalType = 0;
    int32_t firstMemberIndex = -1;
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t reserved3 = 0;
    uint8_t reserved4 = 0;
    int32_t variety = 0;
    int32_t reserved5 = 0;
    int32_t itemTypeIndex = -1;
    int32_t word56 = 0;
    int32_t flags = 0;  // bit 0 no members, bit 1 union, bit 2 list
};

struct prf_SMD_TYPEMEMBER_DEFINITION {
    int32_t GetTagIndex() const { return elementIndex; }
    int32_t GetTypeIndex() const { return typePropertiesIndex; }

    int32_t memberId = 0;
    int32_t parentTypeId = 0;
    int32_t parentTypeIndex = -1;
    int32_t elementId = 0;
    int32_t memberTypeId = 0;
    int32_t memberTypeIndex = -1;
    int32_t kind = 0;
    VornWstring name;
    int32_t word24 = 0;
    int32_t minOccurs = 0;
    int32_t maxOccurs = 0;
    int32_t word36 = 0;
    int32_t elementIndex = -1;
    int32_t typePropertiesIndex = -1;
    int32_t flags = 0;  // bit 0 first counted child, bit 1 last counted child
};

struct prf_SMD_VALUE_SET_DEFINITION {
    int32_t firstValueIndex = 0;
    int32_t valueCount = 0;
};

// A value row as a typed value. A text value refers to the column's text.
struct prf_SMD_VALUE_DEFINITION {
    explicit prf_SMD_VALUE_DEFINITION(const SMD_VALUE_DEFINITION& raw);
    ~prf_SMD_VALUE_DEFINITION();

    int32_t logicalType;
    PWFData value;
};

// A namespace; its text is interned like element names.
struct prf_SMD_NAMESPACE_DEFINITION {
    explicit prf_SMD_NAMESPACE_DEFINITION(const VornWstring& text = VornWstring());
    prf_SMD_NAMESPACE_DEFINITION(const prf_SMD_NAMESPACE_DEFINITION& other);
    prf_SMD_NAMESPACE_DEFINITION& operator=(const prf_SMD_NAMESPACE_DEFINITION& other);
    ~prf_SMD_NAMESPACE_DEFINITION();

    VornWstring text;
};

struct prf_SMD_MBRID_TO_STRUCT_DEF {
    int32_t memberId = 0;
    int32_t structIndex = -1;
};

struct prf_SMD_MESSAGE_DEFINITION {
    int32_t messageId = 0;
    VornWstring name;
};

// The value table with its value-string column.
class StdDictValueDefs : public DictTableWVLSRef<SMD_VALUE_DEFINITION, 8> {
public:
    using DictTableWVLSRef::DictTableWVLSRef;
    // The row's value; 0xC000158E for a type without a value form.
    PWFData getData(int32_t row) const;
};

// Receives the element events a standard dictionary passes on.
class StdDictEventDelegate {
public:
    virtual void startMessage(const WorkerInfoPtr&) {}
    virtual void endMessage(const WorkerInfoPtr&) {}
    virtual void release() {}
    virtual void startElement(int32_t, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t, int32_t,
                              int32_t) {}
    virtual void endElement(int32_t, const WorkerInfoPtr&) {}
    virtual void data(const PWFData&, const WorkerInfoPtr&, int32_t, int32_t) {}
    virtual void simpleElement(const PWFData&, const VornWstring&, const VornWstring&, unsigned short,
                               const WorkerInfoPtr&, const WorkerInfoPtr&, const WorkerInfoPtr&, int32_t, int32_t,
                               int32_t, int32_t, int32_t) {}

protected:
    ~StdDictEventDelegate() = default;
};

class StdDictionaryInfo : public DictionaryInfo {
public:
    // tables: the descriptor's table count; firstStandardTable: where the 14
    // standard tables start among them.
    explicit StdDictionaryInfo(int tables = STD_TABLE_COUNT, int firstStandardTable = 0);
    ~StdDictionaryInfo() override;

    void startMessage(const WorkerInfoPtr& wip) override;
    void endMessage(const WorkerInfoPtr& wip) override;
    bool startMessageContent(int32_t&, unsigned short, const WorkerInfoPtr&, int32_t, int32_t, int32_t,
                             int32_t) override;
    bool startMessageContent(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t) override;
    bool startMessageContent(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&,
                             int32_t) override;
    void endMessageContent(int32_t, const WorkerInfoPtr&) override;
    void endMessageContent(const unsigned short*, const WorkerInfoPtr&) override;
    void endMessageContent(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override;
    void startElement(int32_t id, unsigned short kind, const WorkerInfoPtr& wip, int32_t a, int32_t b, int32_t c,
                      int32_t d, int32_t e) override;
    void startElement(const unsigned short*, unsigned short, const WorkerInfoPtr&, int32_t, int32_t) override;
    void startElement(const unsigned short*, const VornWstring&, unsigned short, const WorkerInfoPtr&, int32_t,
                      int32_t) override;
    void endElement(int32_t id, const WorkerInfoPtr& wip) override;
    void endElement(const unsigned short*, const WorkerInfoPtr&) override;
    void endElement(const unsigned short*, const VornWstring&, const WorkerInfoPtr&) override;
    void startEmbeddedMessage() override;
    void startEmbeddedMessage(int&) override;
    void endEmbeddedMessage(bool, bool) override;
    bool haveEmbeddedMessageId() override;
    void data(const PWFData& value, const WorkerInfoPtr& wip, int32_t a, int32_t b) override;
    void simpleElement(const PWFData& value, const VornWstring& name, const VornWstring& ns, unsigned short kind,
                       const WorkerInfoPtr& w1, const WorkerInfoPtr& w2, const WorkerInfoPtr& w3, int32_t a, int32_t b,
                       int32_t c, int32_t d, int32_t e) override;
    void projectId(const unsigned short*) override;
    void projectDependencies(const std::vector<VornWstring>&) override;

    // Binds the standard tables' string-member columns.
    void MapTableProperty(DictTableRefBase table, StringTableRef column) override;
    unsigned int CreateTable(int table, unsigned int entrySize, int count) override;
    int32_t FromQLBuffer(const char* data, unsigned int length, bool flag) override;
    void DumpContents(FILE* file) const override;
    // Builds the id and name lookups from the raw rows and the records.
    void populateMaps() override;
    void release() override;
    // This build's row size of a standard table; 0 for an unknown table.
    unsigned int VerifyEntrySize(int table, unsigned int entrySize) override;

    // Type queries, through base types.
    bool isUnion(int32_t typeIndex) const;
    int32_t getItemTypeIndex(int32_t typeIndex) const;

    // Checked record access (0xC000157E outside the records).
    const prf_SMD_TYPEMEMBER_DEFINITION& prf_getSMDTypeMemberDefinition(int i) const { return iTypeMemberDefs.get(i); }
    const prf_SMD_TYPE_DEFINITION& prf_getSMDTypeDefinition(int i) const { return iTypeDefs.get(i); }
    const prf_SMD_TAG_DEFINITION& prf_getSMDTagDefinition(int i) const { return iTagDefs.get(i); }

    // Lookups by identifier; -1 (or a nonzero result) when there is none.
    int32_t prf_getTypeDefIndex(int32_t typeId) const;
    int32_t getTypeDefIndex(int32_t typeId) const { return prf_getTypeDefIndex(typeId); }
    int32_t getTagDefIndex(int32_t tagId) const;
    // 0 and the row and index of the element, or 1 with null and -1.
    int32_t getTagDefinition(int32_t tagId, const prf_SMD_TAG_DEFINITION*& row, int32_t& index) const;
    int32_t getStructDefIndexFromMbrID(int32_t memberId) const;
    // 0 and the member row index, or 1 with -1.
    int32_t getStructDefIndexFromMbrID(int32_t memberId, int32_t& index) const;
    // The type named localName in namespace uri ("uri^localName" in the type
    // table; with noNamespaces the namespace is not compared). Returns 0;
    // index is -1 when no type has that name.
    int32_t getTypeIndexForTypeText(const unsigned short* localName, const VornWstring& uri, int32_t& index,
                                    bool noNamespaces) const;
    // The element or message name of an identifier, for trace texts; empty
    // when unknown.
    const VornWstring& getTraceTextForID(int32_t id) const;
    // "dictionary name (message-set identifier)".
    VornWstring getTraceMsgSetNameID() const;
    // The local name of the type at the root of typeIndex's base types (the
    // built-in type it derives from); empty for -1.
    VornWstring getEventualParentTypeName(int32_t typeIndex) const;

    // Dictionary version and level from the identification row (0 without one).
    int32_t getDictionaryVersion() const;
    int32_t getDictionaryLevel() const;

    void setEventDelegate(StdDictEventDelegate* delegate) { iDelegate = delegate; }

    // Standard table references.
    DictTableWVLSRef<DICTIONARY_IDENTIFICATION, 0> iIdentificationDefs;
    DictTableWVLSRef<MSGSET_DEFINITION, 512> iMsgSetDefs;
    DictTableWVLSRef<STRING_TABLE_ENTRY, 0> iStringTableDefs;
    DictTableWVLSRef<WIREFORMAT_DEFINITION, 512> iWireFormatDefs;
    DictTableWVLSRef<SMD_TAG_DEFINITION, 8> iTagTableDefs;
    DictTableWVLSRef<SMD_STRUCTURE_ELEMENT_DEFINITION, 24> iStructTableDefs;
    DictTableWVLSRef<SMD_TYPE_DEFINITION, 8> iTypeTableDefs;
    StdDictValueDefs iValueDefs;
    DictTableWVLSRef<SMD_NAMESPACE_DEFINITION, 0> iNamespaceDefs;
    DictTableWVLSRef<SMD_MESSAGE_DEFINITION, 8> iMessageDefs;
    DictTableRefBase iPathBasedDefs;
    DictTableRefBase iInt32Defs;
    DictTableRefBase iValueSetDefs;
    DictTableRefBase iMbrIdToStructDefs;
    int32_t getFirstStandardTable() const { return iFirstStandardTable; }

    // Processed records, filled by the descriptor's postProcessDictionary.
    CheckedVector<prf_SMD_TYPEMEMBER_DEFINITION> iTypeMemberDefs;
    CheckedVector<prf_SMD_TYPE_DEFINITION> iTypeDefs;
    CheckedVector<prf_SMD_TAG_DEFINITION> iTagDefs;
    CheckedVector<prf_SMD_VALUE_SET_DEFINITION> iValueSetRecords;
    CheckedVector<prf_SMD_VALUE_DEFINITION> iValueRecords;
    CheckedVector<prf_SMD_NAMESPACE_DEFINITION> iNamespaceRecords;
    CheckedVector<prf_SMD_MBRID_TO_STRUCT_DEF> iMbrIdToStructRecords;
    CheckedVector<prf_SMD_MESSAGE_DEFINITION> iMessageRecords;

private:
    struct Less {
        bool operator()(const VornWstring& a, const VornWstring& b) const { return a.compare(b) < 0; }
    };
    int32_t iFirstStandardTable;
    bool iMapsPopulated;
    std::map<VornWstring, int32_t, Less> iTypeNameMap;  // type name -> type row
    std::map<int32_t, int32_t> iTagIdMap;
    std::map<int32_t, int32_t> iTypeIdMap;
    std::map<int32_t, int32_t> iMemberIdMap;
    std::map<int32_t, VornWstring> iTraceNames;
    StdDictEventDelegate* iDelegate;
};

#endif
