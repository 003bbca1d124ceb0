#include "xmlprinter.h"

#include "cpunicodeconverter.h"
#include "textbufferwriter.h"
#include "xmlconstants.h"
#include "xmlhotpath.h"
#include "xmlmessages.h"
#include "vornthrow.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const kSourceFile = "rur/pwf/xml/xmlprinter";
constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

const VornWstring kLessThan = convertString(L"&lt;");
const VornWstring kGreaterThan = convertString(L"&gt;");
const VornWstring kAmpersand = convertString(L"&amp;");
const VornWstring kApostrophe = convertString(L"&apos;");
const VornWstring kQuotation = convertString(L"&quot;");
const VornWstring kTab = convertString(L"&#9;");
const VornWstring kLineFeed = convertString(L"&#10;");
const VornWstring kCarriageReturn = convertString(L"&#13;");
const VornWstring kCDataSplit = convertString(L"]]]]><![CDATA[>");
const VornWstring kApostropheStr = convertString(L"'");

// What a unit needs in escaped text.
enum CharClass : unsigned char {
    PLAIN = 0,
    LESS_THAN, GREATER_THAN, AMPERSAND, APOSTROPHE, QUOTATION,  // always replaced
    CARRIAGE_RETURN,                                            // replaced in content and attributes
    TAB, LINE_FEED,                                             // replaced in attributes
    REFERENCE,  // XML 1.1: a character reference (a control character, a line end)
    FORBIDDEN   // not a character of the version
};

// The classes of the ASCII units. XML 1.0 has no control characters but
// tab, line feed and carriage return, not even as references; XML 1.1 has
// every one but NUL, the others as references only (as DEL).
struct ClassTable {
    unsigned char cls[128];
    explicit ClassTable(bool xml11)
    {
        for (int u = 0; u < 128; ++u) cls[u] = u < 0x20 ? (xml11 && u > 0 ? REFERENCE : FORBIDDEN) : PLAIN;
        if (xml11) cls[0x7F] = REFERENCE;
        cls['\t'] = TAB;
        cls['\n'] = LINE_FEED;
        cls['\r'] = CARRIAGE_RETURN;
        cls['<'] = LESS_THAN;
        cls['>'] = GREATER_THAN;
        cls['&'] = AMPERSAND;
        cls['\''] = APOSTROPHE;
        cls['"'] = QUOTATION;
    }
};
const ClassTable kClasses(false);
const ClassTable kClasses11(true);

// The class of a unit from 0x80 up. Units 0xFFFE and 0xFFFF are not
// characters. XML 1.1 takes the C1 controls (0x80 to 0x9F) as references
// only, and reads next line (0x85) and line separator (0x2028) as line
// ends, which the text would lose: references too. Every other unit is
// written as it is (a lone surrogate is the code page converter's to
// refuse).
inline unsigned char highClass(unsigned short u, bool xml11)
{
    if (u >= 0xFFFE) return FORBIDDEN;
    if (xml11 && (u < 0xA0 || u == 0x2028)) return REFERENCE;
    return PLAIN;
}

inline unsigned char classOf(unsigned short u, bool xml11)
{
    return u < 0x80 ? (xml11 ? kClasses11 : kClasses).cls[u] : highClass(u, xml11);
}

const VornWstring& replacementOf(unsigned char cls)
{
    switch (cls) {
    case LESS_THAN: return kLessThan;
    case GREATER_THAN: return kGreaterThan;
    case AMPERSAND: return kAmpersand;
    case APOSTROPHE: return kApostrophe;
    case QUOTATION: return kQuotation;
    case TAB: return kTab;
    case LINE_FEED: return kLineFeed;
    default: return kCarriageReturn;
    }
}

// "&#N;" for a unit, into units (room for 8); its length.
int32_t referenceOf(unsigned short u, unsigned short* units)
{
    char digits[12];
    const int n = std::snprintf(digits, sizeof digits, "&#%u;", static_cast<unsigned>(u));
    for (int i = 0; i < n; ++i) units[i] = static_cast<unsigned char>(digits[i]);
    return n;
}

