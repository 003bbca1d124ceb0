// Writes builder-made Lumo dictionaries into a folder, as a seed corpus for
// the Lumo descriptor's fuzz target: markups with mnemonics and service
// strings, data patterns, the bitfield rule, length references, level-1
// members, every value form and an embedded-message level.
#include "dictbuilder.h"
#include "lumodictionaryinfo.h"
#include "vornexception.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Makes the message set alone, with no types or messages; full() adds those on top. The values mix
// forms on purpose: names in angle brackets, a literal character and plain numbers.
DictBuilder lumo(int64_t standard, int32_t level)
{
    DictBuilder b(L"LUMO");
    b.level(level);
    b.messageSetProperty(L"Messaging Standard", standard).messageSetProperty(L"Default CCSID", 1208);
    b.messageSetProperty(L"Trim Fix Len String", 2).messageSetProperty(L"Tag Length", 3);
    b.messageSetProperty(L"Group Terminator", L"<EDIFACT_GROUP_TERM>");
    b.messageSetProperty(L"Decimal Point", L"<EDIFACT_DEC_NOTATION>").messageSetProperty(L"Escape Character", L"?");
    b.messageSetProperty(L"Boolean True Representation", L"Y").messageSetProperty(L"Default Time Zone ID",
                                                                                   L"America/Chicago");
    return b;
}

// Fills the tables in dependency order: types, then elements that use them, then members that join
// the two, and properties last, since each call needs the index an earlier one returned.
DictBuilder full(int64_t standard, int32_t level)
{
    DictBuilder b = lumo(standard, level);
    int32_t str = b.simpleType(L"string", LT_STRING);
    int32_t boolean = b.simpleType(L"boolean", LT_BOOLEAN);
    int32_t number = b.derivedType(L"number", b.simpleType(L"int", LT_INTEGER));
    // No element uses the list or the union type; they are here so that the type table holds a row
    // of each kind.
    b.listType(L"list", str);
    b.unionType(L"union");
    int32_t body = b.complexType(L"Body");
    int32_t bits = b.complexType(L"Bits");
    int32_t choice = b.complexType(L"Choice", Composition::Choice);
    int32_t holder = b.messageType(L"Holder");
    int32_t key = b.element(L"Key", str);
    int32_t len = b.element(L"Len", number);
    int32_t text = b.element(L"Text", str);
    int32_t flag = b.element(L"Flag", boolean);
    int32_t group = b.element(L"Group", choice);
    int32_t content = b.element(L"Content", holder);
    b.message(L"Msg", body);
    // The indexes of these three members are kept for the member properties below; the other
    // members get none.
    int32_t mKey = b.member(body, key);
    int32_t mLen = b.member(body, len);
    int32_t mText = b.member(body, text, 0, Occurs::Unbounded);
    b.member(body, group);
    b.member(body, content, 0, 1);
    b.member(bits, flag);
    // Text is now a member of both Body and Choice, so one element definition is shared by two
    // member rows.
    b.member(choice, text);
    // Declared inside Choice with its own name and type, not through an element made beforehand.
    b.localMember(choice, L"Local", str, TagClass::SimpleElement);
    // A bare 0 is also a null pointer constant, so the typed zero makes sure that the numeric form
    // of the call is chosen, not one taking text.
    b.typeProperty(body, L"Data Element Separation", int64_t{0}).typeProperty(body, L"Tag Length", 3);
    // One value may hold several mnemonics, as the delimiter does here; the group indicator below
    // is written in hexadecimal form instead.
    b.typeProperty(body, L"Tag Data Separator", L"<EDIFACT_DS>").typeProperty(body, L"Delimiter", L"<CR><LF>");
    b.typeProperty(body, L"Group Indicator", L"0x7B");
    b.typeProperty(bits, L"Data Element Separation", 2).typeProperty(bits, L"Tag Length", int64_t{0});
    b.typeProperty(choice, L"Data Element Separation", 8).typeProperty(choice, L"Tag Length", int64_t{0});
    b.typeProperty(holder, L"Data Element Separation", 6).typeProperty(holder, L"Tag Length", int64_t{0});
    b.typeProperty(holder, L"Suppress Absent Element Delimiter", int64_t{0});
    b.tagProperty(key, L"Interpret Element Value", 3).tagProperty(key, L"Message Key", L"K1");
    b.tagProperty(key, L"Tag", L"KY").tagProperty(key, L"Padding Character", L"0x20");
    // The pattern puts a character reference after a character class, so that both notations reach
    // the pattern handling.
    b.tagProperty(text, L"Data Pattern", L"[A-Z]+&#x41;").tagProperty(text, L"Encoding Null", L"NULLPadding");
    b.tagProperty(flag, L"Physical Type", L"M").tagProperty(len, L"Sign Orientation", 1);
    b.memberProperty(mKey, L"Interpret Element Value", 1).memberProperty(mLen, L"Length", 2);
    // The value is a member index, not a length: Text takes its length from the member Len, which
    // stands before it in Body.
    b.memberProperty(mText, L"Length Reference", static_cast<int64_t>(mLen));
    b.memberProperty(mText, L"Repeating Element Delimiter", L"<HL7_RS>").memberProperty(mText, L"Format", L"x");
    b.memberProperty(mText, L"Data Pattern", L"[0-9]*");
    b.defaultValue(text, PWFData(convertString(L"dflt"), LT_STRING));
    // One row for each further kind of value: integer, floating point, boolean and decimal. The
    // decimal is given as text and told from a string only by its logical type.
    b.value(PWFData(int64_t{7}, false));
    b.value(PWFData(1.5));
    b.value(PWFData(true));
    b.value(PWFData(convertString(L"1.25"), LT_DECIMAL));
    return b;
}

// Writes a seed that the descriptor accepts: a refused seed would only
// exercise the loader's first checks.
bool write(const std::string& path, const DictBuilder& b)
{
    // The same bytes are loaded and then written out, so what lands in the file is what the
    // descriptor accepted.
    std::vector<char> buffer = b.build();
    try {
        std::unique_ptr<CLumoDictionaryInfo> d(new CLumoDictionaryInfo);
        d->FromQLBuffer(buffer.data(), static_cast<unsigned int>(buffer.size()), false);
    } catch (const VornException& e) {
        // The message number tells which of the loader's checks refused the seed.
        std::fprintf(stderr, "%s: refused, message 0x%08X\n", path.c_str(), static_cast<unsigned>(e.messageNumber()));
        return false;
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
    // fclose stands first so that the file is closed even after a short write; its result counts
    // too, as buffered bytes may fail to reach the disk only then.
    return std::fclose(out) == 0 && ok;
}

}  // namespace

// Stops with exit code 1 at the first seed that is refused or cannot be written; seeds written
// before it stay in the folder.
int main(int argc, char** argv)
{
    std::string dir = argc > 1 ? argv[1] : ".";
    // The first seed has message set properties only. The others share one set of definitions and
    // differ in the messaging standard, and the third alone uses level 1. They become lumo0 to
    // lumo3.
    const DictBuilder seeds[] = {lumo(0, 0), full(0, 0), full(5, 1), full(3, 0)};
    int n = 0;
    for (const DictBuilder& b : seeds)
        if (!write(dir + "/lumo" + std::to_string(n++), b)) return 1;
    return 0;
}
