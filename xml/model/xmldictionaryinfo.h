// The XML descriptor: a compiled message set as the XML plug-in sees it.
//
// The factory creates it empty; the host loads it (FromQLBuffer,
// FromExtractFormat or FromDictionary). While the tables load, the binders
// file the XML property columns of the dictionary's own wire format under
// their property names; postProcessDictionary then builds the standard
// records and the XML records, where every property a dictionary lacks reads
// as its default. From then on the descriptor is only read, by any number of
// workers and threads; its release() ends it.
//
// Layout: 15 tables. Table 0 is xmlElementNameToTagIndex (one tag row index
// per distinct namespace-and-XML-name key, sorted by key); tables 1 to 14 are
// the standard tables 0 to 13.
#ifndef XMLDICTIONARYINFO_H
#define XMLDICTIONARYINFO_H

#include "checkedvector.h"
#include "stddictionaryinfo.h"
#include "xmlmembernameindex.h"
#include "xmlrowfacts.h"

#include <cstdint>
#include <cstdio>
#include <vector>

class XMLDictionaryInfo;

// Which global definitions getElementIndexFromXMLElement accepts.
enum TAG_STYLE : int32_t {
    TAG_STYLE_ANY = 1,        // elements and attributes
    TAG_STYLE_ELEMENT = 2,    // rows without the attribute flag
    TAG_STYLE_ATTRIBUTE = 3   // rows with the attribute flag
};

// One entry of table 0: a tag row index.
struct XML_ELEMENT_NAME_ENTRY {
    int32_t tagIndex;
};
static_assert(sizeof(XML_ELEMENT_NAME_ENTRY) == 4, "table 0 holds 32-bit entries");

// The message set's XML settings (row 0 of the message-set columns). Texts
// are empty and numbers take their defaults when the dictionary lacks them.
struct prf_XML_MSET_DEFINITION {
    prf_XML_MSET_DEFINITION();

    bool suppressXMLDeclaration;
    VornWstring standalone;
    bool suppressDocType;
    bool suppressXMLEncoding;
    bool suppressTimestampComment;
    VornWstring docTypeSystemId;
    VornWstring docTypePublicId;
    VornWstring docTypeText;
    VornWstring rootTagName;
    bool enableVersioningSupport;
    VornWstring booleanTrueValue;
    VornWstring booleanFalseValue;
    int32_t encodingNullNum;
    VornWstring encodingNullNumVal;
    int32_t encodingNullNonNum;
    VornWstring encodingNullNonNumVal;
    VornWstring defaultDateTimeFormat;
    VornWstring defaultTimeZoneId;  // remapped (remapTimeZone)
    int32_t centuryWindow;
    VornWstring firstDayOfWeek;
    int32_t firstWeekOfYear;
    bool allowLenientDatetimes;
    int32_t outputXsiTypePolicy;
    VornWstring xmlVersion;
    bool preserveUTCFormat;

    // Time-zone identifiers the date-time conversions do not know, and the
    // zones that keep their rules.
    static const VornWstring XML_TZ_Old_Darwin, XML_TZ_New_Darwin;
    static const VornWstring XML_TZ_Old_StJohns, XML_TZ_New_StJohns;
    static const VornWstring XML_TZ_Old_Tehran, XML_TZ_New_Tehran;
    static const VornWstring XML_TZ_Los_Angeles, XML_TZ_Tijuana;
    static const VornWstring XML_TZ_Denver, XML_TZ_Chihuahua;
    static const VornWstring XML_TZ_Chicago, XML_TZ_Mexico_City;
    static const VornWstring XML_TZ_New_York, XML_TZ_Nassau;
    static const VornWstring XML_TZ_Halifax, XML_TZ_Bermuda;
    // The identifier to use for id (whole-text comparison): the three old
    // identifiers always give their new ones; the five US and Canadian zones
    // give zones without the 2007 daylight-saving rules unless
    // KORV_USE_NEW_US_DST is defined (read on every call); anything else is
    // returned unchanged.
    static VornWstring remapTimeZone(const VornWstring& id);
};

// The XML settings of one element row.
struct prf_XML_TAG_DEFINITION {
    prf_XML_TAG_DEFINITION();

