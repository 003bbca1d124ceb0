// What an independent XML parser makes of written bytes: the XML library's
// SAX2 reader, without validation and without reading anything outside the
// bytes (external entities, DTDs and schemas read as empty). The test binary must set
// up the library's platform (tests/support/xercesenvironment.cpp).
#ifndef XMLINFOSET_H
#define XMLINFOSET_H

#include <string>
#include <vector>

struct InfosetOptions {
    bool namespaces = true;       // namespace processing (names as {uri}local)
    bool dropBlankText = false;   // leave out text that is only white space
    const char* encoding = nullptr;  // the bytes' encoding when they do not tell
};

// The document as lines, in document order:
//   doctype NAME public=ID system=ID      (the identifiers when given; the
//                                         reader reports no DOCTYPE that has
//                                         neither identifiers nor a subset)
//   decl TEXT                             (a declaration of the internal subset)
//   start {URI}LOCAL                      (namespaces on; QNAME with them off)
//   attr {URI}LOCAL=VALUE                 (the element's attributes, sorted)
//   text TEXT                             (adjacent character data joined)
//   comment TEXT                          (also inside the internal subset)
//   pi TARGET DATA
//   end
// Namespace declarations are not attributes with namespaces on. A document
// that is not well-formed gives one line "error: " and the parser's message.
std::vector<std::string> xmlInfoset(const std::string& bytes, const InfosetOptions& options = InfosetOptions());
// Empty when the bytes are a well-formed (namespace-well-formed with
// namespaces) document, else the parser's message.
std::string xmlWellFormedError(const std::string& bytes, bool namespaces = true);

#endif
