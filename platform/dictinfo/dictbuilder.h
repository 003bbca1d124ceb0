// Builds a serialised dictionary from a few readable declarations, so that a
// descriptor is loaded exactly as the host loads it:
//
//   DictBuilder b(L"LUMO");                       // wire-format identifier
//   int32_t str = b.simpleType(L"string", LT_STRING);
//   int32_t f1 = b.element(L"F1", str);           // tag class 'F' (simple type)
//   int32_t body = b.complexType(L"BodyType");
//   b.member(body, f1, 0, -1);                    // min 0, unbounded
//   int32_t msg = b.message(L"Msg", body);        // tag class 'M' and a message row
//   b.tagProperty(f1, L"Tag", L"F1:");            // property columns of the wire format
//   b.messageSetProperty(L"Default CCSID", 1208);
//   std::vector<char> buffer = b.build();
//
// Identifiers are given in declaration order: types 1, 2, ...; elements
// 101, 102, ...; members 1001, 1002, .... Members are laid out type by type
// (in the order the types were declared), so a member's row index is known
// once all members are declared: memberIndex(memberId).
#ifndef DICTBUILDER_H
#define DICTBUILDER_H

#include "stddictionaryinfo.h"

#include <string>
#include <vector>

class DictBuilder {
public:
    explicit DictBuilder(const wchar_t* wireFormatId = L"WF");

    // The dictionary as a whole.
    DictBuilder& name(const wchar_t* text);              // identification row name
    DictBuilder& messageSet(const wchar_t* identifier);  // message-set row identifier
    DictBuilder& version(int32_t v);                     // default 6
    DictBuilder& level(int32_t v);                       // default 0
    DictBuilder& namespaceFlag(int32_t v);               // default 0
    int32_t dependency(const wchar_t* text);             // a STRING_TABLE_ENTRY row
    int32_t addNamespace(const wchar_t* uri);            // a namespace row; returns its index

    // Types; each returns the type's row index.
    int32_t simpleType(const wchar_t* name, ELogicalType logicalType);
    int32_t derivedType(const wchar_t* name, int32_t baseType);  // takes the base's logical type
    int32_t listType(const wchar_t* name, int32_t itemType);
    int32_t unionType(const wchar_t* name);
    int32_t complexType(const wchar_t* name, int32_t composition = 1, int32_t content = 1);

    // Elements; each returns the element's row index. The tag class is 'F'
    // for a type without members, 'S' otherwise, unless given.
    int32_t element(const wchar_t* name, int32_t typeIndex, int32_t tagClass = 0);
    // An element of class 'M' with a message row.
    int32_t message(const wchar_t* name, int32_t typeIndex);
    // A member of a complex type that refers to an element; returns its id.
    int32_t member(int32_t typeIndex, int32_t elementIndex, int32_t minOccurs = 1, int32_t maxOccurs = 1);
    // A member with its own name and no element (element index -1).
    int32_t localMember(int32_t typeIndex, const wchar_t* name, int32_t memberType, int32_t kind,
                        int32_t minOccurs = 1, int32_t maxOccurs = 1);

    // A value row (default values); returns its index. The value's logical
    // type is stored as it is, also one without a value form.
    int32_t value(const PWFData& v);

    // Raw rows for fields the calls above do not set (nillable, default
    // value, namespace, variety, ...).
    SMD_TAG_DEFINITION& tag(int32_t index) { return iTags.at(static_cast<size_t>(index)).row; }
    SMD_TYPE_DEFINITION& type(int32_t index) { return iTypes.at(static_cast<size_t>(index)).row; }
    SMD_STRUCTURE_ELEMENT_DEFINITION& memberRow(int32_t memberId);

    int32_t tagId(int32_t index) const { return iTags.at(static_cast<size_t>(index)).row.id; }
    int32_t typeId(int32_t index) const { return iTypes.at(static_cast<size_t>(index)).row.typeId; }
    int32_t memberIndex(int32_t memberId) const;

    // Property columns of the wire format (or of formatId when given). A
    // column's type is that of its first value.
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

    // The serialised dictionary.
    std::vector<char> build() const;
    // Builds and loads it into a descriptor (FromQLBuffer).
    void loadInto(DictionaryInfo& descriptor) const;

private:
    struct Tag {
        SMD_TAG_DEFINITION row;
        VornWstring name;
        bool message;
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
        int32_t row;      // member properties: the member id until laid out
        VornWstring formatId;
        VornWstring name;
        ELogicalType type;
        VornWstring text;
        int64_t number;
        bool hasValue;
    };
    DictBuilder& addProperty(int32_t table, int32_t row, const wchar_t* name, ELogicalType type, const wchar_t* text,
                             int64_t number, const wchar_t* formatId);
    int32_t addTag(const wchar_t* name, int32_t typeIndex, int32_t tagClass, bool message);
    std::vector<const Member*> memberLayout() const;

    VornWstring iWireFormatId;
    VornWstring iName;
    VornWstring iMessageSet;
    int32_t iVersion;
    int32_t iLevel;
    int32_t iNamespaceFlag;
    std::vector<VornWstring> iDependencies;
    std::vector<VornWstring> iNamespaces;
    std::vector<Type> iTypes;
    std::vector<Tag> iTags;
    std::vector<Member> iMembers;
    std::vector<Value> iValues;
    std::vector<Property> iProperties;
};

#endif
