// The writer's set-up and the document frame around the message tree. The
// tree walk is in xmlwritertree.cpp, the output of elements, attributes and
// values in xmlwriteroutput.cpp.
#include "xmlwriter.h"

#include "cpunicodeconverter.h"
#include "fimessagetree.h"
#include "messageproperties.h"
#include "textbufferwriter.h"
#include "writeitem.h"
#include "xmlconstants.h"
#include "xmldictionaryinfo.h"
#include "xmlmessages.h"
#include "xmlprefixmanager.h"
#include "xmlprinter.h"
#include "xmlworkerinfo.h"
#include "xmlwriterwalk.h"
#include "vornthrow.h"

#include <cstring>

namespace {

// "1." followed by digits: the only versions a declaration can name.
bool isVersionNumber(const unsigned short* v)
{
    // The tests run left to right and stop at the first mismatch, so a null or short text is not
    // read past its terminating 0. "1." alone is refused because a digit has to follow.
    if (!v || v[0] != '1' || v[1] != '.' || !v[2]) return false;
    // Digits must run to the end of the text: "1.0" and "1.10" pass, while "1.x" and "1.1 " with a
    // trailing blank do not.
    for (v += 2; *v; ++v)
        if (*v < '0' || *v > '9') return false;
    return true;
}

// Version 1.1, whose characters a reader takes by other rules; any other
// version a declaration can name reads as 1.0.
bool isVersion11(const unsigned short* v) { return v[0] == '1' && v[1] == '.' && v[2] == '1' && !v[3]; }

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

// Tested before each debug item is built, so that with debugging off neither the item nor its
// texts cost anything.
inline bool debugOn() { return VornLog::isActive(VornLog::DebugEntry); }

// A document-start property that counts: a string that is not null.
const PWFData* stringProperty(const WorkerInfoPtr& info, int32_t key)
{
    // Missing info, a null value and a value of another type all give null, so a caller has one
    // test to make before it turns to its next source.
    if (info.isNull()) return nullptr;
    const PWFData& value = info->getDataProperty(key);
    if (value.isNull() || value.getDataLogicalType() != LT_STRING) return nullptr;
    return &value;
}

}  // namespace

// The default for the clock pointer. outputZDLComment asks for the time through that pointer, so
// another function put there decides the date that is written.
std::time_t XMLWriter::systemClock() { return std::time(nullptr); }

// Namespaces start switched off and no dictionary or tree is set. The text writer, the output and
// the printer are not made here: write() builds a new set for each tree it writes.
XMLWriter::XMLWriter(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner),
      messageInfo(nullptr),
      descriptor(nullptr),
      messageTree(nullptr),
      namespacesOn(false),
      prefixManager(nullptr),
      subTree(false),
      xsiTypePolicy(0),
      inAttributeValue(false),
      attributeNames(new AttributeNames),
      clock(&systemClock)
{
    if (debugOn()) VornLog::FastDebugEntryItem(this, "XMLWriter::XMLWriter", true) << end;
    // prefixManagers owns the managers, and prefixManager points at its last entry. Whatever
    // changes the vector has to set the pointer again.
    prefixManager = new XMLPrefixManager(owner);
    prefixManagers.push_back(prefixManager);
    if (debugOn()) VornLog::FastDebugExitItem(this, "XMLWriter::XMLWriter", true) << end;
}

XMLWriter::~XMLWriter()
{
    if (debugOn()) VornLog::FastDebugEntryItem(this, "XMLWriter::~XMLWriter", true) << end;
    // The output goes before the text writer it points to without owning. Destroying it converts
    // nothing: text still pending after a failed write is dropped.
    output.reset();
    textWriter.reset();
    printer.reset();
    // Each manager is deleted once, through the vector. prefixManager is one of these entries and
    // needs no delete of its own.
    while (!prefixManagers.empty()) {
        delete prefixManagers.back();
        prefixManagers.pop_back();
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, "XMLWriter::~XMLWriter", true) << end;
}