    const VornWstring& GetIdAttrName() const { return idAttrName; }
    int32_t GetIdAttrNamespace() const { return idAttrNamespace; }
    const VornWstring& GetIdAttrVal() const { return idAttrVal; }
    const VornWstring& GetSchemaLocation() const { return schemaLocation; }
    const VornWstring& GetNoNamespaceSchemaLocation() const { return noNamespaceSchemaLocation; }
    int32_t GetOutputNamespaceDeclPolicy() const { return outputNamespaceDeclPolicy; }

    VornWstring xmlName;
    VornWstring docTypeSystemId;
    VornWstring docTypePublicId;
    VornWstring docTypeText;
    VornWstring rootTagName;
    int32_t render;           // default 0
    VornWstring idAttrName;
    int32_t idAttrNamespace;  // namespace row, -1: none
    VornWstring idAttrVal;
    int32_t encoding;         // default -1
    VornWstring format;
    VornWstring schemaLocation;
    VornWstring noNamespaceSchemaLocation;
    int32_t outputNamespaceDeclPolicy;  // default -1
    int32_t outputXsiTypePolicy;        // default 0
};

// The XML settings of one type-member row.
struct prf_XML_TYPEMEMBER_DEFINITION {
    prf_XML_TYPEMEMBER_DEFINITION();

    const VornWstring& GetIdAttrName() const { return idAttrName; }
    int32_t GetIdAttrNamespace() const { return idAttrNamespace; }
    const VornWstring& GetIdAttrVal() const { return idAttrVal; }

    VornWstring xmlName;
    int32_t render;              // default 0
    VornWstring idAttrName;
    int32_t idAttrNamespace;     // namespace row, -1: none
    VornWstring idAttrVal;
    VornWstring valueAttrName;
    int32_t valueAttrNamespace;  // namespace row, -1: none
    VornWstring format;
    int32_t encoding;            // default 0
};

class XMLDictionaryInfo : public StdDictionaryInfo {
public:
    // Message-set property columns (row 0 holds the value).
    class XMLMsgSetDefs : public DictTableWVLSRef<MSGSET_DEFINITION, 512> {
    public:
        enum Column {
            SUPPRESS_XML_DECLARATION, STANDALONE_DOCUMENT, SUPPRESS_DOCTYPE, SUPPRESS_XML_ENCODING,
            SUPPRESS_TIMESTAMP_COMMENT, DOCTYPE_SYSTEM_ID, DOCTYPE_PUBLIC_ID, DOCTYPE_TEXT, ROOT_TAG_NAME,
            ENABLE_VERSIONING_SUPPORT, BOOLEAN_TRUE_VALUE, BOOLEAN_FALSE_VALUE, ENCODING_NULL_NUM,
            ENCODING_NULL_NUM_VAL, ENCODING_NULL_NON_NUM, ENCODING_NULL_NON_NUM_VAL, DEFAULT_DATETIME_FORMAT,
            DEFAULT_TIME_ZONE_ID, CENTURY_WINDOW, FIRST_DAY_OF_WEEK, FIRST_WEEK_OF_YEAR, ALLOW_LENIENT_DATETIMES,
            OUTPUT_XSI_TYPE_POLICY, XML_VERSION_KEY, PRESERVE_UTC_FORMAT, COLUMN_COUNT
        };
        explicit XMLMsgSetDefs(const DictTableWVLSRef<MSGSET_DEFINITION, 512>& table) : DictTableWVLSRef(table) {}
        // Keeps a column of the descriptor's wire format under its name.
        void MapTableProperty(DictTableRefBase table, StringTableRef column);
        // The bound column; empty when the dictionary has none.
        const StringTableRef& column(Column c) const { return iColumns[c]; }
        // The property names, in column order.
        static const VornWstring& propertyName(Column c);

    private:
        StringTableRef iColumns[COLUMN_COUNT];
    };

    // Element property columns (one value per element row).
    class XMLTagDefs : public DictTableWVLSRef<SMD_TAG_DEFINITION, 8> {
    public:
        enum Column {
            XML_NAME, DOCTYPE_SYSTEM_ID, DOCTYPE_PUBLIC_ID, DOCTYPE_TEXT, ROOT_TAG_NAME, RENDER, ID_ATTRIBUTE_NAME,
            ID_ATTRIBUTE_NAMESPACE, ID_ATTRIBUTE_VALUE, ENCODING, FORMAT, SCHEMA_LOCATION,
            NO_NAMESPACE_SCHEMA_LOCATION, OUTPUT_NAMESPACE_DECLARATION_POLICY, OUTPUT_XSI_TYPE_POLICY, COLUMN_COUNT
        };
        XMLTagDefs(const DictTableWVLSRef<SMD_TAG_DEFINITION, 8>& table, const XMLDictionaryInfo* descriptor)
            : DictTableWVLSRef(table), iDescriptor(descriptor) {}
        void MapTableProperty(DictTableRefBase table, StringTableRef column);
        const StringTableRef& column(Column c) const { return iColumns[c]; }
        static const VornWstring& propertyName(Column c);

