// The lowest layer of the XML writer: markup and text into an output
// (XMLTextOutput) that hands it to a text buffer writer, which converts the
// UTF-16 units into the output code page.
//
// Short pieces gather in the output's pending text and are converted
// together; a piece longer than the writer's threshold goes straight to the
// output after the pending text. Output order is always the order of the
// calls.
//
// Everything the printer writes stays well-formed XML of the output's
// version (1.0 unless the output is set to 1.1) and reads back as the text
// it was given: value texts are escaped (appendReplaceStr for element
// content, appendReplaceAttrStr for attribute values), a CDATA section never
// ends early, a DOCTYPE identifier is always quoted with a quote it does not
// contain. XML 1.1 takes the control characters other than tab, line feed
// and carriage return only as references, and reads next line (U+0085) and
// line separator (U+2028) as line ends: those go as character references
// there ("&#133;"), in content, attribute values and between CDATA
// sections. A character the version cannot carry (in XML 1.0 a control
// character other than tab, line feed and carriage return; NUL, U+FFFE,
// U+FFFF in both; in a DOCTYPE identifier, which knows no references, any
// character XML 1.1 takes only as a reference) is refused with 0xC0001524;
// what was appended before it stays in the output. Names and raw markup
// (appendStr) are written as they are.
//
// Every operation but indent and unindent is static and takes the output
// to write to, which the printer never owns.
#ifndef XMLPRINTER_H
#define XMLPRINTER_H

#include "vornwstring.h"

#include <cstdint>
#include <memory>

class TextBufferWriter;
class XMLTextOutput;
class XMLTextRun;

// True for an empty text. Most prefixes and namespaces the writer meets are
// the empty string without storage, which tells without a call; only a text
// with storage has its length read.
inline bool isEmptyText(const VornWstring& text) { return text.word() == 0 || text.length() == 0; }

// Markup texts of the printer and the writer.
extern const VornWstring XML_DOCTYPE_START_STR;       // "<!DOCTYPE "
extern const VornWstring XML_PUBLIC_STR;              // " PUBLIC "
extern const VornWstring XML_SYSTEM_STR;              // " SYSTEM "
extern const VornWstring XML_INTSUBSET_START_STR;     // " ["
extern const VornWstring XML_INTSUBSET_END_STR;       // "]"
extern const VornWstring XML_CDATA_START_STR;         // "<![CDATA["
extern const VornWstring XML_CDATA_END_STR;           // "]]>"
extern const VornWstring XML_DECL_START_STR;          // "<?xml"
extern const VornWstring XML_VERSION_ATTR_STR;        // " version="
extern const VornWstring XML_ENCODING_ATTR_STR;       // " encoding="
extern const VornWstring XML_STANDALONE_ATTR_STR;     // " standalone="
extern const VornWstring XML_PI_END_STR;              // "?>"
extern const VornWstring XML_COMMENT_START_STR;       // "<!--"
extern const VornWstring XML_COMMENT_END_STR;         // "-->"
extern const VornWstring XML_PI_START_STR;            // "<?"
extern const VornWstring XML_INDENT_STR;              // two spaces

// The text of one write on its way to the text buffer writer, which
// converts it into the output code page. Short pieces wait in a pending text
// and are converted together; once a piece would take the pending text past
// the writer's threshold, the pending text goes out first, and a piece longer
// than the threshold goes straight out after it. That is the text buffer
// writer's own rule, so the output holds the same bytes at every point of a
// write (a failed one included); the pending text here is a plain array,
// where each append to the writer's costs a string operation.
//
// All text of a write goes through one output; the writer's own pending
// text stays empty.
class XMLTextOutput {
public:
    // An output for writer (not owned), with the writer's threshold.
    explicit XMLTextOutput(TextBufferWriter* writer);
    // n units as they are (n < 0: up to the terminating 0; null: nothing).
    void append(const unsigned short* text, int32_t n);
    void append(const VornWstring& text) { append(text.c_str(), static_cast<int32_t>(text.length())); }
    // Converts the pending text into the writer's output buffer; nothing
    // for none. An open run stays open.
    void flush();
    TextBufferWriter* getWriter() const { return iWriter; }
    int32_t getThreshold() const { return iThreshold; }
    int32_t getPendingLength() const { return iPending; }
    // The XML version the escaping follows: 1.1 when set, else 1.0.
    void setXml11(bool on) { iXml11 = on; }
    bool isXml11() const { return iXml11; }

private:
    friend class XMLTextRun;
    XMLTextOutput(const XMLTextOutput&) = delete;
    XMLTextOutput& operator=(const XMLTextOutput&) = delete;
    static constexpr int32_t kRunCapacity = 256;
    // The rule above for n units (n > 0) that are not in the array; an open
    // run's units stay behind them.
    void commit(const unsigned short* text, int32_t n);
    // The open run's units as one piece, by the same rule.
    void spillRun();

    TextBufferWriter* iWriter;
    int32_t iThreshold;
    // The pending text (iPending units), then the open run's (iRun units):
    // room for the threshold and a full run.
    std::unique_ptr<unsigned short[]> iUnits;
    int32_t iPending = 0;
    int32_t iRun = 0;
    bool iXml11 = false;
};

class XMLPrinter {
public:
    // A printer writing to writer (not owned); with indent, start and end
    // tags go on lines of their own, two spaces deeper per level.
    XMLPrinter(XMLTextOutput* writer, bool indent);

