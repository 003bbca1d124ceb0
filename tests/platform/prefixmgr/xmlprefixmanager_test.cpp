// Namespace prefix scopes: bindings end with their scope, a prefix in force
// is never given to another namespace, preferences are honoured when free,
// the reserved prefixes are never handed out and the outermost scope stays.
#include "xmlprefixmanager.h"

#include "wtext.h"

#include <gtest/gtest.h>

namespace {

const VornWstring A = W(L"urn:a");
const VornWstring B = W(L"urn:b");
const VornWstring C = W(L"urn:c");

// The prefix of uri and whether it was bound already, as "prefix" or
// "prefix (new)".
std::string ask(XMLPrefixManager& m, const VornWstring& uri, bool assign = true)
{
    // The non-empty start value exposes a call that returns without writing the prefix: a lookup
    // that finds nothing has to clear it, so the result reads " (new)" and not "stale (new)".
    VornWstring prefix = W(L"stale");
    bool known = m.getNamespacePrefix(uri, prefix, assign);
    return U8(prefix) + (known ? "" : " (new)");
}

}  // namespace

TEST(XMLPrefixManagerTest, BindingEndsWithItsScope)
{
    XMLPrefixManager m(nullptr);
    m.addLevel();
    EXPECT_EQ(ask(m, A), "ns1 (new)");
    EXPECT_EQ(ask(m, A), "ns1") << "the same scope declares it once";
    m.addLevel();
    EXPECT_EQ(ask(m, A), "ns1") << "an inner scope sees the outer binding";
    EXPECT_EQ(ask(m, B), "ns2 (new)");
    EXPECT_TRUE(m.removeLevel());
    // With assign false the call only looks: it returns false, empties the prefix and adds no
    // binding. That is why the next call, which may assign, still reports B as new.
    EXPECT_EQ(ask(m, B, false), " (new)") << "B's binding ended with its scope";
    EXPECT_EQ(ask(m, B), "ns2 (new)") << "and ns2 is free again";
    EXPECT_TRUE(m.removeLevel());
    VornWstring uri;
    EXPECT_FALSE(m.getNamespaceForPrefix(W(L"ns1"), uri));
    // The count includes the manager's own scope, so two addLevel calls undone by two removeLevel
    // calls leave 1, not 0.
    EXPECT_EQ(m.getLevelCount(), 1);
}

TEST(XMLPrefixManagerTest, SiblingScopesReuseNamesButNestedOnesNeverHideAPrefixInForce)
{
    XMLPrefixManager m(nullptr);
    m.addLevel();
    EXPECT_EQ(ask(m, A), "ns1 (new)");
    m.addLevel();
    EXPECT_EQ(ask(m, B), "ns2 (new)") << "ns1 is bound to A outside";
    m.removeLevel();
    m.addLevel();
    // Generated numbers are not a running counter over the manager's life. ns1 is still in force
    // from the outer scope, ns2 was released with the sibling, so C gets ns2 and not ns3.
    EXPECT_EQ(ask(m, C), "ns2 (new)") << "the sibling's ns2 ended with it";
    EXPECT_EQ(ask(m, A), "ns1");
    VornWstring uri;
    ASSERT_TRUE(m.getNamespaceForPrefix(W(L"ns2"), uri));
    EXPECT_EQ(U8(uri), "urn:c");
}

TEST(XMLPrefixManagerTest, PreferredPrefixesWhenFree)
{
    XMLPrefixManager m(nullptr);
    // addNamespace records a wish and binds nothing, so the first request for A below still comes
    // back as new. Its result tells whether the wish was taken.
    EXPECT_TRUE(m.addNamespace(A, W(L"pa")));
    EXPECT_TRUE(m.addNamespace(B, W(L"pa"))) << "two namespaces may prefer one prefix";
    EXPECT_FALSE(m.addNamespace(A, W(L"other"))) << "the first preference stays";
    EXPECT_TRUE(m.addNamespace(C, W(L"ns1")));
    m.addLevel();
    EXPECT_EQ(ask(m, A), "pa (new)");
    m.addLevel();
    // B falls back to a generated name because pa is in force for A one scope further out. The
    // generator also passes over ns1, which C prefers although C has no binding yet, and so
    // arrives at ns2.
    EXPECT_EQ(ask(m, B), "ns2 (new)") << "pa is A's here; ns1 is left for C";
    EXPECT_EQ(ask(m, C), "ns1 (new)");
    m.removeLevel();
    m.removeLevel();
    m.addLevel();
    // Closing scopes drops bindings but keeps preferences. B asks before A this time, so the
    // shared wish for pa goes to B.
    EXPECT_EQ(ask(m, B), "pa (new)") << "free again";
    EXPECT_EQ(U8(m.getPreferredPrefix(A)), "pa");
    EXPECT_EQ(U8(m.getPreferredPrefix(W(L"urn:none"))), "");
}