// Hands the message set's preferred prefixes to the current prefix manager. It reads descriptor
// without a test, so callers make sure that it is set, and it has to run after prefixManager
// points at the manager meant to receive them.
void XMLWriter::registerPreferredPrefixes()
{
    const XMLDictionaryInfo::XMLNamespaceDefs& namespaces = descriptor->getXMLNamespaceDefs();
    const StringTableRef& preferred = namespaces.preferredPrefixColumn();
    if (preferred.isNull()) return;
    for (int32_t row = 0; row < namespaces.getRowCount(); ++row) {
        const unsigned short* prefix = preferred[row];
        // A namespace with no preferred prefix, null or empty, is passed over rather than
        // registered with an empty one.
        if (!prefix || !prefix[0]) continue;
        const SMD_NAMESPACE_DEFINITION& ns = namespaces.getRow(row);
        prefixManager->addNamespace(VornWstring(ns.text), VornWstring(prefix));
    }
}

// Takes over the message info that write() later reads the code page and byte order from. The
// buffer and the second message info are not used.
void XMLWriter::initializeWrite(MessageInfo* info, const BitstreamBuffer*, const MessageInfo*, bool* flag)
{
    static const char* const function = "XMLWriter::initializeWrite";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;
    messageInfo = info;
    if (flag) *flag = true;
    // Relies on namespacesOn as setNamespaceInfo left it. A call of that method with push false
    // can switch namespaces on without registering the preferred prefixes, and this line then
    // supplies them.
    if (namespacesOn && descriptor) registerPreferredPrefixes();
    // With subTree set, write() puts out the tree alone: no declaration, DOCTYPE, comment or
    // enclosing root element.
    if (messageSubTreeMode(info)) subTree = true;
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << subTree << end;
}

void XMLWriter::setConverterDateTimeProperties()
{
    static const char* const function = "XMLWriter::setConverterDateTimeProperties";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;
    // The settings below are read through the descriptor, so a missing dictionary is reported as
    // an internal error before it is dereferenced.
    if (!descriptor)
        VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                   "setConverterDateTimeProperties() called when dictionary not initialised");
    const prf_XML_MSET_DEFINITION& set = descriptor->getXMLMsgSetDefinition();
    converter.setDateTimeProperties(set.centuryWindow, set.defaultTimeZoneId.c_str(), set.firstDayOfWeek.c_str(),
                                    set.firstWeekOfYear, set.allowLenientDatetimes, set.preserveUTCFormat);
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}

// Follows a change of dictionary: descriptor is expected to be the one that applies from here on,
// both for a push and for a pop. A push gives the new dictionary a prefix manager of its own, and
// a pop returns to the manager before it.
void XMLWriter::setNamespaceInfo(bool push)
{
    static const char* const function = "XMLWriter::setNamespaceInfo";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << push << end;
    if (!descriptor)
        VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                   "setNamespaceInfo() called when dictionary not initialised");
    const bool enabled = descriptor->namespacesEnabled();
    // A push under a dictionary without namespaces adds no manager. The pop below tests the old
    // namespacesOn, not enabled, to match that. Example: push with namespaces on (two managers),
    // push with them off (still two), pop back to the first dictionary (namespacesOn is false, so
    // nothing is removed, then it becomes true), pop again (one manager).
    if (push && enabled) {
        // The unique_ptr holds the manager until the vector has taken it, so a push_back that
        // throws leaks nothing. Ownership is released on the next line but one.
        std::unique_ptr<XMLPrefixManager> manager(new XMLPrefixManager(owner()));
        prefixManagers.push_back(manager.get());
        prefixManager = manager.release();
        registerPreferredPrefixes();
        prefixManager->addLevel();
    } else if (!push && namespacesOn && prefixManagers.size() > 1) {
        // The first manager stays whatever the host pops: the writer always
        // has one to write with.
        delete prefixManagers.back();
        prefixManagers.pop_back();
        // Until this line prefixManager still points at the manager just deleted.
        prefixManager = prefixManagers.back();
    }
    // Compared before namespacesOn is overwritten, since afterwards the change could not be seen.
    // A push or pop that leaves the setting as it was keeps the remembered names.
    if (enabled != namespacesOn) forgetNames();
    namespacesOn = enabled;
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << namespacesOn << end;
}