[[noreturn]] void invalidCharacter(const char* function, unsigned short unit, bool xml11)
{
    char code[8];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(unit));
    vornThrow<VornParserException>(nullptr, kSourceFile, __LINE__, function, "CP_XML_INVALID_OUTPUT_TEXT",
                                   CP_XML_INVALID_OUTPUT_TEXT,
                                   xml11 ? "XML Worker cannot write this text as XML 1.1"
                                         : "XML Worker cannot write this text as XML 1.0",
                                   xml11 ? "Character not allowed in XML 1.1" : "Character not allowed in XML 1.0",
                                   code);
}

// Writes the run of text from run up to the special unit at i, then what
// that unit of class cls stands for in escaped text: its replacement or its
// reference; refuses a unit the version does not have. Out of the loop
// below, which most units pass through untouched.
__attribute__((noinline)) void appendSpecial(XMLTextRun& out, const unsigned short* text, int32_t run, int32_t i,
                                             unsigned char cls, bool xml11, const char* function)
{
    const unsigned short u = text[i];
    if (cls == FORBIDDEN) {
        // The pieces escaped before the character's run stay written.
        out.finish();
        invalidCharacter(function, u, xml11);
    }
    out.add(text + run, i - run);
    if (cls == REFERENCE) {
        unsigned short reference[8];
        out.add(reference, referenceOf(u, reference));
    } else {
        out.add(replacementOf(cls));
    }
}

// Escapes n units into the writer, run by run, by the output's version.
// attribute: also tab and line feed. Runs between special units go out in
// one piece.
XML_WRITE_HOT
void appendEscaped(XMLTextRun& out, const unsigned short* text, int32_t n, bool attribute, const char* function)
{
    const bool xml11 = out.output().isXml11();
    const unsigned char* classes = (xml11 ? kClasses11 : kClasses).cls;
    int32_t run = 0;
    for (int32_t i = 0; i < n; ++i) {
        const unsigned short u = text[i];
        unsigned char cls;
        if (u < 0x80) {
            cls = classes[u];
            if (cls == PLAIN || (!attribute && (cls == TAB || cls == LINE_FEED))) continue;
        } else {
            // Most text above ASCII needs nothing whatever the version.
            if (u >= 0xA0 && u < 0x2028) continue;
            cls = highClass(u, xml11);
            if (cls == PLAIN) continue;
        }
        appendSpecial(out, text, run, i, cls, xml11, function);
        run = i + 1;
    }
    out.add(text + run, n - run);
}

void appendEscaped(XMLTextOutput* writer, const unsigned short* text, int32_t n, bool attribute,
                   const char* function)
{
    XMLTextRun out(writer);
    appendEscaped(out, text, n, attribute, function);
    out.finish();
}

// Refuses a unit the version does not have; literal: also one it takes
// only as a reference, which a literal without references cannot hold.
void checkCharacters(const unsigned short* text, int32_t n, const char* function, bool xml11, bool literal)
{
    for (int32_t i = 0; i < n; ++i) {
        const unsigned char cls = classOf(text[i], xml11);
        if (cls == FORBIDDEN || (literal && cls == REFERENCE)) invalidCharacter(function, text[i], xml11);
    }
}