        // The element row of a tag id; 0xC0001519 when there is none.
        int32_t getIndex(int32_t tagId) const;
        // The element row of the global element ('F' or 'S') or attribute
        // whose namespace text and XML name are namespaceURI and localName,
        // searched in table 0; -1 when there is none, when the row found does
        // not suit style, or for a null or empty name.
        int32_t getElementIndexFromXMLElement(const unsigned short* localName, const VornWstring& namespaceURI,
                                              TAG_STYLE style) const;

    private:
        StringTableRef iColumns[COLUMN_COUNT];
        const XMLDictionaryInfo* iDescriptor;
    };

    // Type-member property columns (one value per member row).
    class XMLStructDefs : public DictTableWVLSRef<SMD_STRUCTURE_ELEMENT_DEFINITION, 24> {
    public:
        enum Column {
            XML_NAME, RENDER, ID_ATTRIBUTE_NAME, ID_ATTRIBUTE_NAMESPACE, ID_ATTRIBUTE_VALUE, VALUE_ATTRIBUTE_NAME,
            VALUE_ATTRIBUTE_NAMESPACE, FORMAT, ENCODING, COLUMN_COUNT
        };
        XMLStructDefs(const DictTableWVLSRef<SMD_STRUCTURE_ELEMENT_DEFINITION, 24>& table,
                      const XMLDictionaryInfo* descriptor)
            : DictTableWVLSRef(table), iDescriptor(descriptor) {}
        void MapTableProperty(DictTableRefBase table, StringTableRef column);
        const StringTableRef& column(Column c) const { return iColumns[c]; }
        static const VornWstring& propertyName(Column c);

        // The member row of a member id; 0xC0001519 when there is none.
        int32_t getIndex(int32_t memberId) const;

    private:
        StringTableRef iColumns[COLUMN_COUNT];
        const XMLDictionaryInfo* iDescriptor;
    };

    // Namespace property columns: only "Preferred Prefix".
    class XMLNamespaceDefs : public DictTableWVLSRef<SMD_NAMESPACE_DEFINITION, 0> {
    public:
        explicit XMLNamespaceDefs(const DictTableWVLSRef<SMD_NAMESPACE_DEFINITION, 0>& table)
            : DictTableWVLSRef(table) {}
        void MapTableProperty(DictTableRefBase table, StringTableRef column);
        const StringTableRef& preferredPrefixColumn() const { return iPreferredPrefix; }
        static const VornWstring& preferredPrefixName();

    private:
        StringTableRef iPreferredPrefix;
    };

    // An empty descriptor: 15 empty tables, no columns, no records.
    XMLDictionaryInfo();
    ~XMLDictionaryInfo() override;

    // Binds the standard string-member columns, then offers the column to the
    // XML binder of its table.
    void MapTableProperty(DictTableRefBase table, StringTableRef column) override;
    // Table 0 takes 4-byte entries whatever entrySize says; tables 1 to 14
    // the size of this build's standard row. Returns the size used.
    unsigned int CreateTable(int table, unsigned int entrySize, int count) override;
    // Loads a serialised dictionary, as the dictionary base does, when its
    // tables are an XML dictionary's (the XML table, then the standard
    // tables). A standard dictionary without the XML table (one of another
    // format, or a message set's logical dictionary) is loaded on its own
    // and taken over by FromDictionary, with the default XML properties.
    // Any other dictionary (the tables of another plug-in) is refused with
    // 0xC0001519, the descriptor left empty; so is a buffer the base
    // refuses, with the base's error.
    int32_t FromQLBuffer(const char* data, unsigned int length, bool flag) override;
    // Loads the dictionary, then rebuilds table 0 from the "XML Name" column
    // and the namespaces.
    int32_t FromExtractFormat(BitstreamWorker* worker, const char* data, unsigned int length) override;
    // Fills this empty descriptor from another loaded standard dictionary,
    // with default XML properties (see xmldictionaryconvert.cpp);
    // postProcessDictionary has to run afterwards. 0xC0001519 when source is
    // null or not a standard dictionary, or this descriptor is not empty.
    int32_t FromDictionary(const DictionaryInfo* source) override;
    void DumpContents(FILE* file) const override;
    // Builds the standard and XML records and the message-set settings; once
    // per descriptor (0xC0001519 the second time).
    void postProcessDictionary() override;
    void release() override;