    // Before a start tag: unless indentation is off or suppressed, a line
    // break and depth steps; then one level deeper. Clears the suppression.
    void indent();
    // Before an end tag: one level up; then, unless indentation is off or
    // suppressed, a line break and depth steps. Clears the suppression.
    void unindent();
    // One level up without any output (the end of an empty-element tag).
    void dropDepth() { --depth; }
    // Makes the next indent or unindent write no line break (set after text
    // content, so that the end tag follows the text directly).
    void setSuppressIndent(bool on) { suppressIndent = on; }
    bool getSuppressIndent() const { return suppressIndent; }
    bool getIndentOn() const { return indentOn; }
    int32_t getDepth() const { return depth; }
    XMLTextOutput* getOutput() const { return writer; }

    // n units of text (n < 0: up to the terminating 0), unescaped; a null
    // text writes nothing.
    static void appendStr(XMLTextOutput* writer, const unsigned short* text, int32_t n);
    static void appendStr(XMLTextOutput* writer, const VornWstring& text);
    // The same escaped as element content: the five special characters as
    // entity references, a carriage return as "&#13;" (a parser would read
    // a raw one as a line feed), in XML 1.1 the characters it takes only as
    // references as such.
    static void appendReplaceStr(XMLTextOutput* writer, const unsigned short* text, int32_t n);
    static void appendReplaceStr(XMLTextOutput* writer, const VornWstring& text);
    // The same into a run; a character the version cannot carry sends the
    // run's earlier pieces out before the error.
    static void appendReplaceStr(XMLTextRun& run, const unsigned short* text, int32_t n);
    // The same escaped as an attribute value between double quotes: as
    // content, and tab and line feed as "&#9;" and "&#10;" too, which a
    // parser would otherwise turn into blanks.
    static void appendReplaceAttrStr(XMLTextOutput* writer, const unsigned short* text, int32_t n);
    static void appendReplaceAttrStr(XMLTextOutput* writer, const VornWstring& text);
    // out becomes in with the five special characters replaced by "&lt;",
    // "&gt;", "&amp;", "&apos;" and "&quot;"; 0xC0001524 for a character
    // XML 1.0 cannot carry (it knows no output, so no version).
    static void replaceSpecialChars(const VornWstring& in, VornWstring& out);
    // "<![CDATA[", the text up to its terminating 0, "]]>". A "]]>" inside
    // the text ends the section after "]]" and starts a new one before ">",
    // and in XML 1.1 a character taken only as a reference stands as one
    // between two sections, so the text reads back unchanged.
    static void outputCDataSection(XMLTextOutput* writer, const unsigned short* text);
    // "<!DOCTYPE name", " PUBLIC" with the public and system identifiers
    // when both are given (not null, not empty), else " SYSTEM" with the
    // system identifier when given, the internal subset in " [" and "]"
    // when given (on lines of its own with newlines), ">". Each identifier
    // is quoted with double quotes, or with apostrophes when it holds a
    // double quote; 0xC0001524 for a system identifier that holds both and
    // for a public identifier with a character a public identifier cannot
    // have, and in XML 1.0 for a subset whose literals name a character
    // XML 1.0 does not have (a subset read from XML 1.1). The name and the
    // subset are written as they are.
    static void outputDocType(XMLTextOutput* writer, const unsigned short* name, const unsigned short* publicId,
                              const unsigned short* systemId, const unsigned short* subset, bool newlines);
    static void outputInternalSubsetBegin(XMLTextOutput* writer);
    static void outputInternalSubsetEnd(XMLTextOutput* writer);
    // The byte-order mark of a UTF-16 or UTF-32 output code page (whose
    // converter writes at least 2 bytes a character), in the byte order the
    // converter writes, straight into the output after the pending text.
    // Nothing for another code page, for UTF-8 and for byte order -1; an
    // event-log warning for a Unicode code page of another width.
    static void outputBOM(XMLTextOutput* writer);

private:
    bool indentOn;
    int32_t depth;
    bool suppressIndent;
    XMLTextOutput* writer;
};

// Short pieces gathered into one text, so that they go to the pending text
// in one append instead of one per piece. Longer than its room, the
// gathered pieces go out first (the same units either way). What was added
// goes out only with finish(): call it before anything else writes to the
// output and before an error is thrown. The units wait behind the output's
// pending text; one run at a time is open on an output.
class XMLTextRun {
public:
    explicit XMLTextRun(XMLTextOutput* output) : iOut(*output) {}
    XMLTextRun& add(const unsigned short* text, int32_t n)
    {
        if (n <= 0) return *this;
        if (iOut.iRun + n > XMLTextOutput::kRunCapacity) {
            iOut.spillRun();
            if (n > XMLTextOutput::kRunCapacity) {
                iOut.commit(text, n);
                return *this;
            }
        }
        unsigned short* at = iOut.iUnits.get() + iOut.iPending + iOut.iRun;
        for (int32_t i = 0; i < n; ++i) at[i] = text[i];
        iOut.iRun += n;
        return *this;
    }
    XMLTextRun& add(const VornWstring& text) { return add(text.c_str(), static_cast<int32_t>(text.length())); }
    const XMLTextOutput& output() const { return iOut; }
    XMLTextRun& add(unsigned short unit) { return add(&unit, 1); }
    // A name with its prefix: "prefix:" when there is one, then the name
    // up to its terminating 0.
    XMLTextRun& name(const VornWstring& prefix, const unsigned short* name)
    {
        return this->name(prefix, name, VornWstring::stringLength(name));
    }
    // The same for a name of length units.
    XMLTextRun& name(const VornWstring& prefix, const unsigned short* name, uint32_t length)
    {
        if (!isEmptyText(prefix)) add(prefix).add(u':');
        return add(name, static_cast<int32_t>(length));
    }
    void finish() { iOut.spillRun(); }

private:
    XMLTextRun(const XMLTextRun&) = delete;
    XMLTextRun& operator=(const XMLTextRun&) = delete;
    XMLTextOutput& iOut;
};

#endif