// Writes the whole message tree to out and returns how much out has grown. The document start, the
// tree and the document end all go through the one output built here. When a step throws, what has
// already been converted stays in out.
int32_t XMLWriter::write(WritableBitstreamBuffer* out, const std::vector<int32_t>*, int32_t)
{
    static const char* const function = "XMLWriter::write";
    const bool tracing = VornLog::isTraceActive();
    if (tracing) VornLog::FastEntryItem(this, function, true) << end;
    if (tracing && messageInfo)
        VornLog::FastTraceItem(this, function, true)
            << "CCSDI and Encoding from message properties" << "ccsid"
            << messageInfo->getProperty(MESSAGE_PROPERTY_CCSID) << "encoding"
            << messageInfo->getProperty(MESSAGE_PROPERTY_ENCODING) << end;
    const int32_t ccsid = messageCcsid(messageInfo);
    const int32_t endian = messageEndian(messageInfo);
    if (tracing) {
        VornLog::FastTraceItem(this, function, true) << "ccsid = " << ccsid << end;
        VornLog::FastTraceItem(this, function, true) << "endian = " << endian << end;
    }

    // Names are known good by their addresses only within one write.
    forgetNames();

    // Without a tree the iterator is a default one, so no tree and an empty tree take the same way
    // out: 0 is returned and out is left untouched.
    FITreeIterator root = messageTree ? messageTree->getRootIterator() : FITreeIterator();
    if (root.isNull()) {
        if (tracing) {
            VornLog::FastTraceItem(this, function, true) << "Message tree empty. Nothing will be written" << end;
            VornLog::FastExitItem(this, function, true) << "length = " << 0 << end;
        }
        return 0;
    }

    // out may already hold data. If it stands at 120 here and at 500 after the flush, the result
    // is 380.
    const int32_t start = out->getLength();
    // The printer points to the output and the output to the text writer, so they are taken down
    // in that order and built again in reverse. Dropping the old output also drops text left
    // pending by a write that failed.
    printer.reset();
    output.reset();
    textWriter.reset();
    textWriter.reset(new TextBufferWriter(out, ccsid, endian));
    output.reset(new XMLTextOutput(textWriter.get()));
    // Indentation is off, so indent() and unindent() keep count of the depth but write no line
    // breaks, and the newlines that depend on getIndentOn() are left out.
    printer.reset(new XMLPrinter(output.get(), false));
    // Both are set back so that a write does not depend on the state in which the last one ended.
    // The policy stays 0 during the document start and is taken from the message after it.
    xsiTypePolicy = 0;
    inAttributeValue = false;

    MsgWriteItem message(owner(), descriptor, root);
    ScopeGuard documentScope(namespacesOn ? prefixManager : nullptr);
    if (!subTree) outputDocumentStart(message);
    xsiTypePolicy = message.getOutputXsiTypePolicy();
    writeTree(root, message);
    if (!subTree) outputDocumentEnd(message);
    // Short pieces may still wait in the output's pending text. Without this flush they would be
    // missing from out and from the length computed below.
    output->flush();
    documentScope.close();

    const int32_t length = out->getLength() - start;
    if (tracing) {
        VornLog::FastTraceItem(this, function, true) << "Write complete." << end;
        VornLog::FastExitItem(this, function, true) << "length = " << length << end;
    }
    return length;
}

// For this and the next two settings, no dictionary means false, so the declaration, the DOCTYPE
// and the comment are written by default.
bool XMLWriter::getSuppressXMLDecl() const
{
    return descriptor && descriptor->getXMLMsgSetDefinition().suppressXMLDeclaration;
}

bool XMLWriter::getSuppressDocType() const
{
    return descriptor && descriptor->getXMLMsgSetDefinition().suppressDocType;
}

bool XMLWriter::getSuppressZDLComment() const
{
    return descriptor && descriptor->getXMLMsgSetDefinition().suppressTimestampComment;
}

// Here the default works the other way round: without a dictionary the root element gets no
// project dependencies.
bool XMLWriter::getEnableVersioningSupport() const
{
    return descriptor && descriptor->getXMLMsgSetDefinition().enableVersioningSupport;
}

