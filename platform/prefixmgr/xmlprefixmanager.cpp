/*
 * Hands out namespace prefixes from one flat list of bindings, in which iLevelStarts marks where
 * each open scope begins. A lookup scans that list; on a miss with assign set, choosePrefix picks
 * a name and the pair is appended, which puts it in the innermost scope. Closing a scope cuts the
 * list back to its mark, so addLevel and removeLevel calls must pair up. Preferences sit in a
 * separate list that scopes do not touch.
 */
#include "xmlprefixmanager.h"

#include <xercesc/util/XMLChar.hpp>

#include <cstdio>

namespace {

constexpr VornLog::FastItem::MagicInsert* end = VornLog::FastItem::end;

const VornWstring kXml = convertString(L"xml");
const VornWstring kXmlns = convertString(L"xmlns");
const VornWstring kGenerated = convertString(L"ns");

// The one place where our UTF-16 units meet the XML library's.
const XMLCh* xmlChars(const unsigned short* units) { return reinterpret_cast<const XMLCh*>(units); }

// A name fit to be a namespace prefix: an XML name without a colon.
bool isPrefixName(const VornWstring& prefix)
{
    return prefix.length() > 0 && xercesc::XMLChar1_0::isValidNCName(xmlChars(prefix.c_str()), prefix.length());
}

bool isReserved(const VornWstring& prefix) { return prefix == kXml || prefix == kXmlns; }

}  // namespace

const VornWstring XMLPrefixManager::XML_NAMESPACE_URI = convertString(L"http://www.w3.org/XML/1998/namespace");
const VornWstring XMLPrefixManager::XMLNS_NAMESPACE_URI = convertString(L"http://www.w3.org/2000/xmlns/");

XMLPrefixManager::XMLPrefixManager(const VornNamedLogSource* owner) : VornOwnedLogSource(owner)
{
    // The outermost scope starts at binding 0. This entry is never popped, so iLevelStarts.back()
    // is valid at any time.
    iLevelStarts.push_back(0);
}

XMLPrefixManager::~XMLPrefixManager() = default;

bool XMLPrefixManager::addNamespace(const VornWstring& uri, const VornWstring& prefix)
{
    if (uri.length() == 0 || uri == XML_NAMESPACE_URI || uri == XMLNS_NAMESPACE_URI) return false;
    // Checked before the duplicate search, so a rejected prefix does not block a later usable one
    // for the same namespace.
    if (!isPrefixName(prefix) || isReserved(prefix)) {
        VornLog::FastDebugTraceItem(this, "XMLPrefixManager::addNamespace", true)
            << "Preferred prefix not usable" << uri << prefix << end;
        return false;
    }
    // Only the namespace is compared: two namespaces may prefer the same prefix, and the first to
    // be bound gets it.
    for (const Preference& p : iPreferences)
        if (p.uri == uri) return false;
    iPreferences.push_back(Preference{uri, prefix});
    return true;
}

VornWstring XMLPrefixManager::getPreferredPrefix(const VornWstring& uri) const
{
    for (const Preference& p : iPreferences)
        if (p.uri == uri) return p.prefix;
    return VornWstring();
}

// With 3 bindings made, the new scope starts at 3; if it adds two, removeLevel cuts the list from
// 5 back to 3.
void XMLPrefixManager::addLevel() { iLevelStarts.push_back(iBindings.size()); }

bool XMLPrefixManager::removeLevel()
{
    if (iLevelStarts.size() <= 1) return false;
    iBindings.resize(iLevelStarts.back());
    iLevelStarts.pop_back();
    return true;
}

bool XMLPrefixManager::prefixInUse(const VornWstring& prefix) const
{
    // Reserved prefixes are never stored in iBindings, so the loop below would not find them.
    if (isReserved(prefix)) return true;
    for (const Binding& b : iBindings)
        if (b.prefix == prefix) return true;
    return false;
}

bool XMLPrefixManager::preferredByOther(const VornWstring& prefix, const VornWstring& uri) const
{
    for (const Preference& p : iPreferences)
        if (p.prefix == prefix && !(p.uri == uri)) return true;
    return false;
}

VornWstring XMLPrefixManager::choosePrefix(const VornWstring& uri) const
{
    VornWstring preferred = getPreferredPrefix(uri);
    // A preference shared with another namespace is still taken here; preferredByOther guards
    // generated names only.
    if (preferred.length() > 0 && !prefixInUse(preferred)) return preferred;
    // The lowest free number, so that sibling scopes reuse the same names;
    // names other namespaces prefer are left for them. Only as many names
    // can be taken as there are bindings and preferences, so the loop ends.
    for (unsigned long n = 1;; ++n) {
        char digits[24];
        int count = std::snprintf(digits, sizeof digits, "%lu", n);
        VornWstring candidate = kGenerated;
        for (int i = 0; i < count; ++i) {
            // Decimal digits have the same values in UTF-16, so widening each char is enough.
            const unsigned short unit = static_cast<unsigned short>(digits[i]);
            candidate.appendInternal(&unit, 1, 0);
        }
        // If ns1 is bound and another namespace prefers ns2, the result is ns3.
        if (!prefixInUse(candidate) && !preferredByOther(candidate, uri)) return candidate;
    }
}

bool XMLPrefixManager::getNamespacePrefix(const VornWstring& uri, VornWstring& prefix, const bool assign)
{
    if (uri.length() == 0) {
        prefix = VornWstring();
        return true;
    }
    if (uri == XML_NAMESPACE_URI) {
        prefix = kXml;
        return true;
    }
    if (uri == XMLNS_NAMESPACE_URI) {
        prefix = kXmlns;
        return true;
    }
    // A namespace is bound at most once in the open scopes: a scope only
    // binds what no open scope has.
    for (size_t i = iBindings.size(); i > 0; --i) {
        if (iBindings[i - 1].uri == uri) {
            prefix = iBindings[i - 1].prefix;
            return true;
        }
    }
    if (!assign) {
        prefix = VornWstring();
        return false;
    }
    prefix = choosePrefix(uri);
    // From here on the same request returns true until the scope closes, so the caller must write
    // the declaration now.
    iBindings.push_back(Binding{uri, prefix});
    VornLog::FastDebugTraceItem(this, "XMLPrefixManager::getNamespacePrefix", true)
        << "Prefix assigned" << uri << prefix << end;
    return false;
}

bool XMLPrefixManager::getNamespaceForPrefix(const VornWstring& prefix, VornWstring& uri) const
{
    if (prefix == kXml) {
        uri = XML_NAMESPACE_URI;
        return true;
    }
    if (prefix == kXmlns) {
        uri = XMLNS_NAMESPACE_URI;
        return true;
    }
    for (size_t i = iBindings.size(); i > 0; --i) {
        if (iBindings[i - 1].prefix == prefix) {
            uri = iBindings[i - 1].uri;
            return true;
        }
    }
    // Here uri keeps its old value, unlike getNamespacePrefix, which empties its output when
    // nothing is bound.
    return false;
}
