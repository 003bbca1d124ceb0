/*
 * Parses XML bytes in memory with a Xerces SAX2 reader and turns the events into a flat list of
 * text lines that can be compared. xmlInfoset sets up the reader and registers one Recorder as its
 * content, lexical, declaration and error handler and its entity resolver. The callbacks append to
 * the caller's vector, while character data collects in a buffer until the next markup event or
 * the end of the parse. Any reported problem is thrown out of the parse and replaces the collected
 * lines with a single error line, which xmlWellFormedError looks for.
 */
#include "xmlinfoset.h"

#include "vornwstring.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/EntityResolver.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DeclHandler.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace xercesc;

namespace {

// A null pointer gives an empty string, so callers can pass optional values such as identifiers
// unchecked.
std::string utf8(const XMLCh* text)
{
    if (!text) return std::string();
    const unsigned short* units = reinterpret_cast<const unsigned short*>(text);
    return vornToUtf8(units, VornWstring::stringLength(units));
}

// The length counts 16-bit units, not characters: a surrogate pair counts as two.
std::string utf8(const XMLCh* text, XMLSize_t length)
{
    return vornToUtf8(reinterpret_cast<const unsigned short*>(text), static_cast<unsigned int>(length));
}

// True for an empty string too, since nothing is found outside the four XML white space
// characters.
bool blank(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Holds references to the options and the line vector, so both must outlive it.
class Recorder : public DefaultHandler {
public:
    Recorder(const InfosetOptions& options, std::vector<std::string>& lines) : iOptions(options), iLines(lines) {}

    void startElement(const XMLCh* const uri, const XMLCh* const localname, const XMLCh* const qname,
                      const Attributes& attrs) override
    {
        flushText();
        iLines.push_back("start " + name(uri, localname, qname));
        // Gathered apart from iLines so that the sort moves only this element's lines. Attribute
        // order carries no meaning in XML: b="2" a="1" and a="1" b="2" give the same list.
        std::vector<std::string> attributes;
        for (XMLSize_t i = 0; i < attrs.getLength(); ++i)
            attributes.push_back("attr " + name(attrs.getURI(i), attrs.getLocalName(i), attrs.getQName(i)) + "=" +
                                 utf8(attrs.getValue(i)));
        std::sort(attributes.begin(), attributes.end());
        iLines.insert(iLines.end(), attributes.begin(), attributes.end());
    }
    void endElement(const XMLCh* const, const XMLCh* const, const XMLCh* const) override
    {
        flushText();
        iLines.push_back("end");
    }
    // The parser may split one run of text over several calls, so pieces are only appended here;
    // flushText writes the joined line.
    void characters(const XMLCh* const chars, const XMLSize_t length) override { iText += utf8(chars, length); }
    void ignorableWhitespace(const XMLCh* const chars, const XMLSize_t length) override { characters(chars, length); }
    void processingInstruction(const XMLCh* const target, const XMLCh* const data) override
    {
        flushText();
        iLines.push_back("pi " + utf8(target) + " " + utf8(data));
    }
    void comment(const XMLCh* const chars, const XMLSize_t length) override
    {
        flushText();
        iLines.push_back("comment " + utf8(chars, length));
    }
    void startDTD(const XMLCh* const name, const XMLCh* const publicId, const XMLCh* const systemId) override
    {
        std::string line = "doctype " + utf8(name);
        if (publicId && *publicId) line += " public=" + utf8(publicId);
        if (systemId && *systemId) line += " system=" + utf8(systemId);
        iLines.push_back(line);
    }

    // Declarations of the internal subset.
    void elementDecl(const XMLCh* const name, const XMLCh* const model) override
    {
        iLines.push_back("decl <!ELEMENT " + utf8(name) + " " + utf8(model) + ">");
    }
    void attributeDecl(const XMLCh* const eName, const XMLCh* const aName, const XMLCh* const type,
                       const XMLCh* const mode, const XMLCh* const value) override
    {
        std::string line = "decl <!ATTLIST " + utf8(eName) + " " + utf8(aName) + " " + utf8(type);
        if (mode && *mode) line += " " + utf8(mode);
        // Tests the pointer only, so an empty default still shows as "" and differs from no
        // default. Element a, attribute b, type CDATA, mode #FIXED and value 1 give: decl
        // <!ATTLIST a b CDATA #FIXED "1">.
        if (value) line += " \"" + utf8(value) + "\"";
        iLines.push_back(line + ">");
    }
    void internalEntityDecl(const XMLCh* const name, const XMLCh* const value) override
    {
        iLines.push_back("decl <!ENTITY " + utf8(name) + " \"" + utf8(value) + "\">");
    }
    void externalEntityDecl(const XMLCh* const name, const XMLCh* const publicId, const XMLCh* const systemId) override
    {
        iLines.push_back("decl <!ENTITY " + utf8(name) + " public=" + utf8(publicId) + " system=" + utf8(systemId) +
                         ">");
    }

    // Nothing outside the bytes is read.
    InputSource* resolveEntity(const XMLCh* const, const XMLCh* const) override
    {
        static const XMLByte nothing[1] = {0};
        static const XMLCh noId[] = {0};
        // The parser takes ownership of the returned source. The static buffer is not adopted,
        // hence the false.
        return new MemBufInputSource(nothing, 0, noId, false);
    }

    // Even a warning ends the parse; xmlInfoset catches the exception.
    void warning(const SAXParseException& e) override { throw e; }
    void error(const SAXParseException& e) override { throw e; }
    void fatalError(const SAXParseException& e) override { throw e; }

    // Must run before a line for following markup is added, or the text would land after it. Blank
    // text that is dropped still clears the buffer, so it cannot leak into the next run.
    void flushText()
    {
        if (iText.empty()) return;
        if (!(iOptions.dropBlankText && blank(iText))) iLines.push_back("text " + iText);
        iText.clear();
    }

private:
    // With namespaces on, a name in no namespace becomes {}local.
    std::string name(const XMLCh* uri, const XMLCh* local, const XMLCh* qname) const
    {
        if (!iOptions.namespaces) return utf8(qname);
        return "{" + utf8(uri) + "}" + utf8(local);
    }

    const InfosetOptions& iOptions;
    std::vector<std::string>& iLines;
    std::string iText;
};

}  // namespace

std::vector<std::string> xmlInfoset(const std::string& bytes, const InfosetOptions& options)
{
    std::vector<std::string> lines;
    std::unique_ptr<SAX2XMLReader> reader(XMLReaderFactory::createXMLReader());
    reader->setFeature(XMLUni::fgSAX2CoreNameSpaces, options.namespaces);
    reader->setFeature(XMLUni::fgSAX2CoreNameSpacePrefixes, false);
    reader->setFeature(XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(XMLUni::fgXercesLoadExternalDTD, false);
    // Keeps the parser from opening a system identifier by itself if the resolver supplies no
    // source.
    reader->setFeature(XMLUni::fgXercesDisableDefaultEntityResolution, true);
    // A schema location is only a hint: nothing is loaded for it.
    reader->setFeature(XMLUni::fgXercesSchema, false);
    reader->setFeature(XMLUni::fgXercesLoadSchema, false);
    Recorder recorder(options, lines);
    reader->setContentHandler(&recorder);
    reader->setLexicalHandler(&recorder);
    reader->setDeclarationHandler(&recorder);
    reader->setErrorHandler(&recorder);
    reader->setEntityResolver(&recorder);
    static const XMLCh systemId[] = {'w', 'r', 'i', 't', 't', 'e', 'n', 0};
    MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()), bytes.size(), systemId, false);
    if (options.encoding) {
        // Widens the name char by char, which suits ASCII encoding names; the + 1 copies the
        // terminator too, so "UTF-8" becomes six units.
        std::vector<XMLCh> name(options.encoding, options.encoding + std::strlen(options.encoding) + 1);
        source.setEncoding(name.data());
    }
    try {
        reader->parse(source);
        recorder.flushText();
    } catch (const SAXParseException& e) {
        // Lines recorded before the failure are discarded, so a partial document is never
        // returned.
        return {"error: " + utf8(e.getMessage()) + " (line " + std::to_string(e.getLineNumber()) + ", column " +
                std::to_string(e.getColumnNumber()) + ")"};
    } catch (const XMLException& e) {
        return {"error: " + utf8(e.getMessage())};
    }
    return lines;
}

std::string xmlWellFormedError(const std::string& bytes, bool namespaces)
{
    InfosetOptions options;
    options.namespaces = namespaces;
    std::vector<std::string> lines = xmlInfoset(bytes, options);
    // A well-formed document has a root element and so gives at least a start and an end line; a
    // lone line with this prefix can only be a failure.
    if (lines.size() == 1 && lines[0].rfind("error: ", 0) == 0) return lines[0];
    return std::string();
}