// The message set's version comes first, then the one the message was read with, then 1.0. The
// text is returned unchecked, and outputDocumentStart tests its form. The pointer belongs to the
// source it came from, so the caller must neither free it nor keep it longer than that source.
const unsigned short* XMLWriter::getXMLVersion(const WorkerInfoPtr& documentStart) const
{
    if (descriptor) {
        const StringTableRef& column =
            descriptor->getXMLMsgSetDefs().column(XMLDictionaryInfo::XMLMsgSetDefs::XML_VERSION_KEY);
        if (!column.isNull()) {
            // Only a null entry falls through to the message's version. An empty text is returned
            // as it is, fails the caller's test and ends as 1.0.
            if (const unsigned short* version = column[0]) return version;
        }
    }
    if (const PWFData* version = stringProperty(documentStart, XMLStartMsgInfo::VERSION))
        return version->getStringValue();
    return XML_VERSION_1_0.c_str();
}

// Gives the name for the encoding attribute, or an empty text when the attribute is to be left
// out. The name is asked of the converter that writes the output, so the declaration agrees with
// the bytes that follow.
VornWstring XMLWriter::getXMLEncoding(const WorkerInfoPtr&) const
{
    bool named;
    if (descriptor) {
        const StringTableRef& column =
            descriptor->getXMLMsgSetDefs().column(XMLDictionaryInfo::XMLMsgSetDefs::SUPPRESS_XML_ENCODING);
        // With a dictionary the encoding is named only if the column exists and its first value is
        // 0. A missing column counts as suppressed.
        named = !column.isNull() && column.get()->GetIntValue(0) == 0;
    } else {
        const int32_t ccsid = textWriter->getCodepage();
        named = ccsid != 1200 && ccsid != 1208;
    }
    if (!named) return VornWstring();
    // ICU functions do nothing when handed a status that already holds a failure, so it must start
    // as U_ZERO_ERROR.
    UErrorCode status = U_ZERO_ERROR;
    const char* name = textWriter->getConverter()->getName(status);
    VornWstring text;
    if (!name || U_FAILURE(status)) return text;
    unsigned short units[100];
    // Goes in as the room in units and comes back as the number of units converted. A result of 0
    // or less leaves the text empty.
    int length = 100;
    CPUnicodeConverter::fromLocalToUnicode(units, &length, name, static_cast<int>(std::strlen(name)));
    if (length > 0) text.assignInternal(units, static_cast<unsigned int>(length), 0);
    return text;
}

const unsigned short* XMLWriter::getStandalone(const WorkerInfoPtr& documentStart) const
{
    // With a dictionary its value is final, even when empty: unlike the version, the message's own
    // value is not consulted then. The caller leaves the attribute out for null and for empty.
    if (descriptor) return descriptor->getXMLMsgSetDefinition().standalone.c_str();
    if (const PWFData* standalone = stringProperty(documentStart, XMLStartMsgInfo::STANDALONE))
        return standalone->getStringValue();
    return nullptr;
}

// A message set without its own boolean texts writes the defaults: written
// empty, a false value would read back as true (the reader takes the empty
// text for the empty true text first).
const unsigned short* XMLWriter::getBoolTrue() const
{
    if (descriptor && descriptor->getXMLMsgSetDefinition().booleanTrueValue.length() > 0)
        return descriptor->getXMLMsgSetDefinition().booleanTrueValue.c_str();
    return defaultBoolTrueValue.c_str();
}

const unsigned short* XMLWriter::getBoolFalse() const
{
    if (descriptor && descriptor->getXMLMsgSetDefinition().booleanFalseValue.length() > 0)
        return descriptor->getXMLMsgSetDefinition().booleanFalseValue.c_str();
    return defaultBoolFalseValue.c_str();
}