// A unit that a character reference in an internal subset names and that
// XML 1.0 does not have, outside comments and processing instructions; 0
// for none. Only entity values and attribute defaults hold references, so
// only their units are read: a system or public identifier takes "&#1;" as
// the four characters it is. A reference that is no number names nothing
// here.
unsigned short subsetReferenceNot10(const unsigned short* subset)
{
    auto startsWith = [](const unsigned short* p, const char* text) {
        for (; *text; ++p, ++text)
            if (*p != static_cast<unsigned char>(*text)) return false;
        return true;
    };
    auto after = [&](const unsigned short* p, const char* end) {
        while (*p && !startsWith(p, end)) ++p;
        return *p ? p + std::strlen(end) : p;
    };
    // The unit a reference at p ("&#" digits ";" or "&#x" hex digits ";")
    // names when it is one XML 1.0 refuses, else 0.
    auto refused = [](const unsigned short* p) -> unsigned short {
        p += 2;
        const bool hex = *p == 'x';
        if (hex) ++p;
        uint32_t value = 0;
        bool digits = false;
        for (;; ++p, digits = true) {
            uint32_t digit;
            if (*p >= '0' && *p <= '9') digit = *p - '0';
            else if (hex && *p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
            else if (hex && *p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
            else break;
            value = value * (hex ? 16 : 10) + digit;
            if (value > 0x10FFFF) return 0;
        }
        if (!digits || *p != ';' || value > 0xFFFF) return 0;
        return classOf(static_cast<unsigned short>(value), false) == FORBIDDEN ? static_cast<unsigned short>(value)
                                                                              : 0;
    };
    const unsigned short* p = subset;
    while (*p) {
        if (startsWith(p, "<!--")) {
            p = after(p + 4, "-->");
        } else if (startsWith(p, "<?")) {
            p = after(p + 2, "?>");
        } else if (startsWith(p, "<!")) {
            // A declaration, up to its '>' outside its literals. Every
            // literal of an attribute list is a default; the literal of an
            // entity is its value when it follows the entity's name (an
            // optional '%' apart) at once, and an identifier after SYSTEM or
            // PUBLIC; a notation's are identifiers.
            const bool defaults = startsWith(p, "<!ATTLIST");
            const bool entity = startsWith(p, "<!ENTITY");
            int words = 0;  // the keyword, the name, SYSTEM or PUBLIC
            bool inWord = false;
            for (p += 2; *p && *p != '>';) {
                if (*p != '"' && *p != '\'') {
                    const bool wordUnit = *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '%';
                    if (wordUnit && !inWord) ++words;
                    inWord = wordUnit;
                    ++p;
                    continue;
                }
                const bool references = defaults || (entity && words == 2);
                inWord = false;
                const unsigned short quote = *p++;
                for (; *p && *p != quote; ++p)
                    if (references && p[0] == '&' && p[1] == '#')
                        if (const unsigned short unit = refused(p)) return unit;
                if (*p) ++p;
            }
            if (*p) ++p;
        } else {
            ++p;
        }
    }
    return 0;
}

bool present(const unsigned short* text) { return text && text[0] != 0; }

// The quote to enclose a literal in: a double quote unless the text holds
// one, then an apostrophe; null when it holds both.
const VornWstring* quoteFor(const unsigned short* text)
{
    bool doubleQuote = false, apostrophe = false;
    for (const unsigned short* p = text; *p; ++p) {
        doubleQuote = doubleQuote || *p == '"';
        apostrophe = apostrophe || *p == '\'';
    }
    if (!doubleQuote) return &XML_DOUBLEQUOTE_STR;
    if (!apostrophe) return &kApostropheStr;
    return nullptr;
}

// The characters a public identifier may hold (XML 1.0, PubidChar).
bool isPublicIdChar(unsigned short u)
{
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    if (u == 0x20 || u == 0x0D || u == 0x0A) return true;
    static const char kOthers[] = "-'()+,./:=?;!*#@$_%";
    for (const char* c = kOthers; *c; ++c)
        if (u == static_cast<unsigned char>(*c)) return true;
    return false;
}

[[noreturn]] void unquotable(const char* what, const unsigned short* text)
{
    vornThrow<VornParserException>(nullptr, kSourceFile, __LINE__, "XMLPrinter::outputDocType",
                                   "CP_XML_INVALID_OUTPUT_TEXT", CP_XML_INVALID_OUTPUT_TEXT,
                                   "XML Worker cannot write this text as XML 1.0", what, text);
}

void appendQuoted(XMLTextOutput* writer, const unsigned short* text, const VornWstring& quote)
{
    XMLPrinter::appendStr(writer, quote);
    XMLPrinter::appendStr(writer, text, -1);
    XMLPrinter::appendStr(writer, quote);
}

}  // namespace

const VornWstring XML_DOCTYPE_START_STR = convertString(L"<!DOCTYPE ");
const VornWstring XML_PUBLIC_STR = convertString(L" PUBLIC ");
const VornWstring XML_SYSTEM_STR = convertString(L" SYSTEM ");
const VornWstring XML_INTSUBSET_START_STR = convertString(L" [");
const VornWstring XML_INTSUBSET_END_STR = convertString(L"]");
const VornWstring XML_CDATA_START_STR = convertString(L"<![CDATA[");
const VornWstring XML_CDATA_END_STR = convertString(L"]]>");
const VornWstring XML_DECL_START_STR = convertString(L"<?xml");
const VornWstring XML_VERSION_ATTR_STR = convertString(L" version=");
const VornWstring XML_ENCODING_ATTR_STR = convertString(L" encoding=");
const VornWstring XML_STANDALONE_ATTR_STR = convertString(L" standalone=");
const VornWstring XML_PI_END_STR = convertString(L"?>");
const VornWstring XML_COMMENT_START_STR = convertString(L"<!--");
const VornWstring XML_COMMENT_END_STR = convertString(L"-->");
const VornWstring XML_PI_START_STR = convertString(L"<?");
const VornWstring XML_INDENT_STR = convertString(L"  ");

XMLTextOutput::XMLTextOutput(TextBufferWriter* writer)
    : iWriter(writer), iThreshold(writer->getThreshold() > 0 ? writer->getThreshold() : 0),
      iUnits(new unsigned short[static_cast<size_t>(iThreshold) + kRunCapacity])
{
}

void XMLTextOutput::append(const unsigned short* text, int32_t n)
{
    if (!text) return;
    if (n < 0) n = static_cast<int32_t>(VornWstring::stringLength(text));
    if (n > 0) commit(text, n);
}

void XMLTextOutput::flush()
{
    if (iPending == 0) return;
    iWriter->appendStr(iUnits.get(), iPending);
    // An open run's units lead the next pending text.
    if (iRun > 0) std::memmove(iUnits.get(), iUnits.get() + iPending, static_cast<size_t>(iRun) * sizeof(unsigned short));
    iPending = 0;
}

void XMLTextOutput::commit(const unsigned short* text, int32_t n)
{
    if (iPending + n > iThreshold) flush();
    if (n > iThreshold) {
        iWriter->appendStr(text, n);
        return;
    }
    unsigned short* at = iUnits.get() + iPending;
    if (iRun > 0) std::memmove(at + n, at, static_cast<size_t>(iRun) * sizeof(unsigned short));
    std::memcpy(at, text, static_cast<size_t>(n) * sizeof(unsigned short));
    iPending += n;
}

XML_WRITE_HOT
void XMLTextOutput::spillRun()
{
    const int32_t n = iRun;
    if (n == 0) return;
    if (iPending + n > iThreshold) flush();
    iRun = 0;
    // The units stand right behind the pending text already.
    if (n > iThreshold)
        iWriter->appendStr(iUnits.get() + iPending, n);
    else
        iPending += n;
}

XMLPrinter::XMLPrinter(XMLTextOutput* w, bool indentSwitch)
    : indentOn(indentSwitch), depth(0), suppressIndent(false), writer(w)
{
}

XML_WRITE_HOT
void XMLPrinter::indent()
{
    if (indentOn && !suppressIndent) {
        appendStr(writer, XML_NEWLINE_STR);
        for (int32_t i = 0; i < depth; ++i) appendStr(writer, XML_INDENT_STR);
    }
    ++depth;
    suppressIndent = false;
}

XML_WRITE_HOT
void XMLPrinter::unindent()
{
    --depth;
    if (indentOn && !suppressIndent) {
        appendStr(writer, XML_NEWLINE_STR);
        for (int32_t i = 0; i < depth; ++i) appendStr(writer, XML_INDENT_STR);
    }
    suppressIndent = false;
}

void XMLPrinter::appendStr(XMLTextOutput* writer, const unsigned short* text, int32_t n) { writer->append(text, n); }

void XMLPrinter::appendStr(XMLTextOutput* writer, const VornWstring& text)
{
    appendStr(writer, text.c_str(), static_cast<int32_t>(text.length()));
}

void XMLPrinter::appendReplaceStr(XMLTextOutput* writer, const unsigned short* text, int32_t n)
{
    if (!text) return;
    if (n < 0) n = static_cast<int32_t>(VornWstring::stringLength(text));
    appendEscaped(writer, text, n, false, "XMLPrinter::appendReplaceStr");
}

XML_WRITE_HOT
void XMLPrinter::appendReplaceStr(XMLTextRun& run, const unsigned short* text, int32_t n)
{
    if (!text) return;
    if (n < 0) n = static_cast<int32_t>(VornWstring::stringLength(text));
    appendEscaped(run, text, n, false, "XMLPrinter::appendReplaceStr");
}

void XMLPrinter::appendReplaceStr(XMLTextOutput* writer, const VornWstring& text)
{
    appendReplaceStr(writer, text.c_str(), static_cast<int32_t>(text.length()));
}

void XMLPrinter::appendReplaceAttrStr(XMLTextOutput* writer, const unsigned short* text, int32_t n)
{
    if (!text) return;
    if (n < 0) n = static_cast<int32_t>(VornWstring::stringLength(text));
    appendEscaped(writer, text, n, true, "XMLPrinter::appendReplaceAttrStr");
}

void XMLPrinter::appendReplaceAttrStr(XMLTextOutput* writer, const VornWstring& text)
{
    appendReplaceAttrStr(writer, text.c_str(), static_cast<int32_t>(text.length()));
}

void XMLPrinter::replaceSpecialChars(const VornWstring& in, VornWstring& out)
{
    static const unsigned short kSpecial[] = {'<', '>', '&', '\'', '"'};
    const unsigned short* text = in.c_str();
    const unsigned int n = in.length();
    checkCharacters(text, static_cast<int32_t>(n), "XMLPrinter::replaceSpecialChars", false, false);
    out.clear();
    out.reserve(n);
    unsigned int from = 0;
    for (;;) {
        const unsigned int at = in.find_first_of(kSpecial, from, 5);
        if (at == VornWstring::npos) break;
        out.appendInternal(text + from, at - from, 0);
        out.append(replacementOf(kClasses.cls[text[at]]));
        from = at + 1;
    }
    out.appendInternal(text + from, n - from, 0);
}

void XMLPrinter::outputCDataSection(XMLTextOutput* writer, const unsigned short* text)
{
    const int32_t n = text ? static_cast<int32_t>(VornWstring::stringLength(text)) : 0;
    const bool xml11 = writer->isXml11();
    checkCharacters(text, n, "XMLPrinter::outputCDataSection", xml11, false);
    appendStr(writer, XML_CDATA_START_STR);
    int32_t run = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (i + 2 < n && text[i] == ']' && text[i + 1] == ']' && text[i + 2] == '>') {
            // "]]" closes this section, ">" opens the next one.
            appendStr(writer, text + run, i - run);
            appendStr(writer, kCDataSplit);
            run = i + 3;
            i += 2;
        } else if (xml11 && classOf(text[i], true) == REFERENCE) {
            // A section holds no references: the character stands between
            // two sections.
            unsigned short reference[8];
            appendStr(writer, text + run, i - run);
            appendStr(writer, XML_CDATA_END_STR);
            appendStr(writer, reference, referenceOf(text[i], reference));
            appendStr(writer, XML_CDATA_START_STR);
            run = i + 1;
        }
    }
    appendStr(writer, text + run, n - run);
    appendStr(writer, XML_CDATA_END_STR);
}