    // Whether name is the root tag name of the message set or of a message
    // (the stored name ends at its first blank).
    bool rootTagNameMatch(const unsigned short* name) const;
    // The logical type of the base type of a type; LT_NONE for -1 or a type
    // without a base. 0xC000157E when the base id names no type.
    ELogicalType getBaseLogicalType(int32_t typeIndex) const;

    // Checked access to the XML records by row (0xC000157E outside them).
    const prf_XML_TAG_DEFINITION& prf_getXMLTagDefinition(int i) const
    {
        return iXMLTagDefinitions.get(static_cast<unsigned int>(i));
    }
    const prf_XML_TYPEMEMBER_DEFINITION& prf_getXMLTypeMemberDefinition(int i) const
    {
        return iXMLTypeMemberDefinitions.get(static_cast<unsigned int>(i));
    }
    const CheckedVector<prf_XML_TAG_DEFINITION>& getXMLTagDefinitions() const { return iXMLTagDefinitions; }
    const CheckedVector<prf_XML_TYPEMEMBER_DEFINITION>& getXMLTypeMemberDefinitions() const
    {
        return iXMLTypeMemberDefinitions;
    }
    const prf_XML_MSET_DEFINITION& getXMLMsgSetDefinition() const { return iXMLMsgSet; }
    // The members of each type by XML name, built with the records.
    const XMLMemberNameIndex& getMemberNameIndex() const { return iMemberNames; }
    // What parse items ask of each member, element and type row, built with
    // the records.
    const XMLRowFactsTable& getRowFacts() const { return iRowFacts; }

    const XMLMsgSetDefs& getXMLMsgSetDefs() const { return iXMLMsgSetDefs; }
    const XMLTagDefs& getXMLTagDefs() const { return iXMLTagDefs; }
    const XMLStructDefs& getXMLStructDefs() const { return iXMLStructDefs; }
    const XMLNamespaceDefs& getXMLNamespaceDefs() const { return iXMLNamespaceDefs; }
    // Table 0: its entry count and entry i (checked).
    int32_t getElementNameIndexCount() const { return iElementNameToTagIndex.getRowCount(); }
    int32_t getElementNameIndexEntry(int32_t i) const;

    // The namespace flag of the message-set row (0 without one).
    int32_t getNamespaceFlag() const;
    // Namespaces are processed exactly when the dictionary version is 4 or
    // more and the message set's namespace flag is 1.
    bool namespacesEnabled() const { return getDictionaryVersion() >= 4 && getNamespaceFlag() == 1; }
    // The dictionary version from which global attributes are told apart
    // from global elements (a row's attribute flag counts); below it both
    // are read and written as elements.
    static constexpr int32_t GLOBAL_ATTRIBUTES_VERSION = 600;
    bool globalAttributesApart() const { return getDictionaryVersion() >= GLOBAL_ATTRIBUTES_VERSION; }

private:
    void buildStandardRecords();
    void buildElementNameIndex();
    // How the tables the base just loaded are laid out, by the entry sizes
    // the buffer gave them.
    enum class LoadedLayout { XML, STANDARD, OTHER };
    LoadedLayout loadedLayout() const;

    DictTableRefBase iElementNameToTagIndex;
    XMLMsgSetDefs iXMLMsgSetDefs;
    XMLTagDefs iXMLTagDefs;
    XMLStructDefs iXMLStructDefs;
    XMLNamespaceDefs iXMLNamespaceDefs;
    CheckedVector<prf_XML_TYPEMEMBER_DEFINITION> iXMLTypeMemberDefinitions;
    CheckedVector<prf_XML_TAG_DEFINITION> iXMLTagDefinitions;
    prf_XML_MSET_DEFINITION iXMLMsgSet;
    XMLMemberNameIndex iMemberNames;
    XMLRowFactsTable iRowFacts;
    bool iPostProcessed;
    // While FromQLBuffer loads: the entry size the buffer gives each table
    // (0: not in the buffer), and post-processing waits for the layout.
    std::vector<unsigned int> iStoredEntrySizes;
    bool iLoading;
};

#endif