// Writes everything that precedes the message tree, in the order XML demands: byte-order mark,
// declaration, the message's prefix text, DOCTYPE, comment, then the start tag of the enclosing
// root element if there is one. It needs the output and printer that write() has built.
void XMLWriter::outputDocumentStart(MsgWriteItem& root)
{
    static const char* const function = "XMLWriter::outputDocumentStart";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;
    XMLTextOutput* w = output.get();
    const WorkerInfoPtr documentStart = messageTree->getDocumentStartInfo();

    // When the declaration is suppressed, the byte-order mark is left out with it, and the output
    // keeps the 1.0 rules it was created with.
    if (!getSuppressXMLDecl()) {
        // The mark has to be the first thing in the document, so this comes before the first
        // append.
        if (CPUnicodeConverter::IsUnicode(textWriter->getCodepage()) && textWriter->getByteOrder() != -1)
            XMLPrinter::outputBOM(w);
        XMLPrinter::appendStr(w, XML_DECL_START_STR);
        // A declaration without its version is no XML, nor is one whose
        // version is not "1." and digits, which a parser may refuse:
        // such a version writes the default.
        const unsigned short* version = getXMLVersion(documentStart);
        // From here on version is not null and has at least three units, which isVersion11 reads
        // without testing. "1.2" is kept and written as it stands, but its texts are escaped by
        // the 1.0 rules.
        if (!isVersionNumber(version)) version = XML_VERSION_1_0.c_str();
        // Texts are escaped for the version a reader reads; without a
        // declaration (none written, or a sub-tree) that is 1.0.
        output->setXml11(isVersion11(version));
        {
            XMLPrinter::appendStr(w, XML_VERSION_ATTR_STR);
            XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
            XMLPrinter::appendStr(w, version, -1);
            XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
        }
        const VornWstring encoding = getXMLEncoding(documentStart);
        // An empty name would give encoding="", which is not well-formed, so the whole attribute
        // is left out. Version, encoding and standalone must stand in this order.
        if (encoding.length() > 0) {
            XMLPrinter::appendStr(w, XML_ENCODING_ATTR_STR);
            XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
            XMLPrinter::appendStr(w, encoding);
            XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
        }
        const unsigned short* standalone = getStandalone(documentStart);
        if (standalone && standalone[0]) {
            XMLPrinter::appendStr(w, XML_STANDALONE_ATTR_STR);
            XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
            XMLPrinter::appendStr(w, standalone, -1);
            XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
        }
        XMLPrinter::appendStr(w, XML_PI_END_STR);
        if (printer->getIndentOn()) XMLPrinter::appendStr(w, XML_NEWLINE_STR);
    }

    if (!documentStart.isNull()) {
        const PWFData& prefix = documentStart->getDataProperty(XMLStartMsgInfo::PREFIX);
        if (!prefix.isNull()) {
            if (prefix.getDataLogicalType() == LT_STRING) {
                if (prefix.getStringLength() > 0) {
                    if (debugOn())
                        VornLog::FastDebugTraceItem(this, function, true) << "Outputting prefix to doctype."
                                                                          << prefix.getDebugString() << end;
                    // Goes out unescaped, because it stands as markup between the declaration and
                    // the DOCTYPE. An unset or empty prefix writes nothing, and a value of another
                    // type is an error.
                    XMLPrinter::appendStr(w, prefix.getStringValue(), prefix.getStringLength());
                }
            } else if (prefix.getDataLogicalType() != LT_NONE) {
                VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR, "XML Worker Internal Error",
                           "Prefix must be a string.");
            }
        }
    }

    if (!getSuppressDocType()) {
        // Declared out here because subsetText may point into its storage until outputDocType has
        // returned.
        VornWstring subset;
        bool haveSubset = false;
        if (!documentStart.isNull()) {
            const PWFData& value = documentStart->getDataProperty(XMLStartMsgInfo::INTERNAL_SUBSET);
            if (!value.isNull()) {
                if (value.getDataLogicalType() == LT_STRING) {
                    if (value.getStringLength() > 0) {
                        // Copied because outputDocType takes no length and needs a text ending in
                        // 0, while the property gives a pointer and a length.
                        subset.assignInternal(value.getStringValue(), static_cast<unsigned int>(value.getStringLength()),
                                              0);
                        haveSubset = true;
                        if (debugOn())
                            VornLog::FastDebugTraceItem(this, function, true)
                                << "Using internal subset from input message" << end;
                    }
                } else if (value.getDataLogicalType() != LT_NONE) {
                    VORN_THROW(VornParserException, this, function, CP_XML_INTERNAL_ERROR,
                               "XML Worker Internal Error", "Internal subset must be a string.");
                }
            }
        }
        const unsigned short* subsetText = haveSubset ? subset.c_str() : nullptr;
        if (!haveSubset) {
            // The message set's subset is used only when the message brings none. An empty subset
            // in the message counts as none.
            subsetText = root.getDocTypeText();
            if (VornLog::isTraceActive())
                VornLog::FastTraceItem(this, function, true)
                    << (subsetText && subsetText[0] ? "Using internal subset from message set" : "No internal subset used")
                    << end;
        }
        // The DOCTYPE has to name the outermost element: the enclosing root element when one is
        // configured, otherwise the message's own element.
        const unsigned short* rootName = root.getRootElementName();
        const unsigned short* name = rootName && rootName[0] ? rootName : root.getXMLName();
        XMLPrinter::outputDocType(w, name, root.getPublicId(documentStart), root.getSystemId(documentStart),
                                  subsetText, printer->getIndentOn());
    }

    if (!getSuppressZDLComment()) outputZDLComment();

    if (const unsigned short* rootName = root.getRootElementName()) {
        // Goes one level deeper, which the unindent() in outputDocumentEnd takes back.
        printer->indent();
        XMLPrinter::appendStr(w, XML_LESSTHAN_STR);
        XMLPrinter::appendStr(w, rootName, -1);
        if (const unsigned short* rest = root.getRootElementRest()) {
            XMLPrinter::appendStr(w, XML_SPACE_STR);
            // The rest is raw text inside the start tag, so it must already be well-formed
            // attribute text.
            XMLPrinter::appendStr(w, rest, -1);
            printer->setSuppressIndent(true);
        }
        // The dependencies are written as namespace attributes, so they have to come before the
        // ">" that closes the tag.
        if (getEnableVersioningSupport()) outputProjectDependencies();
        XMLPrinter::appendStr(w, XML_GREATERTHAN_STR);
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}

