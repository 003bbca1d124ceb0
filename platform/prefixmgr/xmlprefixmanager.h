// Namespace prefixes of an XML writer: which prefix stands for which
// namespace name in the element being written, and when a prefix has to be
// declared.
//
// The manager keeps a stack of scopes, one per open element (addLevel when a
// start tag begins, removeLevel after its end tag). A prefix assigned in a
// scope is bound until that scope closes; asking for the same namespace again
// inside it gives the same prefix without a new declaration. A new prefix is
// never one that is bound in any open scope, so an inner declaration never
// hides an outer one that is still in use. Preferred prefixes (from the
// message set) are used when they are free; otherwise the manager makes one
// up ("ns1", "ns2", ...). "xml" and "xmlns" are bound for good to their own
// namespaces and never given to another; a namespace never gets the empty
// prefix.
//
//   XMLPrefixManager m(owner);
//   m.addNamespace(uri, preferred);          // optional, any time
//   m.addLevel();
//   VornWstring p;
//   if (!m.getNamespacePrefix(uri, p, true)) // just bound: declare it
//       write(" xmlns:" + p + "=\"" + uri + "\"");
//   ...
//   m.removeLevel();
//
// The outermost scope is the manager's own: it is open from construction to
// destruction and removeLevel never closes it. One writer, one thread.
#ifndef XMLPREFIXMANAGER_H
#define XMLPREFIXMANAGER_H

#include "vornlog.h"
#include "vornwstring.h"

#include <cstdint>
#include <vector>

class XMLPrefixManager : public VornOwnedLogSource {
public:
    // The namespace names "xml" and "xmlns" stand for.
    static const VornWstring XML_NAMESPACE_URI;    // http://www.w3.org/XML/1998/namespace
    static const VornWstring XMLNS_NAMESPACE_URI;  // http://www.w3.org/2000/xmlns/

    // A manager whose trace records go under owner's name; only its own
    // outermost scope is open.
    explicit XMLPrefixManager(const VornNamedLogSource* owner);
    virtual ~XMLPrefixManager();

    // Registers prefix as the preferred prefix of uri. The first usable
    // preference of a namespace is kept; a prefix that is not a namespace
    // prefix name (empty, with a colon, not an XML name), "xml", "xmlns",
    // and any preference for an empty, the "xml" or the "xmlns" namespace
    // are ignored. Returns whether the preference was kept.
    bool addNamespace(const VornWstring& uri, const VornWstring& prefix);
    // The preferred prefix registered for uri; empty when none.
    VornWstring getPreferredPrefix(const VornWstring& uri) const;

    // Opens a scope.
    void addLevel();
    // Closes the innermost scope and ends the bindings made in it. The
    // outermost scope stays open: closing it does nothing and returns false.
    bool removeLevel();
    // Open scopes, the outermost included (1 after construction).
    int32_t getLevelCount() const { return static_cast<int32_t>(iLevelStarts.size()); }

    // The prefix of uri. Returns true, with prefix set, when uri is bound in
    // an open scope (or is the "xml" or "xmlns" namespace, or is empty: then
    // prefix is empty and nothing needs declaring). Otherwise, with assign,
    // binds a new prefix in the innermost scope, sets prefix to it and
    // returns false: the caller writes its declaration on the element that
    // opened that scope. Without assign it binds nothing, empties prefix and
    // returns false.
    bool getNamespacePrefix(const VornWstring& uri, VornWstring& prefix, const bool assign);
    // The namespace a prefix is bound to in the open scopes; false when it
    // is not bound ("xml" and "xmlns" always are).
    bool getNamespaceForPrefix(const VornWstring& prefix, VornWstring& uri) const;

private:
    XMLPrefixManager(const XMLPrefixManager&) = delete;
    XMLPrefixManager& operator=(const XMLPrefixManager&) = delete;

    struct Binding {
        VornWstring uri;
        VornWstring prefix;
    };
    struct Preference {
        VornWstring uri;
        VornWstring prefix;
    };
    // Whether prefix is bound in an open scope, or reserved.
    bool prefixInUse(const VornWstring& prefix) const;
    // Whether prefix is some other namespace's preferred prefix.
    bool preferredByOther(const VornWstring& prefix, const VornWstring& uri) const;
    // A prefix for uri that is free now.
    VornWstring choosePrefix(const VornWstring& uri) const;

    std::vector<Binding> iBindings;      // in the order they were made
    std::vector<size_t> iLevelStarts;    // first binding of each open scope
    std::vector<Preference> iPreferences;
};

#endif
