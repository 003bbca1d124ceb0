/*
 * Turns one line of tree notation into an EditedTree: the message tree and, beside it, the touch
 * bits of its nodes, indexed by node id. buildTree makes a Reader for a single call, whose one
 * cursor moves forward through the text by recursive descent: a node reads its name, marks and
 * value, then reads its children by the same method. A node is added under its parent before its
 * children are read, so parents come first and siblings keep the order of the text. Text that
 * cannot be read ends in an exception and leaves the output partly filled.
 */
#include "treenotation.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class Reader {
public:
    Reader(const std::string& text, EditedTree& out, const std::map<std::string, int32_t>& members)
        : iText(text), iOut(out), iMembers(members)
    {
    }

    void tree()
    {
        // Clearing first lets a caller use the same tree again; edits is emptied too, though
        // nothing here fills it.
        iOut.tree.clear();
        iOut.touch.clear();
        iOut.edits.clear();
        node(MessageTree::NO_NODE);
        blanks();
        if (iAt != iText.size()) fail("text after the tree");
    }

private:
    [[noreturn]] void fail(const char* what) const
    {
        throw std::invalid_argument(std::string(what) + " at " + std::to_string(iAt) + " of: " + iText);
    }
    void blanks()
    {
        while (iAt < iText.size() && iText[iAt] == ' ') ++iAt;
    }
    bool take(char c)
    {
        // Blanks are skipped even when the character then does not match, so marks, braces and
        // values may stand apart from each other.
        blanks();
        if (iAt < iText.size() && iText[iAt] == c) {
            ++iAt;
            return true;
        }
        return false;
    }
    char peek() const { return iAt < iText.size() ? iText[iAt] : '\0'; }

    // A backslash takes the character after it: n, r, t and 0 become control characters, and
    // another one stands for itself, so an escaped quote does not end the text.
    std::string quoted()
    {
        if (!take('"')) fail("a quote expected");
        std::string out;
        while (iAt < iText.size() && iText[iAt] != '"') {
            char c = iText[iAt++];
            if (c == '\\' && iAt < iText.size()) {
                const char e = iText[iAt++];
                c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == '0' ? '\0' : e;
            }
            out += c;
        }
        if (!take('"')) fail("an unended quote");
        return out;
    }
    // Stops at a blank or at a character the notation uses as a mark, so a name that holds one
    // must be quoted. Colons and hyphens do not stop it, which keeps 2024-03-15T11:55:30 in one
    // piece.
    std::string word()
    {
        const size_t from = iAt;
        while (iAt < iText.size() && std::string(" {}[]#@!%$&~=\"").find(iText[iAt]) == std::string::npos) ++iAt;
        return iText.substr(from, iAt - from);
    }
    long long number()
    {
        blanks();
        const size_t from = iAt;
        if (peek() == '-') ++iAt;
        while (iAt < iText.size() && iText[iAt] >= '0' && iText[iAt] <= '9') ++iAt;
        if (from == iAt) fail("a number expected");
        return std::stoll(iText.substr(from, iAt - from));
    }
    // The text's bytes as units, one each (the tables write ASCII, and a
    // zero that a name may hold).
    static std::u16string units(const std::string& text)
    {
        return std::u16string(text.begin(), text.end());
    }
    static std::string bytesOf(const std::string& hex)
    {
        std::string out;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return out;
    }
    PWFData value(bool& stream)
    {
        blanks();
        stream = false;
        if (peek() == '"') {
            const std::u16string t = units(quoted());
            return PWFData(reinterpret_cast<const unsigned short*>(t.data()), static_cast<int32_t>(t.size()), LT_STRING);
        }
        const char kind = iText[iAt++];
        // Handled before word(), which would stop at the opening quote and return nothing.
        if (kind == 'd') {
            const std::u16string t = units(quoted());
            return PWFData(reinterpret_cast<const unsigned short*>(t.data()), static_cast<int32_t>(t.size()),
                           LT_DECIMAL);
        }
        const std::string w = word();
        switch (kind) {
        case 'i': return PWFData(std::stoll(w));
        // 18446744073709551615 becomes -1 as a long long; the second argument marks those bits as
        // unsigned.
        case 'u': return PWFData(static_cast<long long>(std::stoull(w)), true);
        case 'f': return PWFData(std::strtod(w.c_str(), nullptr));
        case 'b': return PWFData(w == "true");
        case 'p': {  // a duration of seconds
            PWFInterval d;
            d.seconds = std::stoi(w);
            return PWFData(d);
        }
        case 'x':
        case 's': {
            // s and x make the same binary value; the flag alone tells them apart and ends up in
            // the node's bitStream.
            stream = kind == 's';
            const std::string b = bytesOf(w);
            return PWFData(reinterpret_cast<const unsigned char*>(b.data()), static_cast<int32_t>(b.size()), LT_BINARY,
                           OWN_COPY);
        }
        case 'n':  // null<type>
            if (w.compare(0, 3, "ull") != 0) fail("a value expected");
            return PWFData(static_cast<ELogicalType>(std::stoi(w.substr(3))));
        case 't': {
            PWFDateTime d;
            // With the T in front the parts stand at offsets 1, 4 and 7; after a date they stand
            // at 11, 14 and 17.
            if (!w.empty() && w[0] == 'T') {  // a time of day alone
                d.hour = std::stoi(w.substr(1, 2));
                d.minute = std::stoi(w.substr(4, 2));
                d.second = std::stoi(w.substr(7, 2));
                d.nanosecond = 0;
                d.kind = PWFDateTime::TIME;
                return PWFData(d);
            }
            d.year = std::stoi(w.substr(0, 4));
            d.month = std::stoi(w.substr(5, 2));
            d.day = std::stoi(w.substr(8, 2));
            if (w.size() > 10) {
                d.hour = std::stoi(w.substr(11, 2));
                d.minute = std::stoi(w.substr(14, 2));
                d.second = std::stoi(w.substr(17, 2));
                d.nanosecond = 0;
            } else {
                d.kind = PWFDateTime::DATE;
            }
            return PWFData(d);
        }
        default: fail("a value expected");
        }
    }

    void node(MessageTree::NodeId parent)
    {
        blanks();
        std::string name;
        bool named = true;
        if (peek() == '"') {
            name = quoted();
        } else {
            name = word();
            if (name.empty()) fail("a name expected");
            named = name != "-";
        }
        MessageTreeFields f;
        // Whole, a zero in it too.
        const std::u16string nameUnits = units(name);
        VornWstring vname;
        if (!nameUnits.empty())
            vname.assignInternal(reinterpret_cast<const unsigned short*>(nameUnits.data()),
                                 static_cast<unsigned int>(nameUnits.size()), 0);
        VornWstring ns;
        unsigned touch = 0;
        bool kindGiven = false, memberGiven = false;
        auto attributes = [&]() {
        for (;;) {
                if (take('#')) f.repeatIndex = static_cast<int32_t>(number());
                else if (take('@')) f.category = static_cast<int32_t>(number()), kindGiven = true;
                else if (take('!')) f.memberIndex = static_cast<int32_t>(number()), memberGiven = true;
                else if (take('%')) f.typeIndex = static_cast<int32_t>(number());
                else if (take('$')) f.tagIndex = static_cast<int32_t>(number());
            else if (take('&')) f.itemTypeIndex = static_cast<int32_t>(number());
                else if (take('~')) {
                    const std::string n = quoted();
                    ns = convertString(std::wstring(n.begin(), n.end()).c_str());
                } else if (take('[')) {
                    for (; iAt < iText.size() && iText[iAt] != ']'; ++iAt) {
                        // A letter's place here is its bit: v is 1, c 2, a 4, r 8, k 16, p 32 and
                        // h 64, so [vh] gives 65. Another order would change what every [..] in
                        // the tables means.
                        const std::string letters = "vcarkph";
                        const size_t at = letters.find(iText[iAt]);
                        if (at == std::string::npos) fail("a touch letter expected");
                        touch |= 1u << at;
                    }
                    if (!take(']')) fail("an unended touch list");
                } else {
                    break;
                }
            }
        };
        attributes();
        if (!memberGiven) {
            // The map is asked only when the node has no "!" of its own, so a number in the text
            // wins.
            const auto found = iMembers.find(name);
            if (found != iMembers.end()) f.memberIndex = found->second;
        }
        PWFData v;
        bool hasValue = false, stream = false;
        if (take('=')) {
            v = value(stream);
            hasValue = true;
            attributes();  // touches may follow the value too
        }
        // "-" gives a null name, while "" gives a name of length 0; the two stay different in the
        // tree. These pointers refer to locals of this call.
        f.name = named ? &vname : nullptr;
        f.namespaceURI = &ns;
        f.value = hasValue ? &v : nullptr;
        f.bitStream = stream;
        const MessageTree::NodeId id = iOut.tree.addNode(parent);
        // Keeps touch as long as the highest id needs; for id 3 in a list of 3 it grows to 4, a
        // gap being filled with 0.
        if (iOut.touch.size() <= id) iOut.touch.resize(id + 1, 0);
        iOut.touch[id] = touch;
        const bool children = take('{');
        // Known only after the brace was looked for. An empty pair {} counts as children and gives
        // 3.
        if (!kindGiven) f.category = parent == MessageTree::NO_NODE ? 6 : children ? 3 : 1;
        iOut.tree.setFields(id, f);
        if (!children) return;
        while (!take('}')) {
            if (iAt >= iText.size()) fail("an unended list of children");
            node(id);
        }
    }

    // Borrowed, so the text, the output and the map must outlive the Reader.
    const std::string& iText;
    EditedTree& iOut;
    const std::map<std::string, int32_t>& iMembers;
    size_t iAt = 0;
};

}  // namespace

void buildTree(const std::string& text, EditedTree& tree, const std::map<std::string, int32_t>& members)
{
    Reader(text, tree, members).tree();
}
