// Builds a serialised dictionary from a few readable declarations, so that a
// descriptor is loaded exactly as the host loads it:
//
//   DictBuilder b(L"LUMO", lumoNames);            // wire format and its names
//   int32_t str = b.simpleType(L"string", LT_STRING);
//   int32_t f1 = b.element(L"F1", str);           // tag class 'F' (simple type)
//   int32_t body = b.complexType(L"BodyType");    // a sequence
//   int32_t m1 = b.member(body, f1, 0, Occurs::Unbounded);
//   int32_t msg = b.message(L"Msg", body);        // tag class 'M' and a message row
//   b.tagProperty(f1, L"Tag", L"F1:");            // property columns of the wire format
//   b.memberProperty(m1, L"Length", 3);
//   b.messageSetProperty(L"Default CCSID", 1208);
//   std::vector<char> buffer = b.build();         // or b.loadInto(descriptor)
//
// Handles. Every declaring call returns an int32_t handle that the other
// calls take back: types, elements (messages too), values, value sets,
// namespaces, dependencies and the rows of tables 7 and 8 are named by their
// row index in their own table; members are named by their member
// identifier, because a member's row depends on the layout (members are
// laid out type by type, in the order the types were declared). The layout
// is computed once, after the last member is declared: memberIndex(id).
//
// Identifiers are given in declaration order from the identifier offset
// (0 unless set): types offset + 1, 2, ...; elements offset + 101, 102, ...;
// members offset + 1001, 1002, ....
//
// Property names. Given the names a wire format's binders know
// (DictPropertyNames, made by each plug-in's test support), every property
// call of that format refuses a name outside the list with
// std::invalid_argument, so a misspelt name fails where it is written instead
// of loading as a column nobody reads. Formats without a list are not checked.
//
// Embedded messages. A second message set is a second builder (give it its
// own identifierOffset so that its identifiers differ from the first's) loaded
// into a second descriptor. The member that holds the message has a type of
// composition Message (messageType); the message is then found by a message
// key (a property of the embedded message's element in the dictionary that
// defines it) or chosen by the host, which answers startEmbeddedMessage(int&)
// with the embedded message's element row (the handle message() returned)
// after pushing the second descriptor.
//
// XML dictionaries (xmlTables): the dictionary has 15 tables, table 0 the
// XML table xmlElementNameToTagIndex and tables 1 to 14 the standard tables
// 0 to 13. Table 0 is filled from the "XML Name" tag property of the wire
// format and the elements' namespaces: one row index per distinct key
// (namespace text immediately followed by the XML name), sorted by key, the
// lowest row kept for a key met twice. Namespaced names are "uri^local"
// (qualifiedName, namespacedElement); elementNamespace links an element to
// its namespace row.
//
// Misuse (a handle that names nothing, a column of two value types, a
// declaration after the identifier offset was used) throws std::logic_error
// (std::invalid_argument for names and handles).
#ifndef DICTBUILDER_H
#define DICTBUILDER_H

#include "stddictionaryinfo.h"

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

// Codes of the standard rows, named for the code that writes them. Each is
// the 32-bit value stored in the row; any other value may be written as a
// plain number.

// Type row composition: how a complex type's members follow each other.
struct Composition {
    enum Code : int32_t {
        Simple = 0,        // a simple type, no members
        Group = 1,         // left out of the open-child search; read as OrderedSet at dictionary level 1
        Choice = 2,        // one member of several
        All = 3,           // unordered
        UnorderedSet = 4,  // unordered
        Sequence = 5,      // ordered
        OrderedSet = 6,    // ordered
        Message = 7        // the content is an embedded message
    };
};

// Type row content: whether elements the type does not declare may occur.
// Only Closed is told apart by the parsers; every other code is open.
struct ContentKind {
    enum Code : int32_t { Closed = 1, Open = 2, OpenDefined = 3 };
};

// Element row tag class (also a member row's kind).
struct TagClass {
    enum Code : int32_t { SimpleElement = 'F', ComplexElement = 'S', Message = 'M' };
};

// Type row variety.
struct Variety {
    enum Code : int32_t { Atomic = 0, Union = 6 };
};

// Member row maximum occurrences.
struct Occurs {
    enum Code : int32_t { Unbounded = -1 };
};

// The property names a wire format's descriptor binds, table by table
// (standard table numbers: STD_MSGSET_DEFINITION, STD_SMD_TAG_DEFINITION,
// STD_SMD_TYPE_DEFINITION, STD_SMD_STRUCTURE_ELEMENT_DEFINITION,
// STD_SMD_NAMESPACE_DEFINITION, ...). Names compare as whole texts, case and
// blanks included, as the binders compare them.
class DictPropertyNames {
public:
    DictPropertyNames& add(int32_t stdTable, const wchar_t* name);
    DictPropertyNames& add(int32_t stdTable, std::initializer_list<const wchar_t*> names);
    // Whether name is known on that table.
    bool knows(int32_t stdTable, const VornWstring& name) const;
    // The names known on that table, in the order they were added.
    std::vector<VornWstring> list(int32_t stdTable) const;

private:
    std::map<int32_t, std::vector<VornWstring>> iNames;
};