TEST(XMLPrefixManagerTest, UnusablePreferencesAreIgnored)
{
    struct Case {
        const wchar_t* uri;
        const wchar_t* prefix;
    };
    const Case cases[] = {
        {L"urn:a", L""},        {L"urn:a", L"xml"},     {L"urn:a", L"xmlns"},
        {L"urn:a", L"a:b"},     {L"urn:a", L"1st"},     {L"urn:a", L"with space"},
        {L"", L"p"},            {L"http://www.w3.org/XML/1998/namespace", L"x"},
        {L"http://www.w3.org/2000/xmlns/", L"x"},
    };
    for (const Case& c : cases) {
        XMLPrefixManager m(nullptr);
        EXPECT_FALSE(m.addNamespace(W(c.uri), W(c.prefix))) << U8(W(c.uri)) << " " << U8(W(c.prefix));
        m.addLevel();
        std::string got = ask(m, W(c.uri));
        // The outcome depends on the namespace of the case: urn:a falls back to ns1 as if no
        // preference existed, the empty namespace gives an empty prefix, and the two reserved ones
        // keep xml and xmlns, already bound.
        EXPECT_TRUE(got == "ns1 (new)" || got == "" || got == "xml" || got == "xmlns") << got;
    }
    XMLPrefixManager m(nullptr);
    EXPECT_TRUE(m.addNamespace(A, W(L"_p-1.x"))) << "any name without a colon";
    EXPECT_TRUE(m.addNamespace(B, W(L"\u00e9t\u00e9")));
    m.addLevel();
    EXPECT_EQ(ask(m, A), "_p-1.x (new)");
    EXPECT_EQ(ask(m, B), "\u00e9t\u00e9 (new)");
}

TEST(XMLPrefixManagerTest, ReservedAndEmptyNamespaces)
{
    XMLPrefixManager m(nullptr);
    m.addLevel();
    EXPECT_EQ(ask(m, XMLPrefixManager::XML_NAMESPACE_URI), "xml");
    EXPECT_EQ(ask(m, XMLPrefixManager::XMLNS_NAMESPACE_URI), "xmlns");
    EXPECT_EQ(ask(m, VornWstring()), "") << "no namespace, no prefix, nothing to declare";
    VornWstring uri;
    ASSERT_TRUE(m.getNamespaceForPrefix(W(L"xml"), uri));
    EXPECT_EQ(U8(uri), "http://www.w3.org/XML/1998/namespace");
    // Many namespaces in one scope: each gets its own prefix, none reserved.
    for (int i = 0; i < 40; ++i) {
        VornWstring prefix;
        EXPECT_FALSE(m.getNamespacePrefix(W((L"urn:n" + std::to_wstring(i)).c_str()), prefix, true));
        // The index starts at 0 and the names at 1, so urn:n0 gets ns1 and urn:n39 gets ns40. A
        // skipped or repeated number would fail here.
        EXPECT_EQ(U8(prefix), "ns" + std::to_string(i + 1));
    }
}

TEST(XMLPrefixManagerTest, OutermostScopeCannotBeClosed)
{
    XMLPrefixManager m(nullptr);
    EXPECT_FALSE(m.removeLevel());
    EXPECT_EQ(m.getLevelCount(), 1);
    // Bindings made in the manager's own scope last as long as the manager.
    EXPECT_EQ(ask(m, A), "ns1 (new)");
    // Opening and closing an inner scope must leave the outermost one as it was: the second
    // removeLevel is refused again, and A keeps ns1 without a new declaration.
    m.addLevel();
    EXPECT_TRUE(m.removeLevel());
    EXPECT_FALSE(m.removeLevel());
    EXPECT_EQ(ask(m, A), "ns1");
}