void XMLPrinter::outputDocType(XMLTextOutput* writer, const unsigned short* name, const unsigned short* publicId,
                               const unsigned short* systemId, const unsigned short* subset, bool newlines)
{
    static const char* const function = "XMLPrinter::outputDocType";
    const bool withSystem = present(systemId);
    const bool withPublic = withSystem && present(publicId);
    const bool xml11 = writer->isXml11();
    // Both literals and the subset are checked before anything is written.
    // A subset read from an XML 1.1 document may name control characters
    // that XML 1.0 does not have.
    if (!xml11 && present(subset))
        if (const unsigned short unit = subsetReferenceNot10(subset)) invalidCharacter(function, unit, false);
    const VornWstring* systemQuote = nullptr;
    if (withSystem) {
        checkCharacters(systemId, static_cast<int32_t>(VornWstring::stringLength(systemId)), function, xml11, true);
        systemQuote = quoteFor(systemId);
        if (!systemQuote) unquotable("DOCTYPE system identifier holds both quotes", systemId);
    }
    const VornWstring* publicQuote = nullptr;
    if (withPublic) {
        for (const unsigned short* p = publicId; *p; ++p)
            if (!isPublicIdChar(*p)) unquotable("DOCTYPE public identifier holds a character it cannot", publicId);
        publicQuote = quoteFor(publicId);
    }
    appendStr(writer, XML_DOCTYPE_START_STR);
    appendStr(writer, name, -1);
    if (withPublic) {
        appendStr(writer, XML_PUBLIC_STR);
        appendQuoted(writer, publicId, *publicQuote);
        appendStr(writer, XML_SPACE_STR);
        appendQuoted(writer, systemId, *systemQuote);
    } else if (withSystem) {
        appendStr(writer, XML_SYSTEM_STR);
        appendQuoted(writer, systemId, *systemQuote);
    }
    if (present(subset)) {
        outputInternalSubsetBegin(writer);
        if (newlines) appendStr(writer, XML_NEWLINE_STR);
        appendStr(writer, subset, -1);
        if (newlines) appendStr(writer, XML_NEWLINE_STR);
        outputInternalSubsetEnd(writer);
    }
    appendStr(writer, XML_GREATERTHAN_STR);
}