class DictBuilder {
public:
    // An unchecked builder: no property names are known for any format.
    explicit DictBuilder(const wchar_t* wireFormatId = L"WF");
    // A builder whose wire format's property names are checked against names.
    DictBuilder(const wchar_t* wireFormatId, const DictPropertyNames& names);

    // Checks the property names of formatId (null: the builder's own wire
    // format) against names from now on; properties already given are
    // checked at once.
    DictBuilder& propertyNames(const DictPropertyNames& names, const wchar_t* formatId = nullptr);

    // The dictionary as a whole.
    DictBuilder& name(const wchar_t* text);              // identification row name
    DictBuilder& messageSet(const wchar_t* identifier);  // message-set row identifier
    DictBuilder& version(int32_t v);                     // default 6
    DictBuilder& level(int32_t v);                       // default 0
    DictBuilder& namespaceFlag(int32_t v);               // default 0 (also the message-set number)
    // Added to every identifier; only before the first type, element or
    // member is declared.
    DictBuilder& identifierOffset(int32_t offset);
    // The XML layout: table 0 xmlElementNameToTagIndex, the standard tables
    // shifted by one (see above).
    DictBuilder& xmlTables(bool on = true);
    int32_t dependency(const wchar_t* text);             // a STRING_TABLE_ENTRY row
    int32_t addNamespace(const wchar_t* uri);            // a namespace row; returns its index

    // "uri^local", the name of a namespaced element or type.
    static std::wstring qualifiedName(const wchar_t* uri, const wchar_t* local);

    // Types; each returns the type's row index.
    int32_t simpleType(const wchar_t* name, ELogicalType logicalType);
    int32_t derivedType(const wchar_t* name, int32_t baseType);  // takes the base's logical type
    int32_t listType(const wchar_t* name, int32_t itemType);
    int32_t unionType(const wchar_t* name);
    int32_t complexType(const wchar_t* name, int32_t composition = Composition::Sequence,
                        int32_t content = ContentKind::Closed);
    // A complex type of composition Message: the content of its member is an
    // embedded message.
    int32_t messageType(const wchar_t* name);

    // Elements; each returns the element's row index. The tag class is 'F'
    // for a type without members (logical type not LT_NONE), 'S' otherwise,
    // unless given.
    int32_t element(const wchar_t* name, int32_t typeIndex, int32_t tagClass = 0);
    // An element named "uri^local" after namespace row nsIndex, linked to it.
    int32_t namespacedElement(int32_t nsIndex, const wchar_t* local, int32_t typeIndex, int32_t tagClass = 0);
    // An element of class 'M' with a message row.
    int32_t message(const wchar_t* name, int32_t typeIndex);
    // Element row fields.
    DictBuilder& elementNamespace(int32_t tagIndex, int32_t nsIndex);  // -1: none
    DictBuilder& nillable(int32_t tagIndex, bool on = true);
    DictBuilder& attribute(int32_t tagIndex, bool on = true);
    // Adds a value row and makes it the element's default; returns the row.
    int32_t defaultValue(int32_t tagIndex, const PWFData& v);

    // A member of a complex type that refers to an element; returns its id.
    int32_t member(int32_t typeIndex, int32_t elementIndex, int32_t minOccurs = 1, int32_t maxOccurs = 1);
    // A member with its own name and no element (element index -1).
    int32_t localMember(int32_t typeIndex, const wchar_t* name, int32_t memberType, int32_t kind,
                        int32_t minOccurs = 1, int32_t maxOccurs = 1);

    // A value row (default values, enumerations); returns its index. The
    // value's logical type is stored as it is, also one without a value form.
    // An integer is stored in 64 signed bits, and loads back signed: an
    // unsigned one within that range is kept as its number, one past
    // 2^63 - 1 is refused with std::invalid_argument (nothing is added).
    int32_t value(const PWFData& v);
    // A value set (table 9): the values as consecutive value rows and one
    // value-set row naming them; returns the value-set row. A value that
    // value() refuses refuses the whole set.
    int32_t valueSet(const std::vector<PWFData>& values);
    // A row of table 7 (path based) or table 8 (32-bit integers); returns it.
    int32_t pathBased(const SMD_PATH_BASED_DEFINITION& row);
    int32_t int32Row(int32_t v);

    // Raw rows, for fields no call sets (reserved words, variety codes, ...).
    SMD_TAG_DEFINITION& tag(int32_t index);
    SMD_TYPE_DEFINITION& type(int32_t index);
    SMD_STRUCTURE_ELEMENT_DEFINITION& memberRow(int32_t memberId);

    int32_t tagId(int32_t index) const;
    int32_t typeId(int32_t index) const;
    // The member's row in the built dictionary (-1 for an unknown id).
    int32_t memberIndex(int32_t memberId) const;
    // The message row of an element made by message() (-1 for another).
    int32_t messageIndex(int32_t tagIndex) const;