void XMLWriter::outputDocumentEnd(MsgWriteItem& root)
{
    static const char* const function = "XMLWriter::outputDocumentEnd";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;
    const WorkerInfoPtr documentEnd = messageTree->getDocumentEndInfo();
    // The same condition as for the start tag, so the two tags are written or left out together.
    if (const unsigned short* rootName = root.getRootElementName()) {
        XMLTextOutput* w = output.get();
        printer->unindent();
        XMLPrinter::appendStr(w, XML_LESSTHAN_STR);
        XMLPrinter::appendStr(w, XML_FORWARDSLASH_STR);
        XMLPrinter::appendStr(w, rootName, -1);
        XMLPrinter::appendStr(w, XML_GREATERTHAN_STR);
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}

void XMLWriter::outputZDLComment()
{
    static const char* const function = "XMLWriter::outputZDLComment";
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;
    const std::time_t now = clock();
    // ctime_r asks for room for at least 26 characters.
    char date[64] = {0};
    // A clock so far off that the date does not fit the fixed form gives
    // no date rather than undefined text.
    if (!ctime_r(&now, date)) date[0] = 0;
    // The usual form, such as "Thu Jan  1 00:00:00 1970" with its line feed, has 25 characters, so
    // the line feed is units[24]. All units start as 0: the text is terminated in any case, and a
    // missing date leaves it empty.
    unsigned short units[28] = {0};
    int length = 28;
    CPUnicodeConverter::fromLocalToUnicode(units, &length, date, static_cast<int>(std::strlen(date)));
    if (length > 0) units[length - 1] = 0;  // the line feed ctime_r ends with
    XMLTextOutput* w = output.get();
    XMLPrinter::appendStr(w, XML_COMMENT_START_STR);
    XMLPrinter::appendStr(w, ZDL_COMMENT_START);
    XMLPrinter::appendStr(w, units, -1);
    XMLPrinter::appendStr(w, XML_COMMENT_END_STR);
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}

// Writes the string table's texts as namespace attributes into the root start tag, which must
// still be open. At dictionary level 1 the last row alone gives the default namespace. Otherwise
// row 0 does, and each later row links its text to the one before. Rows a, b, c give the default
// namespace a, then N1 for "a-b" and N2 for "b-c", each value behind ZDL_NAMESPACEATTR_PREFIX.
void XMLWriter::outputProjectDependencies()
{
    static const char* const function = "XMLWriter::outputProjectDependencies";
    if (!descriptor) return;
    if (debugOn()) VornLog::FastDebugEntryItem(this, function, true) << end;
    const DictTableWVLSRef<STRING_TABLE_ENTRY, 0>& rows = descriptor->iStringTableDefs;
    const int32_t count = rows.getRowCount();
    // The level comes from the base dictionary when there is one, but the rows are those of the
    // descriptor itself.
    const StdDictionaryInfo* base = descriptor->getBaseDictionary() ? descriptor->getBaseDictionary() : descriptor;
    if (base->getDictionaryLevel() == 1) {
        // An empty table would otherwise ask for row -1.
        if (count > 0) outputDefaultNamespace(rows.getRow(count - 1).text);
    } else {
        for (int32_t row = 0; row < count; ++row) {
            if (row == 0) {
                outputDefaultNamespace(rows.getRow(0).text);
                continue;
            }
            // The previous row's text first: reading a row refreshes its own
            // text pointer only.
            const unsigned short* previous = rows.getRow(row - 1).text;
            const unsigned short* text = rows.getRow(row).text;
            // One letter, room for 19 digits and the terminating 0 make 21 units, and an int32_t
            // needs at most 10 digits. The letter is needed because an XML name cannot begin with
            // a digit. The row number keeps the prefixes distinct, as a tag may not declare one
            // twice.
            unsigned short prefix[21] = {'N'};
            int32_t digits = 19;
            converter.StrFromInt32(row, prefix + 1, digits, SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS, false,
                                   JUST_LEFT, '0');
            prefix[1 + digits] = 0;
            outputNamespace(prefix, text, previous);
        }
    }
    if (debugOn()) VornLog::FastDebugExitItem(this, function, true) << end;
}

// Adds an attribute to a start tag that is still open, beginning with the space that separates it
// from what stands before. The name is escaped because it goes between double quotes.
void XMLWriter::outputDefaultNamespace(const unsigned short* name)
{
    WriterDebugScope debug(this, "XMLWriter::outputDefaultNamespace");
    XMLTextOutput* w = output.get();
    XMLPrinter::appendStr(w, XML_SPACE_STR);
    XMLPrinter::appendStr(w, XML_NAMESPACEATTR_STR);
    XMLPrinter::appendStr(w, XML_EQUAL_STR);
    XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
    XMLPrinter::appendReplaceAttrStr(w, ZDL_NAMESPACEATTR_PREFIX);
    XMLPrinter::appendReplaceAttrStr(w, name, -1);
    XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
}

// As outputDefaultNamespace, but for a prefix. The prefix is written unescaped, so it must be a
// valid XML name. In the value previous comes before name, the reverse of the parameter order:
// name "b" with previous "a" gives "a-b".
void XMLWriter::outputNamespace(const unsigned short* prefix, const unsigned short* name,
                                const unsigned short* previous)
{
    WriterDebugScope debug(this, "XMLWriter::outputNamespace");
    static const unsigned short kDash[] = {'-', 0};
    XMLTextOutput* w = output.get();
    XMLPrinter::appendStr(w, XML_SPACE_STR);
    XMLPrinter::appendStr(w, XML_NAMESPACEATTR_STR);
    XMLPrinter::appendStr(w, XML_COLON_STR);
    XMLPrinter::appendStr(w, prefix, -1);
    XMLPrinter::appendStr(w, XML_EQUAL_STR);
    XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
    XMLPrinter::appendReplaceAttrStr(w, ZDL_NAMESPACEATTR_PREFIX);
    XMLPrinter::appendReplaceAttrStr(w, previous, -1);
    XMLPrinter::appendStr(w, kDash, 1);
    XMLPrinter::appendReplaceAttrStr(w, name, -1);
    XMLPrinter::appendStr(w, XML_DOUBLEQUOTE_STR);
}