void XMLPrinter::outputInternalSubsetBegin(XMLTextOutput* writer) { appendStr(writer, XML_INTSUBSET_START_STR); }

void XMLPrinter::outputInternalSubsetEnd(XMLTextOutput* writer) { appendStr(writer, XML_INTSUBSET_END_STR); }

void XMLPrinter::outputBOM(XMLTextOutput* writer)
{
    static const char* const function = "XMLPrinter::outputBOM";
    TextBufferWriter* text = writer->getWriter();
    const int32_t ccsid = text->getCodepage();
    const int32_t order = text->getByteOrder();
    const bool tracing = VornLog::isTraceActive();
    if (tracing) {
        VornLog::FastEntryItem(function, true) << static_cast<const void*>(text) << end;
        VornLog::FastTraceItem(function, true) << "Buffer parameters" << "codepage" << ccsid << "endian" << order
                                               << end;
    }
    const CPUnicodeConverter* converter = text->getConverter();
    const int32_t minBytes = converter->getMinBytesPerChar();
    if (CPUnicodeConverter::IsUnicode(ccsid) && order != -1 && minBytes != 1) {
        if (minBytes == 2 || minBytes == 4) {
            // The converter's own bytes for U+FEFF: a code page whose byte
            // order is fixed writes in that order whatever the message says,
            // and the mark has to match the text that follows.
            static const unsigned short kMark = 0xFEFF;
            char bytes[8];
            const int32_t count = converter->fromUnicodeToLocal(bytes, sizeof bytes, &kMark, 1);
            if (tracing) {
                const bool big = static_cast<unsigned char>(bytes[count - 1]) == 0xFF;
                VornLog::FastTraceItem(function, true)
                    << (big ? (minBytes == 2 ? "big endian 2 byte" : "big endian 4 byte")
                            : (minBytes == 2 ? "little endian 2 byte" : "little endian 4 byte"))
                    << end;
            }
            writer->flush();
            text->getOutputBuffer()->append(bytes, count);
        } else {
            VornLog::WarningItem warning(kSourceFile, __LINE__, function, VornLog::iDefaultLogSource,
                                         CP_XML_INTERNAL_ERROR);
            warning << "Unicode codepages should have a min bytes per char of either 2 or 4." << minBytes << ccsid;
        }
    }
    if (tracing) VornLog::FastExitItem(function, true) << end;
}