    // Property columns of the wire format (or of formatId when given). A
    // column's type is that of its first value; a row given twice keeps the
    // later value.
    DictBuilder& messageSetProperty(const wchar_t* name, const wchar_t* text, const wchar_t* formatId = nullptr);
    DictBuilder& messageSetProperty(const wchar_t* name, int64_t number, const wchar_t* formatId = nullptr);
    DictBuilder& tagProperty(int32_t tagIndex, const wchar_t* name, const wchar_t* text,
                             const wchar_t* formatId = nullptr);
    DictBuilder& tagProperty(int32_t tagIndex, const wchar_t* name, int64_t number, const wchar_t* formatId = nullptr);
    DictBuilder& typeProperty(int32_t typeIndex, const wchar_t* name, const wchar_t* text,
                              const wchar_t* formatId = nullptr);
    DictBuilder& typeProperty(int32_t typeIndex, const wchar_t* name, int64_t number,
                              const wchar_t* formatId = nullptr);
    DictBuilder& memberProperty(int32_t memberId, const wchar_t* name, const wchar_t* text,
                                const wchar_t* formatId = nullptr);
    DictBuilder& memberProperty(int32_t memberId, const wchar_t* name, int64_t number,
                                const wchar_t* formatId = nullptr);
    DictBuilder& namespaceProperty(int32_t nsIndex, const wchar_t* name, const wchar_t* text,
                                   const wchar_t* formatId = nullptr);
    // A column with no values (present, every row absent).
    DictBuilder& column(int32_t stdTable, const wchar_t* name, ELogicalType type, const wchar_t* formatId = nullptr);
    // A property whose name is not checked: for tests of how a descriptor
    // ignores names it does not know. row is a member id on the member table.
    DictBuilder& uncheckedProperty(int32_t stdTable, int32_t row, const wchar_t* name, const wchar_t* text,
                                   const wchar_t* formatId = nullptr);
    DictBuilder& uncheckedProperty(int32_t stdTable, int32_t row, const wchar_t* name, int64_t number,
                                   const wchar_t* formatId = nullptr);

    // The serialised dictionary.
    std::vector<char> build() const;
    // Builds and loads it into a descriptor (FromQLBuffer).
    void loadInto(DictionaryInfo& descriptor) const;

private:
    struct Tag {
        SMD_TAG_DEFINITION row;
        VornWstring name;
        int32_t messageRow;  // -1: not a message
    };
    struct Type {
        SMD_TYPE_DEFINITION row;
        VornWstring name;
    };
    struct Member {
        SMD_STRUCTURE_ELEMENT_DEFINITION row;
        VornWstring name;
        int32_t typeIndex;
    };
    struct Value {
        SMD_VALUE_DEFINITION row;
        VornWstring text;
    };
    struct Property {
        int32_t table;
        int32_t row;  // member properties: the member id; -1: no value
        VornWstring formatId;
        VornWstring name;
        ELogicalType type;
        VornWstring text;
        int64_t number;
        bool hasValue;
        bool checked;  // the name is checked against the format's names
    };
    struct Layout {
        std::vector<int32_t> order;  // declaration positions in row order
        std::vector<int32_t> rowOf;  // row of each declaration position
    };

    DictBuilder& addProperty(int32_t table, int32_t row, const wchar_t* name, ELogicalType type, const wchar_t* text,
                             int64_t number, const wchar_t* formatId, bool checked);
    void checkName(const Property& p) const;
    void checkRow(int32_t table, int32_t row) const;
    int32_t addTag(const VornWstring& name, int32_t typeIndex, int32_t tagClass, bool message);
    int32_t defaultTagClass(int32_t typeIndex, int32_t tagClass);
    int32_t addMember(Member m);
    size_t memberPosition(int32_t memberId) const;  // throws for an unknown id
    void declaring();
    const Layout& layout() const;
    std::vector<int32_t> xmlNameIndex() const;

    VornWstring iWireFormatId;
    VornWstring iName;
    VornWstring iMessageSet;
    int32_t iVersion;
    int32_t iLevel;
    int32_t iNamespaceFlag;
    int32_t iIdOffset;
    bool iDeclared;
    bool iXml;
    int32_t iMessageCount;
    struct TextLess {
        bool operator()(const VornWstring& a, const VornWstring& b) const { return a.compare(b) < 0; }
    };
    std::map<VornWstring, DictPropertyNames, TextLess> iKnownNames;  // by format identifier
    std::vector<VornWstring> iDependencies;
    std::vector<VornWstring> iNamespaces;
    std::vector<Type> iTypes;
    std::vector<Tag> iTags;
    std::vector<Member> iMembers;
    std::vector<Value> iValues;
    std::vector<SMD_VALUE_SET_DEFINITION> iValueSets;
    std::vector<SMD_PATH_BASED_DEFINITION> iPathRows;
    std::vector<PWFInt32> iInt32Rows;
    std::vector<Property> iProperties;
    mutable Layout iLayout;
    mutable bool iLayoutValid;
};

// The serialised dictionary with the rows of one table stored at another
// size, as a build whose rows are longer or shorter stores them: each row is
// cut, or ends in zero bytes. Everything else stays as it was.
std::vector<char> withStoredRowSize(const std::vector<char>& dictionary, int32_t table, uint32_t entrySize);

#endif
