/*
 * Checks the converter between raw message fields (binary, zoned, packed, floating-point, text,
 * date-time and TLOG forms) and values or their text. Most tests build a converter from a Settings
 * object with make, write a field, compare its bytes in hex and read it back; expected failures
 * run through failure, which turns the exception into a number and joined inserts. The later tests
 * compute the expected text from the digits themselves, so that the direct numeric paths are
 * measured against something independent. The date pattern tests compare two converters with the
 * same settings, one of which leaves all patterns to the date library.
 */
#include "cpunicodeconverter.h"
#include "datacnv.h"
#include "datacnverrors.h"
#include "recordcapture.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The defaults most tests start from. Some tests fill it by position, as in Settings{1200,
// ENDIAN_BIG}, so a field added or moved ahead of the end changes what those braces mean.
struct Settings {
    int32_t ccsid = 1200;
    EEndian order = ENDIAN_LITTLE;
    EFloatFmt floatFormat = FLOAT_IEEE;
    int32_t centuryWindow = 53;
    // Null stands for "not given" and reaches the constructor as a null pointer, which is
    // different from handing over an empty text.
    const wchar_t* zone = nullptr;
    bool preserveUTC = false;
    const wchar_t* firstDay = nullptr;
    int32_t firstWeek = 0;
    bool lenient = true;
    // The sign nibble written for positive packed numbers: 12 gives C, and a test with 15 gets F.
    int32_t packedPositive = 12;
};

// Both strings end with this function while the converter lives on, so the constructor may not
// keep the pointers it gets here. The strict numeric flag, the message standard and the last
// argument are fixed; a test that needs others calls the constructor itself.
std::unique_ptr<DataCnv> make(const Settings& s = Settings())
{
    VornWstring zone = s.zone ? W(s.zone) : VornWstring();
    VornWstring first = s.firstDay ? W(s.firstDay) : VornWstring();
    return std::make_unique<DataCnv>(s.ccsid, s.order, s.floatFormat, s.centuryWindow, s.zone ? zone.c_str() : nullptr,
                                     s.preserveUTC, s.firstDay ? first.c_str() : nullptr, s.firstWeek, s.lenient,
                                     s.packedPositive, false, MSG_STANDARD_NONE, nullptr);
}

std::string hex(const unsigned char* p, int n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) {
        if (i) s += ' ';
        s += digits[p[i] >> 4];
        s += digits[p[i] & 0xF];
    }
    return s;
}

// Reads two digits and skips a separator, so "AB 01" takes its pairs at 0 and 3. The bound i + 1
// keeps a single digit at the end from being read as a pair, and an empty text gives no bytes.
std::vector<unsigned char> bytes(const std::string& hexText)
{
    std::vector<unsigned char> b;
    for (size_t i = 0; i + 1 < hexText.size(); i += 3) b.push_back(static_cast<unsigned char>(std::stoi(hexText.substr(i, 2), nullptr, 16)));
    return b;
}

// Works for values of different logical types, because the tests compare the standard text the
// value carries and not its inner form.
std::string text(const PWFData& v) { return U8(VornWstring(v.getStringValue())); }

// The number and the inserts of the conversion failure f throws.
struct Failure {
    // Stays 0 when nothing was thrown, so a test that expects a failure also notices a call that
    // succeeds.
    uint32_t number = 0;
    std::string inserts;
};

// Runs f once and catches conversion exceptions; another exception type passes through and ends
// the test. The inserts are joined with a bar, so that 128 refused by a one-byte field reads
// "Value does not fit the integer field|128|1".
Failure failure(const std::function<void()>& f)
{
    Failure r;
    try {
        f();
    } catch (const VornConversionException& e) {
        r.number = e.messageNumber();
        for (const std::string& s : e.insertTexts()) r.inserts += (r.inserts.empty() ? "" : "|") + s;
    }
    return r;
}

// The pointer belongs to the string. With a temporary, as in u(W(L"1")), it lasts to the end of
// the full expression, so it can be passed straight to a call but not kept in a variable.
const unsigned short* u(const VornWstring& s) { return s.c_str(); }

}  // namespace

// ---------------------------------------------------------------------------

TEST(DataCnvBytes, SwapEndsReversesAndReportsBadArguments)
{
    const unsigned char in[] = {1, 2, 3, 4};
    unsigned char out[4] = {};
    DataCnv::SwapEnds(out, in, 4);
    EXPECT_EQ(hex(out, 4), "04 03 02 01");

    // Capturing starts before the three failing calls, so that each of them leaves its one line;
    // the first line is then checked in detail.
    RecordCapture capture(3);
    Failure zero = failure([&] { DataCnv::SwapEnds(out, in, 0); });
    EXPECT_EQ(zero.number, DC_INTERNAL_ERROR);
    EXPECT_EQ(zero.inserts, "Invalid input length: 0");
    // With both pointers null the input is reported first. The next call has a good input, which
    // brings the output pointer's own message up.
    EXPECT_EQ(failure([&] { DataCnv::SwapEnds(nullptr, nullptr, 4); }).inserts, "Null input pointer");
    EXPECT_EQ(failure([&] { DataCnv::SwapEnds(nullptr, in, 4); }).inserts, "Null output buffer pointer");
    ASSERT_EQ(capture.lines().size(), 3u);
    const std::string line = capture.lines()[0];  // the line number sits between the two parts
    // rfind with position 0 tests for a prefix without searching the rest of the line.
    EXPECT_EQ(line.rfind("trace DataCnv::SwapEnds | Throwing exception | dataconv | ", 0), 0u) << line;
    EXPECT_EQ(line.substr(line.find(" | CP_INTERNAL")), " | CP_INTERNAL_ERROR | Invalid input length: 0") << line;
}

TEST(DataCnvBinary, IntegersRoundTripAtTheEdgesOfEveryWidthAndOrder)
{
    for (EEndian order : {ENDIAN_LITTLE, ENDIAN_BIG}) {
        Settings s;
        s.order = order;
        auto cnv = make(s);
        for (int w : {1, 2, 3, 4, 8}) {
            // The largest signed value of w bytes: 127 for one byte and 8388607 for three. Eight
            // bytes take the constant, because shifting a signed 1 by 63 places would overflow.
            long long smax = w == 8 ? INT64_MAX : (1LL << (8 * w - 1)) - 1;
            long long smin = -smax - 1;
            // One byte gives 255. For eight bytes the limit is INT64_MAX and not all ones, since
            // IntToInt64 has no room for more; the failure above that is tested separately.
            long long umax = w == 8 ? INT64_MAX : (1LL << (8 * w)) - 1;
            struct { long long v; ESign sign; } cases[] = {{0, SIGN_SIGNED}, {-1, SIGN_SIGNED}, {smax, SIGN_SIGNED},
                                                           {smin, SIGN_SIGNED}, {0, SIGN_NONE}, {umax, SIGN_NONE}};
            for (auto c : cases) {
                unsigned char buf[8] = {};
                cnv->IntFromInt64(c.v, buf, w, c.sign);
                EXPECT_EQ(cnv->IntToInt64(buf, w, c.sign), c.v) << "width " << w << " order " << order << " value " << c.v;
                // The 32-bit getter is asked when the field has at most four bytes and the value
                // fits. The unsigned maximum of four bytes, 4294967295, is therefore left out.
                if (w <= 4 && c.v >= INT32_MIN && c.v <= INT32_MAX) {
                    EXPECT_EQ(cnv->IntToInt32(buf, w, c.sign), c.v);
                }
            }
        }
    }
    unsigned char buf[8];
    auto big = make(Settings{1200, ENDIAN_BIG});
    // Two different bytes make the order visible: big-endian puts 01 first, and the default
    // little-endian converter below puts 02 first.
    big->IntFromInt64(0x0102, buf, 2, SIGN_SIGNED);
    EXPECT_EQ(hex(buf, 2), "01 02");
    big->IntFromInt64(-2, buf, 2, SIGN_SIGNED);
    EXPECT_EQ(hex(buf, 2), "FF FE");
    make()->IntFromInt64(0x0102, buf, 2, SIGN_SIGNED);
    EXPECT_EQ(hex(buf, 2), "02 01");
    big->UIntFromUInt32(255, buf, 1);
    EXPECT_EQ(big->UIntToUInt64(buf, 1), 255u);
    const unsigned char ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(big->UIntToUInt64(ones, 8), 0xFFFFFFFFFFFFFFFFULL);
    EXPECT_EQ(text(big->IntToDec(ones, 8, 0)), "18446744073709551615");
    // The places move the point without touching the digits: 65535 with two places is 655.35. Read
    // as signed, the same two bytes are -1, or -0.1 with one place.
    EXPECT_EQ(text(big->IntToDec(ones, 2, 2)), "655.35");
    EXPECT_EQ(text(big->IntToDec(ones, 2, 0, SIGN_SIGNED)), "-1");
    EXPECT_DOUBLE_EQ(big->IntToDbl(ones, 2, 1, SIGN_SIGNED), -0.1);
    // The places multiply on the way in: 12.345 with two places is 1234.5, and the half goes away
    // from zero.
    big->IntFromDec(u(W(L"12.345")), buf, 2, 2);
    EXPECT_EQ(hex(buf, 2), "04 D3");  // 1235, rounded
    // IntFromDec has no sign argument. It takes what fits the width as a signed or as an unsigned
    // number, so 2^64 - 1 fills eight bytes with ones.
    big->IntFromDec(u(W(L"18446744073709551615")), buf, 8, 0);
    EXPECT_EQ(hex(buf, 8), "FF FF FF FF FF FF FF FF");
    // 65536 - 125 is 65411, which is FF 83.
    big->IntFromDbl(-1.25, buf, 2, SIGN_SIGNED, 2);
    EXPECT_EQ(hex(buf, 2), "FF 83");  // -125
}

// The lambdas capture by reference and run in the loop below, so the converter and the buffers
// have to be declared before the table and outlive it.
TEST(DataCnvBinary, IntegersThatDoNotFitFail)
{
    auto cnv = make();
    unsigned char buf[8] = {};
    // Eight bytes are all there are. The nine-byte read must therefore be refused by its length
    // before a byte is touched.
    const unsigned char ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The inserts depend on the direction. A value that cannot be written is named in decimal with
    // the width of the field, whereas a field that cannot be read is shown as its bytes in hex,
    // ten digits for five bytes.
    struct { const char* name; std::function<void()> f; uint32_t number; std::string inserts; } cases[] = {
        {"128 in a signed byte", [&] { cnv->IntFromInt64(128, buf, 1, SIGN_SIGNED); }, DC_VALUE_OUT_OF_RANGE,
         "Value does not fit the integer field|128|1"},
        {"-1 unsigned", [&] { cnv->IntFromInt64(-1, buf, 2, SIGN_NONE); }, DC_VALUE_OUT_OF_RANGE,
         "Value does not fit the integer field|-1|2"},
        {"256 in a byte", [&] { cnv->UIntFromUInt32(256, buf, 1); }, DC_VALUE_OUT_OF_RANGE,
         "Value does not fit the integer field|256|1"},
        {"unsigned 64 bits", [&] { cnv->IntToInt64(ones, 8, SIGN_NONE); }, DC_VALUE_OUT_OF_RANGE,
         "Unsigned value too large|FFFFFFFFFFFFFFFF"},
        {"nine bytes", [&] { cnv->IntToInt64(ones, 9, SIGN_SIGNED); }, DC_INVALID_LENGTH, "Invalid length|9"},
        {"zero bytes", [&] { cnv->IntFromInt64(0, buf, 0, SIGN_SIGNED); }, DC_INVALID_LENGTH, "Invalid length|0"},
        {"int32 from 5 bytes", [&] { cnv->IntToInt32(ones, 5, SIGN_NONE); }, DC_VALUE_OUT_OF_RANGE,
         "Value too large|FFFFFFFFFF"},
        {"decimal text", [&] { cnv->IntFromDec(u(W(L"1x")), buf, 2, 0); }, DC_INVALID_NUMBER, "Not a decimal|1x"},
        {"decimal too large", [&] { cnv->IntFromDec(u(W(L"65536")), buf, 2, 0); }, DC_VALUE_OUT_OF_RANGE,
         "Value does not fit the integer field|65536|2"},
    };
    for (const auto& c : cases) {
        Failure f = failure(c.f);
        EXPECT_EQ(f.number, c.number) << c.name;
        EXPECT_EQ(f.inserts, c.inserts) << c.name;
    }
}

TEST(DataCnvBinary, DecimalPlacesBeyondAnyFieldFail)
{
    auto cnv = make();
    // Serves as a binary integer for the first two calls and as the packed number 1234567 with a
    // positive sign for the packed one.
    const unsigned char in[4] = {0x12, 0x34, 0x56, 0x7C};
    unsigned char out[8];
    unsigned short units[8];
    int32_t room = 8;
    // The limit lies between 1000, accepted at the end of this test, and 1001. Values near
    // INT32_MAX and INT32_MIN are here as well, because a count used unchecked would ask for a
    // text of that many zeros or overflow in the arithmetic.
    struct { const char* name; std::function<void()> f; std::string inserts; } cases[] = {
        {"IntToDec", [&] { cnv->IntToDec(in, 2, INT32_MAX); }, "Invalid number of decimal places|2147483647"},
        {"IntToDbl", [&] { cnv->IntToDbl(in, 2, INT32_MIN, SIGN_SIGNED); }, "Invalid number of decimal places|-2147483648"},
        {"IntFromDec", [&] { cnv->IntFromDec(u(W(L"1")), out, 8, 1001); }, "Invalid number of decimal places|1001"},
        {"PckdDecToDec", [&] { cnv->PckdDecToDec(in, 4, ENDIAN_BIG, 100000, SIGN_SIGNED); },
         "Invalid number of decimal places|100000"},
        {"PckdDecFromPWFInt64", [&] { cnv->PckdDecFromPWFInt64(1, out, 4, ENDIAN_BIG, INT32_MAX, SIGN_SIGNED); },
         "Invalid number of decimal places|2147483647"},
        {"StrFromDec", [&] { cnv->StrFromDec(u(W(L"1")), units, room, false, INT32_MAX, nullptr, SIGN_LEADING, nullptr,
                                             nullptr, false, JUST_LEFT, ' ', true, false); },
         "Invalid number of decimal places|2147483647"},
        {"StrToDec", [&] { cnv->StrToDec(u(W(L"1")), 1, true, INT32_MAX, nullptr, SIGN_LEADING, nullptr, nullptr, TRIM_NONE,
                                         JUST_LEFT, ' ', true); },
         "Invalid number of decimal places|2147483647"},
    };
    for (const auto& c : cases) {
        Failure f = failure(c.f);
        EXPECT_EQ(f.number, DC_INVALID_LENGTH) << c.name;
        EXPECT_EQ(f.inserts, c.inserts) << c.name;
    }
    // Places that a number without a point does not use are not looked at.
    EXPECT_EQ(U8(cnv->StrToDecimal(u(W(L"1.5")), 3, false, INT32_MAX, nullptr, SIGN_LEADING, nullptr, nullptr,
                                   TRIM_NONE, JUST_LEFT, ' ', true)),
              "1.5");
    // The byte 0x12 is 18. With 1000 places its text is "0." and then 1000 digits, 1002 characters
    // in all.
    EXPECT_EQ(text(cnv->IntToDec(in, 1, 1000)).size(), 1002u);
}

// ---------------------------------------------------------------------------

TEST(DataCnvZoned, SignCharactersPaddingAndCodePages)
{
    // The position in the table is the digit, and the table chosen is the sign. In the negative
    // one L stands at position 3, so -123 ends in L; in the positive one C stands there, so 123
    // ends in C.
    const VornWstring letterPos = W(L"{ABCDEFGHI"), letterNeg = W(L"}JKLMNOPQR");
    // Four groups of ten for the same digits. Writing takes the first group, so 3 is written as
    // the plain digit F3; reading accepts a character of any group, and its position modulo ten is
    // the digit.
    const VornWstring ebcdicPos = W(L"0123456789{ABCDEFGHI\u00B5~stuvwxyz\\\u00F7STUVWXYZ");
    const VornWstring ebcdicNeg = W(L"}JKLMNOPQR\u00A2\u00A3\u00A5\u00B7\u00A9\u00A7\u00B6\u00BC\u00BD\u00BE");
    struct Case {
        int32_t ccsid;
        long long value;
        // Counted in bytes, not characters: in code page 1200 the length 6 holds three characters,
        // and 42 becomes "042".
        int32_t length;
        ESign sign;
        EJustification just;
        wchar_t pad;
        bool ebcdicTables;
        std::string bytes;
    } cases[] = {
        {819, -123, 3, SIGN_SIGNED, JUST_RIGHT, L'0', false, "31 32 4C"},      // "12L"
        {819, 123, 3, SIGN_SIGNED, JUST_RIGHT, L'0', false, "31 32 43"},       // "12C"
        {819, -120, 3, SIGN_SIGNED, JUST_RIGHT, L'0', false, "31 32 7D"},      // "12}"
        {819, 123, 5, SIGN_NONE, JUST_RIGHT, L'0', false, "30 30 31 32 33"},   // "00123"
        {819, 123, 5, SIGN_NONE, JUST_LEFT, L' ', false, "31 32 33 20 20"},    // "123  "
        {819, 0, 1, SIGN_SIGNED, JUST_RIGHT, L'0', false, "7B"},               // "{"
        {37, -123, 3, SIGN_SIGNED, JUST_RIGHT, L'0', true, "F1 F2 D3"},
        {37, 123, 4, SIGN_SIGNED, JUST_RIGHT, L'0', true, "F0 F1 F2 F3"},
        {37, 45, 4, SIGN_NONE, JUST_LEFT, L' ', true, "F4 F5 40 40"},
        {1200, 42, 6, SIGN_NONE, JUST_RIGHT, L'0', false, "30 00 34 00 32 00"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.ccsid = c.ccsid;
        auto cnv = make(s);
        const VornWstring& pos = c.ebcdicTables ? ebcdicPos : letterPos;
        const VornWstring& neg = c.ebcdicTables ? ebcdicNeg : letterNeg;
        unsigned char buf[8] = {};
        // The length goes in by reference, so a copy is passed and then compared; the table entry
        // stays as it was.
        int32_t n = c.length;
        cnv->ExtDecFromInt64(c.value, buf, n, c.sign, c.just, c.pad, true, true, pos.c_str(), neg.c_str());
        EXPECT_EQ(n, c.length);
        // The bytes are compared before the field is read back, so two opposite mistakes in
        // writing and reading cannot cancel out.
        EXPECT_EQ(hex(buf, n), c.bytes) << c.ccsid << " " << c.value;
        EXPECT_EQ(cnv->ExtDecToInt64(buf, n, c.sign, c.just, c.pad, true, true, pos.c_str(), neg.c_str()), c.value)
            << c.ccsid << " " << c.value;
    }
    auto ebcdic = make(Settings{37});
    EXPECT_TRUE(ebcdic->IsCcsidEBCDIC());
    EXPECT_TRUE(DataCnv::IsCcsidEBCDIC(500));
    EXPECT_FALSE(DataCnv::IsCcsidEBCDIC(819));
    // 930 counts as EBCDIC here, yet a zoned field in it is refused further down: the zoned code
    // needs one byte for one digit.
    EXPECT_TRUE(DataCnv::IsCcsidEBCDIC(930));
    EXPECT_FALSE(DataCnv::IsCcsidEBCDIC(1208));
    // "12C" in EBCDIC: the second group of the positive table.
    const unsigned char c3[] = {0xF1, 0xF2, 0xC3};
    // The last byte C3 is "C", which stands at position 13 of the positive table. 13 modulo 10 is
    // 3, so the field reads as 123.
    EXPECT_EQ(ebcdic->ExtDecToInt64(c3, 3, SIGN_SIGNED, JUST_RIGHT, '0', true, false, ebcdicPos.c_str(), ebcdicNeg.c_str()), 123);
    EXPECT_EQ(text(ebcdic->ExtDecToDec(c3, 3, 2, SIGN_SIGNED, JUST_RIGHT, '0', true, false, ebcdicPos.c_str(),
                                       ebcdicNeg.c_str())),
              "1.23");
    // No tables given: the digit convention "0123456789" / "pqrstuvwxy".
    auto latin = make(Settings{819});
    unsigned char buf[4];
    int32_t n = 3;
    // In "pqrstuvwxy" the s is at position 3 and marks a negative 3, the last digit of -13.
    latin->ExtDecFromDec(u(W(L"-1.25")), buf, n, 1, SIGN_SIGNED, JUST_RIGHT, '0', true, false, nullptr, nullptr);
    EXPECT_EQ(hex(buf, 3), "30 31 73");  // -12.5 tenths rounds to -13: "01s"
    EXPECT_DOUBLE_EQ(latin->ExtDecToDbl(buf, 3, 1, SIGN_SIGNED, JUST_RIGHT, '0', true, false, nullptr, nullptr), -1.3);

    // The first row and the last fail on what the field holds, the middle rows on the value or the
    // code page, and the numbers keep these apart. A field of nothing but padding has no digits
    // and is refused, not read as zero.
    struct Bad { const char* name; std::function<void()> f; uint32_t number; } bad[] = {
        {"letter in the middle", [&] { const unsigned char b[] = {'1', 'X', '3'};
             latin->ExtDecToInt64(b, 3, SIGN_SIGNED, JUST_RIGHT, '0', true, true, nullptr, nullptr); }, DC_INVALID_ZONED_DATA},
        {"too many digits", [&] { int32_t k = 3; latin->ExtDecFromInt64(1234, buf, k, SIGN_NONE, JUST_RIGHT, '0', true, true, nullptr, nullptr); },
         DC_VALUE_OUT_OF_RANGE},
        {"negative unsigned", [&] { int32_t k = 3; latin->ExtDecFromInt64(-5, buf, k, SIGN_NONE, JUST_RIGHT, '0', true, true, nullptr, nullptr); },
         DC_VALUE_OUT_OF_RANGE},
        {"double-byte code page", [&] { const unsigned char b[] = {0xF1};
             make(Settings{930})->ExtDecToInt64(b, 1, SIGN_NONE, JUST_RIGHT, '0', true, false, nullptr, nullptr); }, DC_UNSUPPORTED_CODEPAGE},
        {"spaces only", [&] { const unsigned char b[] = {' ', ' '};
             latin->ExtDecToInt64(b, 2, SIGN_NONE, JUST_LEFT, ' ', true, true, nullptr, nullptr); }, DC_INVALID_ZONED_DATA},
    };
    for (const auto& c : bad) EXPECT_EQ(failure(c.f).number, c.number) << c.name;
    // A sign table must give the last digit a character of its own.
    Failure shortTable = failure([&] {
        // The value is negative, so the negative table is the one reported, although the positive
        // one with three characters is too short as well.
        int32_t k = 3;
        latin->ExtDecFromInt64(-9, buf, k, SIGN_SIGNED, JUST_RIGHT, '0', true, true, u(W(L"{AB")), u(W(L"}J")));
    });
    EXPECT_EQ(shortTable.number, DC_INVALID_LENGTH);
    EXPECT_EQ(shortTable.inserts, "Sign table shorter than ten characters|}J");
}

// ---------------------------------------------------------------------------

TEST(DataCnvPacked, NibbleLayoutsSignsAndScales)
{
    // A field of n bytes has 2n - 1 digits and the sign in its last nibble, so 1234 in three bytes
    // gets a zero in front. Little-endian reverses whole bytes and leaves the nibbles of a byte in
    // place. An unsigned field has F as its sign, and the lowest 64-bit number has 19 digits,
    // exactly what ten bytes hold.
    struct Case {
        long long value;
        int32_t length;
        EEndian order;
        ESign sign;
        int32_t positive;
        std::string bytes;
    } cases[] = {
        {12345, 3, ENDIAN_BIG, SIGN_SIGNED, 12, "12 34 5C"},
        {12345, 3, ENDIAN_LITTLE, SIGN_SIGNED, 12, "5C 34 12"},
        {12345, 3, ENDIAN_BIG, SIGN_SIGNED, 15, "12 34 5F"},
        {1234, 3, ENDIAN_BIG, SIGN_SIGNED, 12, "01 23 4C"},
        {-1, 1, ENDIAN_BIG, SIGN_SIGNED, 12, "1D"},
        {0, 2, ENDIAN_BIG, SIGN_NONE, 12, "00 0F"},
        {99999, 3, ENDIAN_BIG, SIGN_SIGNED, 12, "99 99 9C"},
        {-9223372036854775807LL - 1, 10, ENDIAN_BIG, SIGN_SIGNED, 12, "92 23 37 20 36 85 47 75 80 8D"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.packedPositive = c.positive;
        auto cnv = make(s);
        unsigned char buf[10] = {};
        cnv->PckdDecFromPWFInt64(c.value, buf, c.length, c.order, 0, c.sign);
        EXPECT_EQ(hex(buf, c.length), c.bytes) << c.value;
        // Reading takes the sign nibble from the field, so C and F both come back positive
        // whatever the converter would write itself.
        EXPECT_EQ(cnv->PckdDecToPWFInt64(buf, c.length, c.order, 0, c.sign).getInt64Value(), c.value) << c.bytes;
    }
    auto cnv = make();
    std::vector<unsigned char> b = bytes("12 34 5C");
    // The same five digits with two places are 123.45. With seven places there are more places
    // than digits, and zeros fill the gap: 0.0012345.
    EXPECT_EQ(text(cnv->PckdDecToDec(b.data(), 3, ENDIAN_BIG, 2, SIGN_SIGNED)), "123.45");
    EXPECT_EQ(text(cnv->PckdDecToDec(b.data(), 3, ENDIAN_AS_READ, 7, SIGN_SIGNED)), "0.0012345");
    b = bytes("00 5D");
    EXPECT_EQ(text(cnv->PckdDecToDec(b.data(), 2, ENDIAN_BIG, 3, SIGN_SIGNED)), "-0.005");
    b = bytes("12 34 5D");
    EXPECT_DOUBLE_EQ(cnv->PckdDecToDbl(b.data(), 3, ENDIAN_BIG, 1, SIGN_SIGNED), -1234.5);
    unsigned char buf[4];
    // Two places make -12345.6 of it, which rounds to -12346.
    cnv->PckdDecFromDec(u(W(L"-123.456")), buf, 3, ENDIAN_BIG, 2, SIGN_SIGNED);
    EXPECT_EQ(hex(buf, 3), "12 34 6D");
    // 0.5 with two places is 50: a leading zero digit, then 5, 0 and the sign.
    cnv->PckdDecFromDbl(0.5, buf, 2, ENDIAN_BIG, 2, SIGN_SIGNED);
    EXPECT_EQ(hex(buf, 2), "05 0C");
    cnv->PckdDecFromDbl(-0.0005, buf, 1, ENDIAN_BIG, 3, SIGN_SIGNED);  // half a unit rounds away from zero
    EXPECT_EQ(hex(buf, 1), "1D");
    // 0.0004 with no places rounds to zero, and zero gets the positive sign.
    cnv->PckdDecFromDbl(0.0004, buf, 1, ENDIAN_BIG, 0, SIGN_SIGNED);
    EXPECT_EQ(hex(buf, 1), "0C");

    // The bad field is shown whole, as hex without blanks. In 1A 3C the A stands where a digit
    // belongs; in 12 34 the last nibble is 4, where a sign from A to F belongs. The failures while
    // writing name the value and the length instead.
    struct Bad { const char* name; std::function<void()> f; uint32_t number; std::string inserts; } bad[] = {
        {"too many digits", [&] { cnv->PckdDecFromPWFInt64(100000, buf, 3, ENDIAN_BIG, 0, SIGN_SIGNED); },
         DC_VALUE_OUT_OF_RANGE, "Value does not fit the packed field|100000|3"},
        {"negative unsigned", [&] { cnv->PckdDecFromPWFInt64(-1, buf, 2, ENDIAN_BIG, 0, SIGN_NONE); },
         DC_VALUE_OUT_OF_RANGE, "Value does not fit the packed field|-1|2"},
        {"digit nibble A", [&] { auto x = bytes("1A 3C"); cnv->PckdDecToDec(x.data(), 2, ENDIAN_BIG, 0, SIGN_SIGNED); },
         DC_INVALID_PACKED_DATA, "Invalid packed digit|1A3C"},
        {"digit as sign", [&] { auto x = bytes("12 34"); cnv->PckdDecToDec(x.data(), 2, ENDIAN_BIG, 0, SIGN_SIGNED); },
         DC_INVALID_PACKED_DATA, "Invalid packed sign|1234"},
        {"no bytes", [&] { cnv->PckdDecToDbl(buf, 0, ENDIAN_BIG, 0, SIGN_SIGNED); }, DC_INVALID_LENGTH, "Invalid length|0"},
    };
    for (const auto& c : bad) {
        Failure f = failure(c.f);
        EXPECT_EQ(f.number, c.number) << c.name;
        EXPECT_EQ(f.inserts, c.inserts) << c.name;
    }
}

// ---------------------------------------------------------------------------

TEST(DataCnvFloat, IeeeAndHexadecimalFormatsInBothOrders)
{
    // FLOAT_S390 is the hexadecimal format: a sign bit, a power of 16 with 64 added, then the
    // fraction. 100 is 0x64, or 0.64 in hex times 16 squared, so the first byte is 64 + 2 = 0x42
    // and the next one 0x64.
    struct Case { EFloatFmt format; EEndian order; int32_t length; double value; std::string bytes; } cases[] = {
        {FLOAT_IEEE, ENDIAN_BIG, 4, 1.5, "3F C0 00 00"},
        {FLOAT_IEEE, ENDIAN_LITTLE, 4, 1.5, "00 00 C0 3F"},
        {FLOAT_IEEE, ENDIAN_BIG, 8, 1.5, "3F F8 00 00 00 00 00 00"},
        {FLOAT_IEEE, ENDIAN_BIG, 8, -0.0, "80 00 00 00 00 00 00 00"},
        {FLOAT_S390, ENDIAN_BIG, 4, 1.0, "41 10 00 00"},
        {FLOAT_S390, ENDIAN_BIG, 4, -1.0, "C1 10 00 00"},
        {FLOAT_S390, ENDIAN_BIG, 4, 0.5, "40 80 00 00"},
        {FLOAT_S390, ENDIAN_BIG, 4, 100.0, "42 64 00 00"},
        {FLOAT_S390, ENDIAN_LITTLE, 4, 100.0, "00 00 64 42"},
        {FLOAT_S390, ENDIAN_BIG, 8, 0.1, "40 19 99 99 99 99 99 9A"},
        {FLOAT_S390, ENDIAN_BIG, 8, 0.0, "00 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        Settings s;
        s.floatFormat = c.format;
        s.order = c.order;
        auto cnv = make(s);
        unsigned char buf[8] = {};
        cnv->FltFromDbl(c.value, buf, c.length);
        // The bytes matter most for -0.0: it compares equal to 0.0 as a number, so only they show
        // that the sign was kept.
        EXPECT_EQ(hex(buf, c.length), c.bytes) << c.value;
        EXPECT_EQ(cnv->FltToDbl(buf, c.length), c.value) << c.bytes;
    }
    for (EFloatFmt format : {FLOAT_IEEE, FLOAT_S390}) {
        Settings s;
        s.floatFormat = format;
        auto cnv = make(s);
        // All four lie inside the range of both formats. An eight-byte hexadecimal float has 56
        // fraction bits, of which up to three can be leading zeros, so the 53 bits of a double fit
        // and the values come back exactly.
        for (double v : {3.141592653589793, -2.5e-30, 7.25e40, 1e-70}) {
            unsigned char buf[8];
            cnv->FltFromDbl(v, buf, 8);
            EXPECT_EQ(cnv->FltToDbl(buf, 8), v) << format << " " << v;
        }
        unsigned char buf[4];
        // Here the places divide, unlike in a decimal written into an integer field: 12345 with
        // two places is stored as 123.45.
        cnv->FltFromDec(u(W(L"12345")), buf, 4, 2);
        EXPECT_FLOAT_EQ(static_cast<float>(cnv->FltToDbl(buf, 4)), 123.45f);
    }
    Settings hfp;
    hfp.floatFormat = FLOAT_S390;
    unsigned char buf[8];
    // The hexadecimal format has no bit pattern for NaN. Its largest number is about 7.2e75, so
    // 1e77 is out of range there, while 1e40 fails because an IEEE float ends near 3.4e38.
    EXPECT_EQ(failure([&] { make(hfp)->FltFromDbl(NAN, buf, 8); }).number, DC_INVALID_FLOAT);
    EXPECT_EQ(failure([&] { make(hfp)->FltFromDbl(1e77, buf, 4); }).number, DC_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(failure([&] { make()->FltFromDbl(1e40, buf, 4); }).number, DC_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(failure([&] { make()->FltToDbl(buf, 3); }).inserts, "Invalid float length|3");
}

TEST(DataCnvFloat, FourByteFloatsRefuseOnlyWhatRoundsToInfinity)
{
    // 3.4028235e38 is above the largest float but rounds to it; from the
    // halfway point to the next power of two on, the float would be infinite.
    const double halfway = std::ldexp(0x1.ffffffp0, 127);
    auto big = make(Settings{1200, ENDIAN_BIG});
    // The largest float is 7F 7F FF FF. The double just under the halfway point still rounds down
    // to it, and so does 3.4028235e38 with either sign. An infinity that comes in is written as
    // one and is not an overflow.
    struct Case { double value; const char* bytes; } cases[] = {
        {3.4028235e38, "7F 7F FF FF"},
        {-3.4028235e38, "FF 7F FF FF"},
        {std::nextafter(halfway, 0.0), "7F 7F FF FF"},
        {HUGE_VAL, "7F 80 00 00"},
    };
    for (const Case& c : cases) {
        unsigned char buf[4] = {};
        big->FltFromDbl(c.value, buf, 4);
        EXPECT_EQ(hex(buf, 4), c.bytes) << c.value;
    }
    unsigned char buf[4];
    // The halfway point is a tie, and round-to-even would take it to the next power of two, which
    // is infinity. It is therefore refused together with everything above it.
    for (double v : {halfway, -halfway, 1e39}) {
        Failure f = failure([&] { big->FltFromDbl(v, buf, 4); });
        EXPECT_EQ(f.number, DC_VALUE_OUT_OF_RANGE) << v;
        EXPECT_EQ(f.inserts.substr(0, f.inserts.find('|')), "Float too large for the format");
    }
}

// ---------------------------------------------------------------------------

TEST(DataCnvText, IntegersFromTextWithSignsTrimAndPadding)
{
    auto cnv = make();
    // TRIM_PADDING removes the pad character from the side that the justification fills: in front
    // for JUST_RIGHT, behind for JUST_LEFT. Four zeros with zero as the pad still read as 0, so
    // trimming may not turn the number into an empty text. A leading plus is accepted even under
    // SIGN_NONE.
    struct Case {
        const wchar_t* text;
        ESign sign;
        const wchar_t* negative;
        ETrimType trim;
        EJustification just;
        wchar_t pad;
        long long value;
    } cases[] = {
        {L"42", SIGN_LEADING, nullptr, TRIM_NONE, JUST_LEFT, L'0', 42},
        {L"-42", SIGN_LEADING, nullptr, TRIM_NONE, JUST_LEFT, L'0', -42},
        {L"+42", SIGN_NONE, nullptr, TRIM_NONE, JUST_LEFT, L'0', 42},
        {L"42-", SIGN_TRAILING, nullptr, TRIM_NONE, JUST_LEFT, L'0', -42},
        {L"42+", SIGN_TRAILING, nullptr, TRIM_NONE, JUST_LEFT, L'0', 42},
        {L"CR42", SIGN_LEADING, L"CR", TRIM_NONE, JUST_LEFT, L'0', -42},
        {L"  -42", SIGN_LEADING, nullptr, TRIM_LEADING, JUST_LEFT, L' ', -42},
        {L" 42", SIGN_LEADING, nullptr, TRIM_PADDING, JUST_RIGHT, L' ', 42},
        {L"-42  ", SIGN_LEADING, nullptr, TRIM_PADDING, JUST_LEFT, L' ', -42},
        {L"10", SIGN_LEADING, nullptr, TRIM_NONE, JUST_LEFT, L'0', 10},
        {L"0042", SIGN_LEADING, nullptr, TRIM_NONE, JUST_RIGHT, L'0', 42},
        {L"0000", SIGN_LEADING, nullptr, TRIM_LEADING, JUST_RIGHT, L'0', 0},
        {L"9223372036854775807", SIGN_LEADING, nullptr, TRIM_NONE, JUST_LEFT, L'0', INT64_MAX},
        {L"-9223372036854775808", SIGN_LEADING, nullptr, TRIM_NONE, JUST_LEFT, L'0', INT64_MIN},
    };
    for (const Case& c : cases) {
        // The sign text is held in a variable because its pointer is used in the call below. When
        // the case has none, a null pointer goes in and the ordinary minus applies.
        VornWstring t = W(c.text), neg = c.negative ? W(c.negative) : VornWstring();
        EXPECT_EQ(cnv->StrToInt64(t.c_str(), -1, c.sign, c.negative ? neg.c_str() : nullptr, nullptr, c.trim, c.just,
                                  c.pad, true),
                  c.value)
            << U8(t);
    }
    // "42-" is valid with SIGN_TRAILING but not here, where the sign has to lead. The last row has
    // nothing but digits and is one above INT64_MAX, so it fails by range and not as a malformed
    // number.
    struct Bad { const wchar_t* text; ESign sign; uint32_t number; } bad[] = {
        {L"12a", SIGN_LEADING, DC_INVALID_NUMBER}, {L"", SIGN_LEADING, DC_INVALID_NUMBER},
        {L"-", SIGN_LEADING, DC_INVALID_NUMBER}, {L"4 2", SIGN_LEADING, DC_INVALID_NUMBER},
        {L"42-", SIGN_LEADING, DC_INVALID_NUMBER}, {L"1.5", SIGN_LEADING, DC_INVALID_NUMBER},
        {L"9223372036854775808", SIGN_LEADING, DC_VALUE_OUT_OF_RANGE},
    };
    for (const Bad& c : bad) {
        VornWstring t = W(c.text);
        Failure f = failure([&] { cnv->StrToInt64(t.c_str(), -1, c.sign, nullptr, nullptr, TRIM_NONE, JUST_LEFT, '0', true); });
        EXPECT_EQ(f.number, c.number) << U8(t);
        // What stands behind the first bar is the text as given. The words before it differ
        // between the two failure numbers and are not compared. For the empty text the second
        // insert is empty too.
        EXPECT_EQ(f.inserts.substr(f.inserts.find('|') + 1), U8(t));
    }
    VornWstring big = W(L"2147483648");
    // One more than INT32_MAX: a valid 64-bit integer that the 32-bit reader has to refuse.
    EXPECT_EQ(failure([&] { cnv->StrToInt32(big.c_str(), -1, SIGN_LEADING, nullptr, nullptr, TRIM_NONE, JUST_LEFT, '0', true); }).number,
              DC_VALUE_OUT_OF_RANGE);
}

TEST(DataCnvText, IntegersToTextPlaceSignAndPadding)
{
    auto cnv = make();
    // Zeros go between the sign and the digits, as in -0042, whereas other pad characters go
    // outside the sign. A positive number gets no plus even though one is passed in, and JUST_NONE
    // fills like JUST_LEFT.
    struct Case {
        long long value;
        int32_t length;
        bool fixed;
        ESign sign;
        EJustification just;
        wchar_t pad;
        const char* text;
    } cases[] = {
        {42, 5, true, SIGN_LEADING, JUST_RIGHT, L'0', "00042"},
        {-42, 5, true, SIGN_LEADING, JUST_RIGHT, L'0', "-0042"},
        {-42, 5, true, SIGN_LEADING, JUST_RIGHT, L' ', "  -42"},
        {-42, 5, true, SIGN_LEADING, JUST_LEFT, L' ', "-42  "},
        {-42, 5, true, SIGN_TRAILING, JUST_RIGHT, L'0', "0042-"},
        {-42, 5, true, SIGN_TRAILING, JUST_LEFT, L' ', "42-  "},
        {42, 5, true, SIGN_TRAILING, JUST_LEFT, L' ', "42   "},
        {-42, 5, true, SIGN_LEADING, JUST_NONE, L'*', "-42**"},
        {7, 40, false, SIGN_LEADING, JUST_RIGHT, L'0', "7"},
        {INT64_MIN, 40, false, SIGN_LEADING, JUST_LEFT, L' ', "-9223372036854775808"},
        {-5, 2, true, SIGN_LEADING, JUST_RIGHT, L'0', "-5"},
    };
    for (const Case& c : cases) {
        unsigned short out[40];
        // Goes in as the field length, or as the room when the field is not fixed, and comes out
        // as the units written: 40 becomes 1 for the value 7.
        int32_t n = c.length;
        // The count is returned as well as stored, and the two have to agree. No terminator is
        // expected, so the text is built from the count.
        EXPECT_EQ(cnv->StrFromInt64(c.value, out, n, c.sign, DataCnv::US_MINUS, DataCnv::US_PLUS, c.fixed, c.just, c.pad, true),
                  n);
        VornWstring got;
        got.assignInternal(out, static_cast<unsigned int>(n), 0);
        EXPECT_EQ(U8(got), c.text) << c.value;
    }
    unsigned short out[8];
    int32_t n = 5;
    // Six digits do not fit five places. The number is refused and not cut, which would give a
    // different number.
    Failure wide = failure([&] { cnv->StrFromInt64(123456, out, n, SIGN_LEADING, nullptr, nullptr, true, JUST_RIGHT, '0', true); });
    EXPECT_EQ(wide.number, DC_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(wide.inserts, "Number does not fit its field|123456|5");
    // An empty sign text differs from a null pointer: it says that there is no sign to write. A
    // negative number is then refused, since its digits alone would read as positive.
    VornWstring none;
    n = 5;
    EXPECT_EQ(failure([&] { cnv->StrFromInt64(-1, out, n, SIGN_NONE, none.c_str(), none.c_str(), true, JUST_RIGHT, '0', true); }).inserts,
              "Negative value without a negative sign|-1");
    EXPECT_EQ(text(cnv->StrFromInt64(-123)), "-123");
    // The digits of a number name or a code page alias: room to spare, not
    // fixed, the fill character given without its is-a-character flag.
    unsigned short digits[20];
    int32_t room = 19;
    EXPECT_EQ(cnv->StrFromInt32(12, digits, room, SIGN_LEADING, DataCnv::US_MINUS, DataCnv::US_PLUS, false, JUST_LEFT, '0'), 2);
    // The zero put behind the two digits ends the text for the constructor that takes a bare
    // pointer.
    EXPECT_EQ(U8(VornWstring(std::vector<unsigned short>{digits[0], digits[1], 0}.data())), "12");
}

// A text that is canonical is what the converter makes of it in the
// standard form; either side of each limit of the test.
TEST(DataCnvText, CanonicalDecimalTextsAreTheirOwnValue)
{
    // A canonical text can be used as a value without converting it, so the test may accept
    // nothing that the converter would change. It also stops at 18 digits, counted on both sides
    // of the point: 1234567890.123456789 has 19 and is turned down though its form is right.
    auto cnv = make();
    const struct {
        const wchar_t* text;
        bool canonical;
    } cases[] = {
        {L"0", true}, {L"7", true}, {L"-7", true}, {L"0.5", true}, {L"0.00", true}, {L"12.50", true},
        {L"-0.05", true}, {L"123456789012345678", true}, {L"-123456789.123456789", true},
        {L"1234567890123456789", false}, {L"1234567890.123456789", false}, {L"-0", false}, {L"-0.00", false},
        {L"00", false}, {L"01.5", false}, {L".5", false}, {L"5.", false}, {L"+5", false}, {L"-", false},
        {L"", false}, {L"1.2.3", false}, {L"1e5", false}, {L" 1", false}, {L"1,5", false},
    };
    for (const auto& c : cases) {
        const VornWstring t = W(c.text);
        const int32_t n = static_cast<int32_t>(t.length());
        EXPECT_EQ(DataCnv::isCanonicalDecimalText(t.c_str(), n), c.canonical) << U8(t);
        // The converter would refuse or rewrite these, as it makes "0" of "-0", so there is no
        // equality to check for them.
        if (!c.canonical) continue;
        EXPECT_EQ(U8(cnv->StrToDecimal(t.c_str(), n, false, 0, DataCnv::US_DECIMAL, SIGN_LEADING, DataCnv::US_MINUS,
                                       DataCnv::US_PLUS, TRIM_NONE, JUST_LEFT, '0', true)),
                  U8(t));
    }
    // Without the minus or the point allowed, a text that has one is not
    // canonical; one without stays so.
    const struct {
        const wchar_t* text;
        bool minus;
        bool point;
        bool canonical;
    } forms[] = {
        {L"-7", false, true, false}, {L"7", false, true, true},     {L"-0.5", false, true, false},
        {L"1.5", true, false, false}, {L"15", true, false, true},   {L"-15", true, false, true},
        {L"-1.5", true, false, false}, {L"0", false, false, true},  {L"-0", true, false, false},
    };
    // The first flag allows a minus and the second a point. "-15" passes without the point flag
    // and "15" without either, but "-0" fails even where the minus is allowed, because zero has no
    // sign in the standard form.
    for (const auto& c : forms) {
        const VornWstring t = W(c.text);
        EXPECT_EQ(DataCnv::isCanonicalDecimalText(t.c_str(), static_cast<int32_t>(t.length()), c.minus, c.point),
                  c.canonical)
            << U8(t) << " " << c.minus << c.point;
    }
}

TEST(DataCnvText, DecimalsAreExactAndKeepTheirScale)
{
    auto cnv = make();
    VornWstring comma = W(L",");
    // With implied set the text has no point and the places put one in: 12345 with two is 123.45,
    // and -5 with three is -0.005 after zeros are added. Otherwise the scale of the text stays:
    // +001.50 loses its sign and leading zeros but keeps the last zero, and a zero loses its
    // minus.
    struct In { const wchar_t* text; bool implied; int32_t places; const unsigned short* point; const char* decimal; } in[] = {
        {L"+001.50", false, 0, nullptr, "1.50"},
        {L"-.5", false, 0, nullptr, "-0.5"},
        {L"-0.00", false, 0, nullptr, "0.00"},
        {L"12345", true, 2, nullptr, "123.45"},
        {L"-5", true, 3, nullptr, "-0.005"},
        {L"1,25", false, 0, comma.c_str(), "1.25"},
        {L"123456789012345678901234567890.123456789", false, 0, nullptr, "123456789012345678901234567890.123456789"},
    };
    for (const In& c : in) {
        VornWstring t = W(c.text);
        EXPECT_EQ(U8(cnv->StrToDecimal(t.c_str(), -1, c.implied, c.places, c.point, SIGN_LEADING, nullptr, nullptr,
                                       TRIM_NONE, JUST_LEFT, '0', true)),
                  c.decimal)
            << U8(t);
    }
    VornWstring one = W(L"1.0");
    // The two decimals have different scales and still compare equal, because the comparison is by
    // number and not by text.
    EXPECT_EQ(cnv->StrToDec(one.c_str(), -1, false, 0, DataCnv::US_DECIMAL, SIGN_LEADING, DataCnv::US_MINUS,
                            DataCnv::US_PLUS, TRIM_NONE, JUST_LEFT, '0', true),
              PWFData(W(L"1.00"), LT_DECIMAL));

    // Places of -1 keep the scale the decimal has. A half rounds away from zero, so -2.5 becomes
    // -3, unless truncate cuts it. Rounding can add a digit, as in 10.00. With implied the point
    // is left out, so -1.5 with two places is -150. A result of zero loses its minus.
    struct Out { const wchar_t* decimal; bool implied; int32_t places; int32_t length; bool fixed; bool truncate; const char* text; } out[] = {
        {L"1.005", false, 2, 20, false, false, "1.01"},
        {L"1.005", false, 2, 20, false, true, "1.00"},
        {L"-2.5", false, 0, 20, false, false, "-3"},
        {L"9.999", false, 2, 20, false, false, "10.00"},
        {L"-1.5", true, 2, 20, false, false, "-150"},
        {L"0.5", false, -1, 20, false, false, "0.5"},
        {L"123.4", false, 2, 8, true, false, "00123.40"},
        {L"-0.004", false, 2, 20, false, false, "0.00"},
    };
    for (const Out& c : out) {
        VornWstring d = W(c.decimal);
        unsigned short buf[20];
        // For the fixed row this is the whole field: 123.40 has six characters and two zeros fill
        // it up to eight.
        int32_t n = c.length;
        cnv->StrFromDec(d.c_str(), buf, n, c.implied, c.places, nullptr, SIGN_LEADING, nullptr, nullptr, c.fixed,
                        JUST_RIGHT, '0', true, c.truncate);
        VornWstring got;
        got.assignInternal(buf, static_cast<unsigned int>(n), 0);
        EXPECT_EQ(U8(got), c.text) << U8(d) << " places " << c.places;
    }
    EXPECT_EQ(text(cnv->StrFromDec(u(W(L"+007.10")))), "7.10");
    // The decimal text is checked on the way out as well, since it comes from the caller and may
    // not be a number.
    EXPECT_EQ(failure([&] { cnv->StrFromDec(u(W(L"1.2.3"))); }).inserts, "Not a decimal|1.2.3");
}

TEST(DataCnvText, FloatsFromAndToText)
{
    auto cnv = make();
    // The exponent form is read too, and the places of an implied point divide: 12345 with two is
    // 123.45. The last row is the smallest normal double, where an inexact scaling step would
    // show.
    struct In { const wchar_t* text; bool implied; int32_t places; double value; } in[] = {
        {L"1.5E3", false, 0, 1500.0}, {L"-0.25", false, 0, -0.25}, {L"12345", true, 2, 123.45}, {L".5e-1", false, 0, 0.05},
        {L"0.1", false, 0, 0.1}, {L"2.2250738585072014e-308", false, 0, 2.2250738585072014e-308},
    };
    for (const In& c : in) {
        VornWstring t = W(c.text);
        // Compared for equality, not nearness: the reader has to return the double closest to the
        // text.
        EXPECT_EQ(cnv->StrToDbl(t.c_str(), -1, c.implied, c.places, nullptr, SIGN_LEADING, nullptr, nullptr, TRIM_NONE,
                                JUST_LEFT, '0', true),
                  c.value)
            << U8(t);
    }
    // The special values are read by name, and infinity takes the ordinary sign in front.
    EXPECT_EQ(cnv->StrToDbl(u(W(L"-INF")), -1), -HUGE_VAL);
    EXPECT_TRUE(std::isnan(cnv->StrToDbl(u(W(L"NaN")), -1)));
    // A number too large for a double fails by range and does not become infinity. An exponent
    // without digits is malformed and has the other number.
    EXPECT_EQ(failure([&] { cnv->StrToDbl(u(W(L"1e999")), -1); }).number, DC_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(failure([&] { cnv->StrToDbl(u(W(L"1e")), -1); }).number, DC_INVALID_NUMBER);

    // Rounding starts from the shortest text of the double. 2.675 is stored a little below its
    // name, so rounding the stored value would give 2.67; the text 2.675 gives 2.68.
    struct Out { double value; bool implied; int32_t places; const char* text; } out[] = {
        {2.675, false, 2, "2.68"}, {-0.125, true, 3, "-125"}, {1e21, false, 1, "1000000000000000000000.0"},
        {0.1, false, -1, "0.1"}, {-7.0, false, 0, "-7"},
    };
    for (const Out& c : out) {
        unsigned short buf[40];
        int32_t n = 40;
        cnv->StrFromDbl(c.value, buf, n, c.implied, c.places, nullptr, SIGN_LEADING, nullptr, nullptr, false, JUST_LEFT,
                        ' ', true);
        VornWstring got;
        got.assignInternal(buf, static_cast<unsigned int>(n), 0);
        EXPECT_EQ(U8(got), c.text) << c.value;
    }
    EXPECT_EQ(text(cnv->StrFromDbl(0.1)), "0.1");
    // Without layout arguments a large float gets an exponent, whereas 1e21 with one place above
    // is written out in full.
    EXPECT_EQ(text(cnv->StrFromDbl(1e20)), "1E+20");
    EXPECT_EQ(text(cnv->StrFromDbl(-HUGE_VAL)), "-INF");
    EXPECT_EQ(text(cnv->StrFromDbl(NAN)), "NaN");

    // A message set without a decimal point markup hands over an empty text:
    // the fraction still has its point, in and out.
    VornWstring noPoint, comma = W(L",");
    // Null is left out here because the other tests pass it; these rows cover an empty text and a
    // comma.
    struct Point { const VornWstring* point; const char* dbl; const char* dec; } points[] = {
        {&noPoint, "1.5", "-12.25"}, {&comma, "1,5", "-12,25"}};
    for (const Point& p : points) {
        unsigned short buf[40];
        int32_t n = 40;
        cnv->StrFromDbl(1.5, buf, n, false, -1, p.point->c_str(), SIGN_LEADING, nullptr, nullptr, false, JUST_LEFT, ' ', true);
        VornWstring got;
        got.assignInternal(buf, static_cast<unsigned int>(n), 0);
        EXPECT_EQ(U8(got), p.dbl);
        // The call before has set n to the length it wrote, so it must be the full room again.
        n = 40;
        cnv->StrFromDec(u(W(L"-12.25")), buf, n, false, 2, p.point->c_str(), SIGN_LEADING, nullptr, nullptr, false,
                        JUST_LEFT, ' ', true, false);
        got.assignInternal(buf, static_cast<unsigned int>(n), 0);
        EXPECT_EQ(U8(got), p.dec);
        // The texts to read follow from which of the two strings the row points at: the comma
        // appears only where it is the decimal point.
        VornWstring dbl = W(p.point == &comma ? L"1,5" : L"1.5"), dec = W(p.point == &comma ? L"-12,25" : L"-12.25");
        EXPECT_EQ(cnv->StrToDbl(dbl.c_str(), -1, false, 0, p.point->c_str(), SIGN_LEADING, nullptr, nullptr, TRIM_NONE,
                                JUST_LEFT, ' ', true),
                  1.5);
        EXPECT_EQ(U8(cnv->StrToDecimal(dec.c_str(), -1, false, 0, p.point->c_str(), SIGN_LEADING, nullptr, nullptr,
                                       TRIM_NONE, JUST_LEFT, ' ', true)),
                  "-12.25");
    }
}

TEST(DataCnvText, LongDigitStringsRoundToTheNearestDouble)
{
    // Halfway between 1 and the next double: every digit decides, however
    // far behind the first 40 the difference lies.
    const std::string half = "1.00000000000000011102230246251565404236316680908203125";
    // The neighbour of 1. The gap is 2^-52, and the long text is exactly 1 + 2^-53, the middle of
    // it.
    const double up = std::nextafter(1.0, 2.0);
    // One more non-zero digit behind the tie, even after 900 zeros, moves the result up. A last
    // digit one smaller, followed by nines, moves it down to 1. Reading a fixed number of digits
    // and dropping the rest would fail the third row.
    struct Case { std::string text; double value; } cases[] = {
        {half, 1.0},                                  // a tie goes to the even neighbour
        {half + "0000001", up},
        {half + std::string(900, '0') + "1", up},     // beyond any number of kept digits
        {"-" + half + "01", -up},
        {half.substr(0, half.size() - 1) + "49999999", 1.0},
        {"0.000" + half.substr(2) + "01", std::stod("0.000" + half.substr(2) + "01")},
    };
    auto cnv = make();
    for (const Case& c : cases) {
        // The texts are plain ASCII, so widening them character by character gives the same text.
        std::wstring wide(c.text.begin(), c.text.end());
        VornWstring t = W(wide.c_str());
        EXPECT_EQ(cnv->StrToDbl(t.c_str(), -1), c.value) << c.text.substr(0, 80);
        // The same text goes through the long form with explicit layout arguments too, since both
        // ways in have to keep all digits.
        EXPECT_EQ(cnv->StrToDbl(t.c_str(), -1, false, 0, nullptr, SIGN_LEADING, nullptr, nullptr, TRIM_NONE, JUST_LEFT,
                                ' ', true),
                  c.value);
    }
}

TEST(DataCnvText, TrimPadAndNullTests)
{
    // TRIM_PADDING depends on the justification: text set to the left has its padding behind it,
    // text set to the right has it in front, and with JUST_NONE nothing is known to be padding, so
    // nothing goes.
    struct Trim { const wchar_t* text; ETrimType trim; EJustification just; const char* result; } trims[] = {
        {L"  ab  ", TRIM_NONE, JUST_LEFT, "  ab  "},     {L"  ab  ", TRIM_LEADING, JUST_LEFT, "ab  "},
        {L"  ab  ", TRIM_TRAILING, JUST_LEFT, "  ab"},   {L"  ab  ", TRIM_BOTH, JUST_NONE, "ab"},
        {L"  ab  ", TRIM_PADDING, JUST_LEFT, "  ab"},    {L"  ab  ", TRIM_PADDING, JUST_RIGHT, "ab  "},
        {L"  ab  ", TRIM_PADDING, JUST_NONE, "  ab  "},  {L"    ", TRIM_BOTH, JUST_LEFT, ""},
    };
    for (const Trim& c : trims) {
        VornWstring t = W(c.text);
        DataCnv::TrimData(t, c.trim, c.just, ' ', true);
        EXPECT_EQ(U8(t), c.result) << c.trim << " " << c.just;
    }
    VornWstring s = W(L"ab");
    // Five is the wanted length and two the part that is data. Right-justified text gets its three
    // stars in front.
    DataCnv::PadString(s, 5, 2, '*', JUST_RIGHT, true);
    EXPECT_EQ(U8(s), "***ab");
    s = W(L"abXX");
    // The string is longer than its data here: the XX behind the first two characters is not kept,
    // and stars take its place.
    DataCnv::PadString(s, 5, 2, '*', JUST_LEFT, true);
    EXPECT_EQ(U8(s), "ab***");
    EXPECT_TRUE(DataCnv::isAllDataPadding(W(L"   "), ' ', true));
    // An empty text counts as all padding, but it is not a null string: IsNullString needs at
    // least one null character, or each empty field would read as null.
    EXPECT_TRUE(DataCnv::isAllDataPadding(W(L""), ' ', true));
    EXPECT_FALSE(DataCnv::isAllDataPadding(W(L"  x"), ' ', true));
    EXPECT_TRUE(DataCnv::IsNullString(W(L"@@"), '@', true));
    EXPECT_FALSE(DataCnv::IsNullString(W(L""), '@', true));

    unsigned char buf[6];
    // The pad goes in as the code page's own character: a space is 40 in EBCDIC and 20 00 in
    // little-endian UTF-16.
    make(Settings{37})->PadData(buf, 3, 0, JUST_LEFT, ' ', true);
    EXPECT_EQ(hex(buf, 3), "40 40 40");
    make()->PadData(buf, 4, 0, JUST_LEFT, ' ', true);
    EXPECT_EQ(hex(buf, 4), "20 00 20 00");
    // With the last argument false the value is a raw byte and is repeated as it is, without a
    // code page.
    make()->PadData(buf, 3, 0, JUST_LEFT, 0xAB, false);
    EXPECT_EQ(hex(buf, 3), "AB AB AB");
    // A pad character goes into the text's code page as the text buffers put
    // the text itself: the same byte order for each UTF-32 code page.
    struct Utf32 { int32_t ccsid; EEndian order; const char* bytes; } utf32[] = {
        {1232, ENDIAN_LITTLE, "20 00 00 00"}, {1232, ENDIAN_BIG, "00 00 00 20"},
        {1233, ENDIAN_LITTLE, "00 00 00 20"}, {1234, ENDIAN_BIG, "20 00 00 00"},
    };
    // 1232 follows the message's byte order, whereas 1233 stays big-endian and 1234 little-endian.
    // The same space goes through the code-page converter as well, so text and padding cannot
    // drift apart.
    for (const Utf32& c : utf32) {
        Settings s;
        s.ccsid = c.ccsid;
        s.order = c.order;
        make(s)->PadData(buf, 4, 0, JUST_LEFT, ' ', true);
        EXPECT_EQ(hex(buf, 4), c.bytes) << c.ccsid << " " << c.order;
        char text[8];
        const unsigned short space = ' ';
        ASSERT_EQ(CPUnicodeConverter(c.ccsid, c.order).fromUnicodeToLocal(text, 8, &space, 1), 4);
        EXPECT_EQ(hex(reinterpret_cast<unsigned char*>(text), 4), c.bytes) << c.ccsid << " " << c.order;
    }
    // Three bytes cannot be filled with two-byte characters. The call fails and does not leave
    // half a character.
    EXPECT_EQ(failure([&] { make()->PadData(buf, 3, 0, JUST_LEFT, ' ', true); }).number, DC_INVALID_LENGTH);
    // Latin-1 has no euro sign, so this pad has no byte to stand for it.
    EXPECT_EQ(failure([&] { make(Settings{819})->PadData(buf, 3, 0, JUST_LEFT, 0x20AC, true); }).number,
              DC_UNMAPPABLE_CHARACTER);
}

// ---------------------------------------------------------------------------

TEST(DataCnvDateTime, IsoFormsRoundTripAndBadDatesFail)
{
    // A null pattern chooses the ISO forms, among them the partial ones: year, year and month, or
    // a day without a year. The value remembers which parts it has and how many fraction digits,
    // which is why each text comes back unchanged.
    auto cnv = make();
    const char* forms[] = {
        "2024-02-29T23:59:59.123+05:30", "2024-02-29", "12:00:00-08:00", "2024", "2024-03", "--02-29", "---31",
        "--12", "-0044-03-15", "2000-01-01T00:00:00.000000001", "12345-01-01",
    };
    for (const char* f : forms) {
        VornWstring t = W(std::wstring(f, f + std::strlen(f)).c_str());
        PWFDateTime v = cnv->StrToDateTime(t.c_str(), nullptr, -1);
        EXPECT_EQ(text(cnv->StrFromDateTime(v, nullptr, nullptr)), f);
    }
    // The pattern "I" stands for the ISO form as well. The fraction .5 is held as 500000000
    // nanoseconds, with the digit count kept apart, so it is written as .5 again and not with nine
    // digits.
    PWFDateTime v = cnv->StrToDateTime(u(W(L"2024-02-29T23:59:59.5Z")), u(W(L"I")));
    EXPECT_EQ(v.year, 2024);
    EXPECT_EQ(v.day, 29);
    EXPECT_EQ(v.nanosecond, 500000000);
    EXPECT_EQ(v.zoneForm, PWFDateTime::ZONE_UTC_Z);
    EXPECT_EQ(text(cnv->StrFromDateTime(v, nullptr, nullptr)), "2024-02-29T23:59:59.5+00:00");
    // The type name picks the parts to write. As a date the value loses its time but keeps its
    // zone.
    EXPECT_EQ(text(cnv->StrFromDateTime(v, nullptr, u(W(L"date")))), "2024-02-29+00:00");
    Settings keep;
    // UTC is read from Z in both cases, but by default it is written as +00:00. With this setting
    // the Z comes back.
    keep.preserveUTC = true;
    EXPECT_EQ(text(make(keep)->StrFromDateTime(v, nullptr, nullptr)), "2024-02-29T23:59:59.5Z");

    // 1900 was no leap year although 4 divides it. An hour of 24, a time without seconds, a zone
    // beyond 14 hours, a two-digit year and anything left over behind the value are refused too.
    const wchar_t* bad[] = {L"2023-02-29", L"1900-02-29", L"2024-13-01", L"2024-04-31", L"24:00:00", L"12:60:00",
                            L"2024-01-01T10:00", L"2024-01-01+15:00", L"99-01-01", L"2024-01-01T10:00:00Zx", L""};
    for (const wchar_t* b : bad) {
        VornWstring t = W(b);
        Failure f = failure([&] { cnv->StrToDateTime(t.c_str(), nullptr, -1); });
        EXPECT_EQ(f.number, DC_INVALID_DATETIME) << U8(t);
        // With no pattern given, the text is the only insert after the message; failures with a
        // pattern name that as well.
        EXPECT_EQ(f.inserts, "Invalid date-time|" + U8(t));
    }
    PWFDateTime time = cnv->StrToDateTime(u(W(L"10:00:00")), nullptr);
    // A time alone has no date, so it cannot be written as dateTime, and no date is invented for
    // it.
    EXPECT_EQ(failure([&] { cnv->StrFromDateTime(time, nullptr, u(W(L"dateTime"))); }).number, DC_INVALID_DATETIME);
    // A value that claims more fraction digits than a nanosecond has writes
    // the nine there are.
    time.nanosecond = 123456789;
    time.fractionDigits = 12;
    EXPECT_EQ(text(cnv->StrFromDateTime(time, nullptr, nullptr)), "10:00:00.123456789");
}

TEST(DataCnvDateTime, PatternsWithCenturyWindowZonesLeniencyAndWeeks)
{
    // A two-digit year from the window up belongs to 19xx and one below it to 20xx: with 53, 52 is
    // 2052 and 53 is 1953, while with 70 the year 69 is 2069. A configured zone gives the value
    // the offset of that day, so New York has -04:00 in July and -05:00 in January.
    struct Case {
        Settings settings;
        const wchar_t* pattern;
        const wchar_t* text;
        const char* iso;  // the value in ISO form
    } cases[] = {
        {Settings(), L"yyyyMMdd", L"20240229", "2024-02-29"},
        {Settings(), L"dd/MM/yy", L"01/01/52", "2052-01-01"},
        {Settings(), L"dd/MM/yy", L"01/01/53", "1953-01-01"},
        {Settings{1200, ENDIAN_LITTLE, FLOAT_IEEE, 70}, L"dd/MM/yy", L"01/01/69", "2069-01-01"},
        {Settings(), L"yyyy-MM-dd", L"2023-02-29", "2023-03-01"},
        {Settings(), L"yyyy-MM-dd HH:mm:ss.SSS", L"2024-02-29 10:11:12.345", "2024-02-29T10:11:12.345"},
        {Settings(), L"yyyy-MM-dd HH:mm:ssXXX", L"2024-02-29 10:00:00+05:00", "2024-02-29T10:00:00+05:00"},
        {Settings{1200, ENDIAN_LITTLE, FLOAT_IEEE, 53, L"America/New_York"}, L"yyyy-MM-dd HH:mm", L"2024-07-01 10:00",
         "2024-07-01T10:00:00-04:00"},
        {Settings{1200, ENDIAN_LITTLE, FLOAT_IEEE, 53, L"America/New_York"}, L"yyyy-MM-dd HH:mm", L"2024-01-01 10:00",
         "2024-01-01T10:00:00-05:00"},
        {Settings(), L"HHmmss", L"235959", "23:59:59"},
        {Settings(), L"yyyy", L"1999", "1999"},
        {Settings(), L"MMM yyyy", L"Feb 2024", "2024-02"},
    };
    for (const Case& c : cases) {
        auto cnv = make(c.settings);
        VornWstring pattern = W(c.pattern), t = W(c.text);
        PWFDateTime v = cnv->StrToDateTime(t.c_str(), pattern.c_str(), -1);
        EXPECT_EQ(text(cnv->StrFromDateTime(v, nullptr, nullptr)), c.iso) << U8(pattern) << " " << U8(t);
        // The lenient calendar has made this one the 1st of March, so writing it gives another
        // text than was read. The other rows have to come back as they were.
        if (std::wstring(c.text) != L"2023-02-29") {
            EXPECT_EQ(text(cnv->StrFromDateTime(v, pattern.c_str(), nullptr)), U8(t)) << U8(pattern);
        }
    }
    // The date that rolls over under the default settings is refused here, and the inserts name
    // the pattern beside the text.
    Settings strict;
    strict.lenient = false;
    Failure f = failure([&] { make(strict)->StrToDateTime(u(W(L"2023-02-29")), u(W(L"yyyy-MM-dd"))); });
    EXPECT_EQ(f.number, DC_INVALID_DATETIME);
    EXPECT_EQ(f.inserts, "Invalid date-time|2023-02-29|yyyy-MM-dd");
    // The quote is never closed, so the pattern itself is refused and the text is not looked at.
    // Characters left behind a complete date give the third message.
    EXPECT_EQ(failure([&] { make()->StrToDateTime(u(W(L"2024")), u(W(L"yyyy'"))); }).inserts,
              "Date-time format refused|yyyy'");
    EXPECT_EQ(failure([&] { make()->StrToDateTime(u(W(L"2024-02-29x")), u(W(L"yyyy-MM-dd"))); }).inserts,
              "Date-time does not match its format|2024-02-29x|yyyy-MM-dd");

    // 2023-01-01 is a Sunday: week 52 under Monday / 4 days, week 1 under Sunday / 1 day.
    PWFDateTime newYear = make()->StrToDateTime(u(W(L"2023-01-01")), nullptr);
    // The first week of the year is the first one with at least this many days in it. The 1st of
    // January 2023 is the last day of its Monday week, which has one day in the new year, so four
    // is not reached.
    Settings iso;
    iso.firstDay = L"Monday";
    iso.firstWeek = 4;
    Settings us;
    us.firstDay = L"Sun";
    us.firstWeek = 1;
    EXPECT_EQ(text(make(iso)->StrFromDateTime(newYear, u(W(L"w")), nullptr)), "52");
    EXPECT_EQ(text(make(us)->StrFromDateTime(newYear, u(W(L"w")), nullptr)), "1");
    EXPECT_EQ(text(make()->StrFromDateTime(newYear, u(W(L"EEE, d MMM yyyy")), nullptr)), "Sun, 1 Jan 2023");

    auto changed = make();
    // The last two arguments are leniency and then UTC preservation, the reverse of their order in
    // the constructor, so they are easy to swap. The window of 70 then puts the year 69 into 2069.
    changed->setDateTimeProperties(70, nullptr, nullptr, 0, false, true);
    EXPECT_EQ(text(changed->StrFromDateTime(changed->StrToDateTime(u(W(L"010169")), u(W(L"ddMMyy"))), nullptr, nullptr)),
              "2069-01-01");
}

TEST(DataCnvDateTime, SecondsMillisecondsPackedAndBinaryForms)
{
    auto cnv = make();
    // The second row is one millisecond before the epoch: it belongs to the day before, so the
    // division into days has to round down and not toward zero. The other two cover the 29th of
    // February, in a year that 400 divides and in an ordinary leap year.
    struct Case { long long ms; const char* iso; } cases[] = {
        {0, "1970-01-01T00:00:00.000+00:00"},
        {-1, "1969-12-31T23:59:59.999+00:00"},
        {951782400000LL, "2000-02-29T00:00:00.000+00:00"},
        {1709251199999LL, "2024-02-29T23:59:59.999+00:00"},
    };
    for (const Case& c : cases) {
        PWFDateTime v = cnv->MilliSecondsToDateTime(c.ms, nullptr);
        // Milliseconds are written with three fraction digits even when they are zero, whereas a
        // value made from seconds has none.
        EXPECT_EQ(text(cnv->StrFromDateTime(v, nullptr, nullptr)), c.iso);
        EXPECT_EQ(cnv->MilliSecondsFromDateTime(v, nullptr), c.ms);
    }
    PWFDateTime leap = cnv->SecondsToDateTime(951782400, nullptr);
    EXPECT_EQ(text(cnv->StrFromDateTime(leap, nullptr, nullptr)), "2000-02-29T00:00:00+00:00");
    // The offset is subtracted: one o'clock at +01:00 is midnight UTC, which is second 0.
    EXPECT_EQ(cnv->SecondsFromDateTime(cnv->StrToDateTime(u(W(L"1970-01-01T01:00:00+01:00")), nullptr), nullptr), 0);
    Settings ny;
    ny.zone = L"America/New_York";
    // The value has no zone of its own, so the converter's applies. Midnight in New York is five
    // in the morning UTC, and 5 times 3600 is 18000.
    EXPECT_EQ(make(ny)->SecondsFromDateTime(cnv->StrToDateTime(u(W(L"1970-01-01T00:00:00")), nullptr), nullptr), 18000);
    // The number of seconds is above 2147483647, the largest a 32-bit result can hold. The same
    // moment is within reach of the millisecond functions.
    Failure late = failure([&] { cnv->SecondsFromDateTime(cnv->StrToDateTime(u(W(L"2040-01-01")), nullptr), nullptr); });
    EXPECT_EQ(late.number, DC_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(late.inserts, "Seconds out of range|2208988800");

    VornWstring ymd = W(L"yyyyMMdd");
    PWFDateTime day = cnv->StrToDateTime(u(W(L"2024-02-29")), nullptr);
    unsigned char buf[8];
    // Five bytes hold nine digits and the date has eight, so a zero goes in front; F is the sign
    // of an unsigned field.
    cnv->PckdDecFromDateTime(day, buf, 5, ymd.c_str(), ENDIAN_BIG, 0, SIGN_NONE);
    EXPECT_EQ(hex(buf, 5), "02 02 40 22 9F");
    EXPECT_EQ(cnv->PckdDecToDateTime(buf, 5, ENDIAN_BIG, 0, SIGN_NONE, ymd.c_str()), day);
    VornWstring dmy = W(L"ddMMyyyy");
    PWFDateTime first = cnv->StrToDateTime(u(W(L"2024-02-01")), nullptr);
    // The day 01 starts with a zero that is lost in the number 1022024. Reading has to restore it
    // from the width of the pattern, or the digits would shift by one place.
    cnv->PckdDecFromDateTime(first, buf, 5, dmy.c_str(), ENDIAN_BIG, 0, SIGN_NONE);
    EXPECT_EQ(hex(buf, 5), "00 10 22 02 4F");
    EXPECT_EQ(cnv->PckdDecToDateTime(buf, 5, ENDIAN_BIG, 0, SIGN_NONE, dmy.c_str()), first);  // "01022024" again
    auto big = make(Settings{1200, ENDIAN_BIG});
    big->BinaryFromDateTime(day, buf, 4, ymd.c_str());
    EXPECT_EQ(hex(buf, 4), "01 34 D7 65");  // 20240229
    EXPECT_EQ(big->BinaryToDateTime(buf, 4, ymd.c_str()), day);
    // A packed field has room for digits alone, so a pattern with separators is refused and the
    // text it produced is shown.
    EXPECT_EQ(failure([&] { cnv->PckdDecFromDateTime(day, buf, 5, u(W(L"yyyy-MM-dd")), ENDIAN_BIG, 0, SIGN_NONE); }).inserts,
              "Date-time text is not all digits|2024-02-29");
}

TEST(DataCnvDateTime, NegativePackedDateTimesFail)
{
    auto cnv = make();
    VornWstring ymd = W(L"yyyyMMdd");
    // D and B are the two negative sign nibbles. A date has no sign, so both are refused even
    // though the digits form a valid date.
    for (const char* packed : {"02 02 40 22 9D", "02 02 40 22 9B"}) {
        std::vector<unsigned char> b = bytes(packed);
        Failure f = failure([&] { cnv->PckdDecToDateTime(b.data(), 5, ENDIAN_BIG, 0, SIGN_SIGNED, ymd.c_str()); });
        EXPECT_EQ(f.number, DC_INVALID_DATETIME) << packed;
        // Position 13 of the byte text is its last nibble, the sign, which the message shows
        // behind the nine digits.
        EXPECT_EQ(f.inserts, "Negative packed date-time|020240229" + std::string(packed).substr(13, 1)) << packed;
    }
    // The same digits with a positive sign are read, so it was the sign alone that failed above.
    std::vector<unsigned char> b = bytes("02 02 40 22 9C");
    EXPECT_EQ(text(cnv->StrFromDateTime(cnv->PckdDecToDateTime(b.data(), 5, ENDIAN_BIG, 0, SIGN_SIGNED, ymd.c_str()),
                                        nullptr, nullptr)),
              "2024-02-29");
}

TEST(DataCnvDateTime, LeniencyRollsDaysOverButKeepsThePatternStrict)
{
    Settings strict;
    strict.lenient = false;
    VornWstring dmy = W(L"dd/MM/yyyy");
    // Leniency is the calendar's: the 30th of February is the 1st of March.
    EXPECT_EQ(text(make()->StrFromDateTime(make()->StrToDateTime(u(W(L"30/02/2024")), dmy.c_str()), nullptr, nullptr)),
              "2024-03-01");
    // The strict converter refuses the date that the default one has just rolled over.
    EXPECT_EQ(failure([&] { make(strict)->StrToDateTime(u(W(L"30/02/2024")), dmy.c_str()); }).number,
              DC_INVALID_DATETIME);
    // Separators and field order are the pattern's, lenient or not.
    for (bool lenient : {true, false}) {
        Settings s;
        s.lenient = lenient;
        auto cnv = make(s);
        // A different field order, other separators and a surplus character. Under a lenient
        // setting the calendar gives way but the pattern does not, so the failure is the same in
        // both runs.
        for (const wchar_t* t : {L"2024-02-29", L"29-02-2024", L"29/02/2024x"}) {
            Failure f = failure([&] { cnv->StrToDateTime(u(W(t)), dmy.c_str()); });
            EXPECT_EQ(f.number, DC_INVALID_DATETIME) << U8(W(t)) << " lenient " << lenient;
            EXPECT_EQ(f.inserts, "Date-time does not match its format|" + U8(W(t)) + "|dd/MM/yyyy");
        }
    }
}

TEST(DataCnvDateTime, ZonedDigitsReadBackWithTheirLeadingZeros)
{
    // A zoned date-time is read as a decimal and then as date-time text:
    // the decimal has dropped its leading zeros.
    Settings latin;
    latin.ccsid = 819;
    auto cnv = make(latin);
    // 093000 becomes the decimal 93000, one digit short of the pattern, and 000101 becomes 101,
    // three short. Zeros are put back up to the pattern's six. The year 01 then falls below the
    // window of 53 and is 2001.
    struct Case { const char* bytes; const wchar_t* format; const char* iso; } cases[] = {
        {"30 39 33 30 30 30", L"HHmmss", "09:30:00"},
        {"30 31 30 31 30 32", L"yyMMdd", "2001-01-02"},
        {"30 30 30 31 30 31", L"HHmmss", "00:01:01"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> in = bytes(c.bytes);
        PWFData digits = cnv->ExtDecToDec(in.data(), static_cast<int32_t>(in.size()), 0, SIGN_NONE, JUST_RIGHT, '0',
                                          true, false, nullptr, nullptr);
        VornWstring format = W(c.format);
        // The decimal's text goes in with its own length found from its end, exactly as a caller
        // would pass on a zoned field.
        PWFDateTime v = cnv->StrToDateTime(digits.getStringValue(), format.c_str(), -1);
        EXPECT_EQ(text(cnv->StrFromDateTime(v, nullptr, nullptr)), c.iso) << c.bytes;
    }
    // A text that is not all digits is still matched as it stands.
    EXPECT_EQ(failure([&] { cnv->StrToDateTime(u(W(L"9:30")), u(W(L"HHmmss"))); }).inserts,
              "Date-time does not match its format|9:30|HHmmss");
}

TEST(DataCnvDateTime, IntervalsRoundTripAndBadTextsFail)
{
    auto cnv = make();
    // The value holds a sign, months, days, seconds and nanoseconds. One year and two months are
    // 14 months; 4 hours, 5 minutes and 6 seconds are 14400 + 300 + 6 = 14706 seconds. Hours are
    // not turned into days when written, so 36 hours stay PT36H, but 13 months become P1Y1M, and a
    // zero is PT0S whatever unit it came in.
    struct Case { const wchar_t* text; PWFInterval value; const char* canonical; } cases[] = {
        {L"P1Y2M3DT4H5M6.5S", {1, 14, 3, 14706, 500000000}, "P1Y2M3DT4H5M6.5S"},
        {L"-PT0.000000001S", {-1, 0, 0, 0, 1}, "-PT0.000000001S"},
        {L"PT0S", {1, 0, 0, 0, 0}, "PT0S"},
        {L"P0D", {1, 0, 0, 0, 0}, "PT0S"},
        {L"PT36H", {1, 0, 0, 129600, 0}, "PT36H"},
        {L"P13M", {1, 13, 0, 0, 0}, "P1Y1M"},
    };
    for (const Case& c : cases) {
        VornWstring t = W(c.text);
        PWFInterval v = cnv->StrToInterval(t.c_str(), -1);
        EXPECT_EQ(v, c.value) << U8(t);
        EXPECT_EQ(text(cnv->StrFromInterval(v)), c.canonical);
    }
    // These fail for want of a number, a P or a T, for units out of order or given twice, for a
    // fraction on something other than seconds, and in the last one for a count of years too large
    // to hold.
    const wchar_t* bad[] = {L"P", L"PT", L"P1S", L"1Y", L"P1M1Y", L"P1.5Y", L"PT1H2H", L"P99999999999Y"};
    for (const wchar_t* b : bad) {
        VornWstring t = W(b);
        EXPECT_EQ(failure([&] { cnv->StrToInterval(t.c_str(), -1); }).number, DC_INVALID_INTERVAL) << U8(t);
    }
}

// ---------------------------------------------------------------------------

TEST(DataCnvTlog, PackedStringsAndDecimals)
{
    auto cnv = make();
    VornWstring s;
    std::vector<unsigned char> b = bytes("AB 01");
    // A TLOG packed string has no sign nibble: each byte is two hex digits, so letters are allowed
    // and two bytes give four characters.
    cnv->TLOGPckdStrToStr(b.data(), s, 2, ENDIAN_AS_READ);
    EXPECT_EQ(U8(s), "AB01");
    // Little-endian turns the bytes round but not the two digits inside a byte: AB 01 reads as
    // 01AB, not 10BA.
    cnv->TLOGPckdStrToStr(b.data(), s, 2, ENDIAN_LITTLE);
    EXPECT_EQ(U8(s), "01AB");
    b = bytes("12 3F FF");
    // The pad here is the nibble 15, given as a number and not as a character. It is trimmed from
    // the right because the digits are left-justified, and the F in the middle of the second byte
    // is where trimming stops being needed.
    cnv->TLOGFLPckdStrToStr(b.data(), s, 3, ENDIAN_AS_READ, TRIM_PADDING, JUST_LEFT, 15, false);
    EXPECT_EQ(U8(s), "123");
    cnv->TLOGFLPckdDecToDec(b.data(), s, 3, ENDIAN_AS_READ, TRIM_PADDING, JUST_LEFT, 15, false);
    EXPECT_EQ(U8(s), "123");
    // The string reader would keep all six digits, while the decimal reader drops the leading
    // zeros.
    b = bytes("00 01 20");
    cnv->TLOGPckdDecToDec(b.data(), s, 3, ENDIAN_AS_READ);
    EXPECT_EQ(U8(s), "120");
    EXPECT_EQ(cnv->TLOGPckdDecToDec(b.data(), 3, ENDIAN_AS_READ), PWFData(W(L"120"), LT_DECIMAL));
    b = bytes("FF FF");
    // A field of pad nibbles alone gives an empty text: neither zero nor an invalid digit, so a
    // caller can see that nothing was sent.
    cnv->TLOGFLPckdDecToDec(b.data(), s, 2, ENDIAN_AS_READ, TRIM_PADDING, JUST_RIGHT, 15, false);
    EXPECT_EQ(U8(s), "");

    unsigned char out[8];
    int32_t written = 0;
    // With the flag set the field is filled with zeros to its three bytes. Without it just the
    // bytes needed are written, and an odd number of digits gets one zero: 123 becomes 01 23. The
    // count comes back in the last argument.
    cnv->TLOGPWFDataToPckdDecimal(PWFData(W(L"123"), LT_DECIMAL), out, 3, ENDIAN_AS_READ, true, written);
    EXPECT_EQ(hex(out, written), "00 01 23");
    cnv->TLOGPWFDataToPckdDecimal(PWFData(W(L"123"), LT_DECIMAL), out, 3, ENDIAN_AS_READ, false, written);
    EXPECT_EQ(hex(out, written), "01 23");
    // A fraction of zeros does not stop a decimal from being whole, whereas 1.5 is refused below.
    cnv->TLOGPWFDataToPckdDecimal(PWFData(W(L"1234.00"), LT_DECIMAL), out, 2, ENDIAN_LITTLE, false, written);
    EXPECT_EQ(hex(out, written), "34 12");
    cnv->TLOGPWFDataToPckdStr(PWFData(W(L"AB01")), out, 2, ENDIAN_AS_READ);
    EXPECT_EQ(hex(out, 2), "AB 01");

    // These fields have no place for a sign or a fraction, so such decimals are out of range. A
    // string has to fill its field exactly: ABC has three digits and two bytes need four. A pad of
    // 16 is no nibble, since those end at 15.
    struct Bad { const char* name; std::function<void()> f; uint32_t number; } bad[] = {
        {"nibble A in a decimal", [&] { auto x = bytes("1A"); cnv->TLOGPckdDecToDec(x.data(), s, 1, ENDIAN_AS_READ); }, DC_INVALID_PACKED_DATA},
        {"negative decimal", [&] { cnv->TLOGPWFDataToPckdDecimal(PWFData(W(L"-1"), LT_DECIMAL), out, 2, ENDIAN_AS_READ, false, written); }, DC_VALUE_OUT_OF_RANGE},
        {"fraction", [&] { cnv->TLOGPWFDataToPckdDecimal(PWFData(W(L"1.5"), LT_DECIMAL), out, 2, ENDIAN_AS_READ, false, written); }, DC_VALUE_OUT_OF_RANGE},
        {"too many digits", [&] { cnv->TLOGPWFDataToPckdDecimal(PWFData(W(L"12345"), LT_DECIMAL), out, 2, ENDIAN_AS_READ, true, written); }, DC_VALUE_OUT_OF_RANGE},
        {"string length", [&] { cnv->TLOGPWFDataToPckdStr(PWFData(W(L"ABC")), out, 2, ENDIAN_AS_READ); }, DC_INVALID_LENGTH},
        {"string digit", [&] { cnv->TLOGPWFDataToPckdStr(PWFData(W(L"AG")), out, 1, ENDIAN_AS_READ); }, DC_INVALID_BINARY_TEXT},
        {"pad nibble", [&] { cnv->TLOGFLPckdStrToStr(out, s, 1, ENDIAN_AS_READ, TRIM_BOTH, JUST_LEFT, 16, false); }, DC_INVALID_PACKED_DATA},
    };
    for (const auto& c : bad) EXPECT_EQ(failure(c.f).number, c.number) << c.name;
}

TEST(DataCnvTlog, BitfieldsTravelAllSixtyFourBitsInEitherByteOrder)
{
    // The bitfield reader: packed digits -> decimal -> 8 bytes in the
    // message's order -> reversed unless little-endian -> a little-endian
    // 64-bit number. The writer: the number's 8 bytes, reversed unless
    // little-endian, read back as an unsigned decimal and packed again.
    struct Case { const char* packed; const char* decimal; unsigned long long bits; } cases[] = {
        {"09 22 33 72 03 68 54 77 58 09", "9223372036854775809", 0x8000000000000001ULL},
        {"18 44 67 44 07 37 09 55 16 15", "18446744073709551615", 0xFFFFFFFFFFFFFFFFULL},
        {"05", "5", 5},
    };
    for (EEndian order : {ENDIAN_LITTLE, ENDIAN_BIG}) {
        Settings s;
        s.order = order;
        auto cnv = make(s);
        for (const Case& c : cases) {
            std::vector<unsigned char> packed = bytes(c.packed);
            PWFData value = cnv->TLOGPckdDecToDec(packed.data(), static_cast<int32_t>(packed.size()), ENDIAN_AS_READ);
            EXPECT_EQ(text(value), c.decimal);
            unsigned char inOrder[8], little[8];
            // Writes in the message's byte order and accepts numbers above INT64_MAX, so the top
            // bit is free for a flag.
            cnv->IntFromDec(value.getStringValue(), inOrder, 8, 0);
            // After this step the bytes are little-endian under either setting. Without the swap a
            // big-endian message would have its bits in the wrong bytes.
            if (order != ENDIAN_LITTLE) DataCnv::SwapEnds(little, inOrder, 8);
            else std::memcpy(little, inOrder, 8);
            unsigned long long bits = 0;
            // Starts with the last byte, the highest one, and shifts it up. Built by arithmetic,
            // the result does not depend on the byte order of the machine.
            for (int i = 7; i >= 0; --i) bits = (bits << 8) | little[i];
            EXPECT_EQ(bits, c.bits) << c.decimal << " order " << order;

            unsigned char back[8];
            if (order != ENDIAN_LITTLE) DataCnv::SwapEnds(back, little, 8);
            else std::memcpy(back, little, 8);
            // With no sign argument the bytes are read as unsigned. Read as signed, all ones would
            // be -1 and could not be packed.
            PWFData again = cnv->IntToDec(back, 8, 0);
            EXPECT_EQ(text(again), c.decimal);
            unsigned char repacked[12];
            int32_t written = 0;
            // Two digits go into a byte, rounded up: 19 digits need ten bytes, with a zero in
            // front, 20 also need ten, and a single digit needs one.
            int32_t count = static_cast<int32_t>((again.getStringLength() + 1) / 2);
            cnv->TLOGPWFDataToPckdDecimal(again, repacked, count, ENDIAN_AS_READ, false, written);
            EXPECT_EQ(hex(repacked, written), c.packed);
        }
    }
}

TEST(DataCnvStandard, EveryLogicalTypeRoundTripsThroughItsStandardText)
{
    auto cnv = make();
    // Some texts come back in another form: 1.5E3 is written as 1500, TRUE and 0 as true and
    // false, hex digits in capitals, Z as +00:00, and a decimal without its plus or leading zero
    // but with its scale.
    struct Case { ELogicalType type; const wchar_t* text; const char* back; } cases[] = {
        {LT_STRING, L" a b ", " a b "},       {LT_INTEGER, L"-42", "-42"},
        {LT_FLOAT, L"1.5E3", "1500"},         {LT_DECIMAL, L"+01.50", "1.50"},
        {LT_BOOLEAN, L"TRUE", "true"},        {LT_BOOLEAN, L"0", "false"},
        {LT_BINARY, L"00ff10", "00FF10"},     {LT_DATETIME, L"2024-02-29T01:02:03Z", "2024-02-29T01:02:03+00:00"},
        {LT_INTERVAL, L"P1D", "P1D"},
    };
    for (const Case& c : cases) {
        PWFData v = cnv->StandardStrToData(c.type, W(c.text));
        // The logical type is checked apart from the text, since a value of the wrong type could
        // still print the same.
        EXPECT_EQ(v.getDataLogicalType(), c.type);
        EXPECT_EQ(U8(cnv->StandardStrFromData(v)), c.back) << U8(W(c.text));
    }
    // Integers no text reads as: unsigned ones give their own number, not
    // the signed getter's 2^63 - 1, beside signed ones of the same bits.
    const struct { const char* what; PWFData value; const char* back; } integers[] = {
        {"unsigned 2^63", PWFData(static_cast<long long>(INT64_MIN), true), "9223372036854775808"},
        {"signed -2^63", PWFData(static_cast<long long>(INT64_MIN)), "-9223372036854775808"},
        {"unsigned 2^64 - 1", PWFData(-1LL, true), "18446744073709551615"},
        {"signed -1", PWFData(-1LL), "-1"},
        {"unsigned 2^63 - 1", PWFData(static_cast<long long>(INT64_MAX), true), "9223372036854775807"},
        {"unsigned 7", PWFData(7LL, true), "7"},
        {"unsigned 0", PWFData(0LL, true), "0"},
    };
    // The bits alone do not decide: all ones are -1 when signed and 18446744073709551615 when
    // unsigned, so the flag given at construction has to reach the text.
    for (const auto& c : integers) EXPECT_EQ(U8(cnv->StandardStrFromData(c.value)), c.back) << c.what;
    // An integer value that holds no number gives an empty text and not "0".
    EXPECT_EQ(U8(cnv->StandardStrFromData(PWFData(LT_INTEGER))), "");
    EXPECT_EQ(failure([&] { cnv->StandardStrToData(LT_BOOLEAN, W(L"yes")); }).inserts, "Not a boolean|yes");
    // Two digits make one byte, so an odd count is refused as a whole before the digits themselves
    // are judged.
    EXPECT_EQ(failure([&] { cnv->StrToBin(u(W(L"ABC")), -1); }).inserts, "Odd number of digits|ABC");
    EXPECT_EQ(failure([&] { cnv->StrToBin(u(W(L"AZ")), -1); }).number, DC_INVALID_BINARY_TEXT);
}

TEST(DataCnvSettings, ConstructionKeepsWhatCallersReadBack)
{
    Settings s;
    s.ccsid = 37;
    s.order = ENDIAN_BIG;
    s.floatFormat = FLOAT_S390;
    // Calls the constructor directly, because make offers no way to ask for strict numerics or for
    // a message standard.
    auto cnv = std::make_unique<DataCnv>(37, ENDIAN_BIG, FLOAT_S390, 53, nullptr, false, nullptr, 0, true, 12, true,
                                         MSG_STANDARD_TLOG, nullptr);
    EXPECT_EQ(cnv->getCodePage(), 37);
    EXPECT_EQ(cnv->getEndian(), ENDIAN_BIG);
    EXPECT_EQ(cnv->getFloatFormat(), FLOAT_S390);
    EXPECT_EQ(cnv->getMessageStandard(), MSG_STANDARD_TLOG);
    EXPECT_TRUE(cnv->getStrictNumeric());
    EXPECT_EQ(cnv->getUnicodeConverter(), nullptr);
    EXPECT_EQ(U8(VornWstring(DataCnv::US_PLUS)) + U8(VornWstring(DataCnv::US_MINUS)) + U8(VornWstring(DataCnv::US_DECIMAL)), "+-.");
}

// ---------------------------------------------------------------------------
// Numbers of fixed-size fields take a direct path up to 19 digits and the
// exact digit path beyond; both must give what the digits say.

namespace {

// The decimal text the converter writes for digits with scale places of
// fraction: no leading zeros, one integer digit at least, no sign for zero.
std::string canonical(std::string digits, bool negative, int scale)
{
    // Adds zeros until one digit is left in front of the point: "5" with a scale of 3 becomes
    // "0005", which splits into "0" and "005". Without this the substr lengths below would go
    // negative.
    if (static_cast<int>(digits.size()) <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
    std::string whole = digits.substr(0, digits.size() - scale), fraction = digits.substr(digits.size() - scale);
    // Leading zeros go, but a whole part of nothing but zeros becomes a single "0".
    size_t first = whole.find_first_not_of('0');
    whole = first == std::string::npos ? "0" : whole.substr(first);
    // Both parts have to be zero for the sign to be dropped: "-0.05" keeps its minus and "-0.00"
    // does not.
    bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    return (negative && !zero ? "-" : "") + whole + (scale > 0 ? "." + fraction : "");
}

// The whole part of a canonical text as a 64-bit integer, false when it does not fit.
bool wholePart(const std::string& text, long long& v)
{
    // Cuts at the point, so the number is truncated toward zero: "-123.45" gives -123. A text
    // without a point is taken whole, because substr accepts npos as its length.
    std::string whole = text.substr(0, text.find('.'));
    // strtoll reports an overflow through errno and does not clear it after a success, so a value
    // left from an earlier call would look like a failure.
    errno = 0;
    char* end = nullptr;
    v = std::strtoll(whole.c_str(), &end, 10);
    return errno == 0;
}

// Meant for ASCII digits, signs and points, which have the same value as a char and as a wchar_t.
VornWstring wide(const std::string& s) { return W(std::wstring(s.begin(), s.end()).c_str()); }

// Digit strings of a given count that sit on the edges.
std::vector<std::string> edgeDigits(int count)
{
    // All nines, all zeros, a one at the front and a one at the end. For a count of 1 the last two
    // are both "1", which costs a repeated case and nothing more.
    std::vector<std::string> r = {std::string(count, '9'), std::string(count, '0'),
                                  "1" + std::string(count - 1, '0'), std::string(count - 1, '0') + "1"};
    std::string mixed;
    // Runs 3, 0, 7, 4, 1, 8 and so on, so neighbouring digits differ and a swapped or skipped one
    // shows.
    for (int i = 0; i < count; ++i) mixed += static_cast<char>('0' + (7 * i + 3) % 10);
    r.push_back(mixed);
    // 2^63 - 1 and 2^63 have 19 digits and lie on either side of what a signed 64-bit number
    // holds. Longer fields get the same values behind zeros, so a field can be long while its
    // number is still small enough.
    if (count >= 19) {
        r.push_back(std::string(count - 19, '0') + "9223372036854775807");
        r.push_back(std::string(count - 19, '0') + "9223372036854775808");
    }
    return r;
}

// Collects differences instead of reporting them one by one. The loops below run through very many
// combinations, and one defect can touch thousands of them, so a test ends with a single check of
// the count and the first ten lines.
struct Mismatches {
    std::vector<std::string> lines;
    // The two types may differ, as long as they can be compared and written to a stream.
    template <class A, class B>
    void check(const A& got, const B& want, const std::string& what)
    {
        if (!(got == want)) {
            std::ostringstream s;
            s << what << ": got " << got << ", want " << want;
            lines.push_back(s.str());
        }
    }
    std::string first() const
    {
        std::string s;
        for (size_t i = 0; i < lines.size() && i < 10; ++i) s += lines[i] + "\n";
        return s;
    }
};

}  // namespace

TEST(DataCnvFastPaths, PackedSignNibblesInEveryByteOrder)
{
    // A, C, E, F are positive, B and D negative, whichever path reads them.
    auto cnv = make();
    for (int length : {3, 12}) {  // a direct and a long field
        for (int nibble = 0xA; nibble <= 0xF; ++nibble) {
            bool negative = nibble == 0xB || nibble == 0xD;
            // Fills up to 2 * length - 1 digits. Three bytes take 12345 with no zeros, and twelve
            // bytes take 18 zeros before it, 23 digits, which is past the 19 of the direct path.
            std::string digits = std::string(2 * length - 6, '0') + "12345";
            std::vector<unsigned char> big;
            for (int i = 0; i < length; ++i) {
                int hi = digits[2 * i] - '0';
                // The low half of the last byte is the sign; the other halves are digits.
                int lo = i + 1 < length ? digits[2 * i + 1] - '0' : nibble;
                big.push_back(static_cast<unsigned char>(hi << 4 | lo));
            }
            std::vector<unsigned char> little(big.rbegin(), big.rend());
            for (EEndian order : {ENDIAN_BIG, ENDIAN_AS_READ, ENDIAN_LITTLE}) {
                // ENDIAN_AS_READ gets the big-endian bytes too: it means the order in which they
                // stand.
                const unsigned char* in = order == ENDIAN_LITTLE ? little.data() : big.data();
                std::string where = std::to_string(length) + " bytes, sign " + std::to_string(nibble) + ", order " +
                                    std::to_string(order);
                EXPECT_EQ(cnv->PckdDecToPWFInt64(in, length, order, 0, SIGN_SIGNED).getInt64Value(),
                          negative ? -12345 : 12345)
                    << where;
                EXPECT_EQ(text(cnv->PckdDecToDec(in, length, order, 2, SIGN_SIGNED)), negative ? "-123.45" : "123.45")
                    << where;
                EXPECT_EQ(cnv->PckdDecToDbl(in, length, order, 1, SIGN_SIGNED), negative ? -1234.5 : 1234.5) << where;
            }
        }
        // Every nibble is 1, the last one included, and a digit is no sign. The long field has to
        // refuse it like the short one.
        std::vector<unsigned char> digitSign(static_cast<size_t>(length), 0x11);
        EXPECT_EQ(failure([&] { cnv->PckdDecToDec(digitSign.data(), length, ENDIAN_BIG, 0, SIGN_SIGNED); }).number,
                  DC_INVALID_PACKED_DATA);
    }
}

TEST(DataCnvFastPaths, PackedMatchesItsDigitsAtEveryLengthAndScale)
{
    Mismatches m;
    for (EEndian order : {ENDIAN_BIG, ENDIAN_LITTLE}) {
        Settings s;
        // The fields below are built with C as the positive sign, so the converter has to write C
        // for the bytes to match.
        s.packedPositive = 0xC;
        auto cnv = make(s);
        // Ten bytes are 19 digits, the longest direct field; eleven and twelve are 21 and 23
        // digits and take the long path.
        for (int length = 1; length <= 12; ++length) {
            int count = 2 * length - 1;
            for (const std::string& digits : edgeDigits(count)) {
                for (bool negative : {false, true}) {
                    std::vector<unsigned char> field(static_cast<size_t>(length));
                    for (int i = 0; i < length; ++i) {
                        int hi = digits[2 * i] - '0';
                        int lo = i + 1 < length ? digits[2 * i + 1] - '0' : negative ? 0xD : 0xC;
                        // Little-endian puts byte i at the far end, so in that order the sign byte
                        // is the first of the field.
                        field[order == ENDIAN_LITTLE ? length - 1 - i : i] = static_cast<unsigned char>(hi << 4 | lo);
                    }
                    bool zero = digits.find_first_not_of('0') == std::string::npos;
                    // At a scale equal to the number of digits all of them are behind the point,
                    // which is the last step before zeros would have to be added.
                    for (int scale = 0; scale <= count; ++scale) {
                        std::string want = canonical(digits, negative, scale);
                        std::string what = "packed " + digits + (negative ? "D" : "C") + " scale " +
                                           std::to_string(scale) + " order " + std::to_string(order);
                        m.check(text(cnv->PckdDecToDec(field.data(), length, order, scale, SIGN_SIGNED)), want, what);
                        // The C library reads the expected text, so the double has to be the one
                        // nearest to the decimal and not the result of an inexact division.
                        m.check(cnv->PckdDecToDbl(field.data(), length, order, scale, SIGN_SIGNED),
                                std::strtod(want.c_str(), nullptr), what + " as double");
                        long long whole;
                        // As an integer the field gives its whole part: 12345 with a scale of 2 is
                        // 123. Long fields with a small scale can go beyond 64 bits, and then the
                        // call has to fail and not wrap round.
                        if (wholePart(want, whole)) {
                            m.check(cnv->PckdDecToPWFInt64(field.data(), length, order, scale, SIGN_SIGNED).getInt64Value(),
                                    whole, what + " as integer");
                        } else {
                            m.check(failure([&] { cnv->PckdDecToPWFInt64(field.data(), length, order, scale, SIGN_SIGNED); })
                                        .number,
                                    DC_VALUE_OUT_OF_RANGE, what + " as integer");
                        }
                        // Written back from its text at the same scale: the same
                        // bytes (a negative zero comes back positive).
                        std::vector<unsigned char> back(static_cast<size_t>(length));
                        VornWstring t = wide(want);
                        cnv->PckdDecFromDec(t.c_str(), back.data(), length, order, scale, SIGN_SIGNED);
                        std::vector<unsigned char> expected = field;
                        // The digits are all zero, so masking with FC changes nothing but the
                        // sign, from 1101 to 1100.
                        if (zero) expected[order == ENDIAN_LITTLE ? 0 : length - 1] &= 0xFC;  // D -> C
                        m.check(hex(back.data(), length), hex(expected.data(), length), what + " written back");
                        // At other scales the integer has lost its fraction and could not give the
                        // same bytes again.
                        if (scale == 0 && wholePart(want, whole)) {
                            cnv->PckdDecFromPWFInt64(whole, back.data(), length, order, 0, SIGN_SIGNED);
                            m.check(hex(back.data(), length), hex(expected.data(), length), what + " from integer");
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(m.lines.empty()) << m.lines.size() << " mismatches\n" << m.first();
}

TEST(DataCnvFastPaths, ZonedMatchesItsDigitsAtEveryLengthAndScale)
{
    Mismatches m;
    const VornWstring letterPos = W(L"{ABCDEFGHI"), letterNeg = W(L"}JKLMNOPQR");
    // ASCII, EBCDIC and UTF-8 digits take the direct path, UTF-16 the general one.
    for (int32_t ccsid : {819, 37, 1208, 1200}) {
        Settings s;
        s.ccsid = ccsid;
        auto cnv = make(s);
        // Lengths are in bytes, so a UTF-16 field is twice as long as its number of characters.
        int unitBytes = ccsid == 1200 ? 2 : 1;
        for (int count = 1; count <= 21; ++count) {
            for (const std::string& digits : edgeDigits(count)) {
                for (bool negative : {false, true}) {
                    // The digits as the code page's characters, the last a sign letter.
                    std::wstring chars(digits.begin(), digits.end());
                    int last = digits.back() - '0';
                    // The last digit is the position in the table. A negative number ending in 3
                    // ends in L, and a positive one in C.
                    chars.back() = static_cast<wchar_t>(negative ? letterNeg.c_str()[last] : letterPos.c_str()[last]);
                    for (EJustification just : {JUST_RIGHT, JUST_LEFT}) {
                        // Two pad characters on the side that the justification leaves free: zeros
                        // in front or spaces behind. They have to be taken off before the digits
                        // are counted, so 21 digits make a field of 23.
                        std::wstring padded = just == JUST_RIGHT ? L"00" + chars : chars + L"  ";
                        wchar_t pad = just == JUST_RIGHT ? L'0' : L' ';
                        // Eight bytes are left over behind the field as room for the converter.
                        // The length below takes them off again, and comparisons stop there.
                        std::vector<unsigned char> field(padded.size() * static_cast<size_t>(unitBytes) + 8);
                        int32_t length = static_cast<int32_t>(field.size()) - 8;
                        // The byte count is asserted, since a wrong one would make all checks that
                        // follow meaningless.
                        ASSERT_EQ(CPUnicodeConverter(ccsid, ENDIAN_LITTLE)
                                      .fromUnicodeToLocal(reinterpret_cast<char*>(field.data()), static_cast<int32_t>(field.size()),
                                                          u(W(padded.c_str())), static_cast<int32_t>(padded.size())),
                                  length);
                        for (int scale = 0; scale <= count; ++scale) {
                            std::string want = canonical(digits, negative, scale);
                            std::string what = "zoned " + std::to_string(ccsid) + " " + U8(W(padded.c_str())) +
                                               " scale " + std::to_string(scale);
                            m.check(text(cnv->ExtDecToDec(field.data(), length, scale, SIGN_SIGNED, just, pad, true, true,
                                                          letterPos.c_str(), letterNeg.c_str())),
                                    want, what);
                            m.check(cnv->ExtDecToDbl(field.data(), length, scale, SIGN_SIGNED, just, pad, true, true,
                                                     letterPos.c_str(), letterNeg.c_str()),
                                    std::strtod(want.c_str(), nullptr), what + " as double");
                            // Fields padded with spaces are checked for reading alone. The write
                            // below always pads with zeros on the left and could not match them.
                            if (just == JUST_LEFT) continue;
                            std::vector<unsigned char> back(field.size());
                            int32_t n = length;
                            VornWstring t = wide(want);
                            cnv->ExtDecFromDec(t.c_str(), back.data(), n, scale, SIGN_SIGNED, JUST_RIGHT, '0', true, true,
                                               letterPos.c_str(), letterNeg.c_str());
                            // A negative zero is written with the positive sign.
                            bool zero = digits.find_first_not_of('0') == std::string::npos;
                            std::vector<unsigned char> expected = field;
                            // Zero has no sign in the decimal, so the writer picks the positive
                            // letter. The expected field is therefore made again from the integer
                            // 0.
                            if (zero && negative)
                                cnv->ExtDecFromInt64(0, expected.data(), n, SIGN_SIGNED, JUST_RIGHT, '0', true, true,
                                                     letterPos.c_str(), letterNeg.c_str());
                            m.check(hex(back.data(), length), hex(expected.data(), length), what + " written back");
                        }
                        long long whole;
                        // The integer reader takes no scale, so it is checked once for a field,
                        // outside the loop over the scales.
                        std::string want = canonical(digits, negative, 0);
                        // 19 digits can be beyond 64 bits already, and 20 and 21 digits are so
                        // unless they start with zeros. Those fields have to fail with the range
                        // number and not with the one for bad data.
                        if (wholePart(want, whole))
                            m.check(cnv->ExtDecToInt64(field.data(), length, SIGN_SIGNED, just, pad, true, true,
                                                       letterPos.c_str(), letterNeg.c_str()),
                                    whole, "zoned " + want + " as integer");
                        else
                            m.check(failure([&] {
                                        cnv->ExtDecToInt64(field.data(), length, SIGN_SIGNED, just, pad, true, true,
                                                           letterPos.c_str(), letterNeg.c_str());
                                    }).number,
                                    DC_VALUE_OUT_OF_RANGE, "zoned " + want + " as integer");
                    }
                }
            }
        }
    }
    EXPECT_TRUE(m.lines.empty()) << m.lines.size() << " mismatches\n" << m.first();
}

TEST(DataCnvFastPaths, BadCharactersAndNibblesAnywhereInALongFieldFail)
{
    // The direct paths check many digits at once; each position and each
    // kind of bad nibble or character must still be refused.
    auto cnv = make();
    // Seven of the eight bytes: the low nibble of the last one is the sign, where C and F would be
    // right.
    for (int at = 0; at < 7; ++at) {
        for (int bad : {0xA, 0xC, 0xF}) {
            std::vector<unsigned char> b = bytes("12 34 56 78 90 12 34 5C");
            // Replaces the low nibble and keeps the high one: at position 0 and with A, 12 becomes
            // 1A. C and F are valid signs but not digits, so a check for "a known nibble" would be
            // too weak here.
            b[static_cast<size_t>(at)] = static_cast<unsigned char>((b[static_cast<size_t>(at)] & 0xF0) | bad);
            Failure f = failure([&] { cnv->PckdDecToPWFInt64(b.data(), 8, ENDIAN_BIG, 0, SIGN_SIGNED); });
            EXPECT_EQ(f.number, DC_INVALID_PACKED_DATA) << at << " " << bad;
            std::string shown = hex(b.data(), 8);
            // The message shows the field without blanks, whereas hex puts one between bytes.
            shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
            EXPECT_EQ(f.inserts, "Invalid packed digit|" + shown);
        }
    }
    for (int32_t ccsid : {819, 37}) {
        Settings s;
        s.ccsid = ccsid;
        auto zoned = make(s);
        for (int at = 0; at < 9; ++at) {
            // In ASCII the slash and the colon come directly before 0 and after 9, where a range
            // check that is off by one would let them in.
            for (wchar_t bad : {L':', L'/', L' ', L'A'}) {
                std::wstring chars = L"123456789{";
                chars[static_cast<size_t>(at)] = bad;
                unsigned char field[10];
                // The bad character goes through the code page as well, so the field has ten real
                // bytes of ASCII or EBCDIC.
                ASSERT_EQ(CPUnicodeConverter(ccsid, ENDIAN_LITTLE).fromUnicodeToLocal(reinterpret_cast<char*>(field), 10,
                                                                                      u(W(chars.c_str())), 10),
                          10);
                EXPECT_EQ(failure([&] {
                              zoned->ExtDecToInt64(field, 10, SIGN_SIGNED, JUST_RIGHT, '0', true, true, nullptr, nullptr);
                          }).number,
                          DC_INVALID_ZONED_DATA)
                    << ccsid << " " << at << " " << static_cast<int>(bad);
            }
        }
    }
}

TEST(DataCnvFastPaths, BinaryIntegersAtTheLimitsOfEveryWidthAndScale)
{
    Mismatches m;
    for (EEndian order : {ENDIAN_BIG, ENDIAN_LITTLE}) {
        auto cnv = make(Settings{1200, order});
        for (int32_t width = 1; width <= 8; ++width) {
            // Eight bytes take all ones, because shifting a 64-bit number by 64 places is
            // undefined.
            unsigned long long umax = width == 8 ? ~0ULL : (1ULL << (8 * width)) - 1;
            unsigned long long smax = umax >> 1;
            // Magnitude and sign are kept apart, so that both -2^63 and 2^64 - 1 can be written
            // down; no single 64-bit type holds the two.
            struct Value { unsigned long long magnitude; bool negative; ESign sign; };
            const Value values[] = {{0, false, SIGN_SIGNED}, {1, true, SIGN_SIGNED},  {smax, false, SIGN_SIGNED},
                                    {smax + 1, true, SIGN_SIGNED}, {umax, false, SIGN_NONE}, {smax + 1, false, SIGN_NONE}};
            for (const Value& v : values) {
                // Subtracting from zero in unsigned arithmetic gives the two's complement without
                // overflow. For -1 all bits are set, and the low bytes of that are the field at
                // any width.
                unsigned long long bits = v.negative ? 0ULL - v.magnitude : v.magnitude;
                unsigned char field[8];
                // Byte i of the number is its lowest but i, so big-endian counts from the end of
                // the field.
                for (int i = 0; i < width; ++i)
                    field[order == ENDIAN_BIG ? width - 1 - i : i] = static_cast<unsigned char>(bits >> (8 * i));
                std::string digits = std::to_string(v.magnitude);
                for (int scale = 0; scale <= static_cast<int>(digits.size()); ++scale) {
                    std::string want = canonical(digits, v.negative, scale);
                    std::string what = std::to_string(width) + " bytes " + want + " order " + std::to_string(order);
                    m.check(text(cnv->IntToDec(field, width, scale, v.sign)), want, what);
                    m.check(cnv->IntToDbl(field, width, scale, v.sign), std::strtod(want.c_str(), nullptr),
                            what + " as double");
                    unsigned char back[8] = {};
                    VornWstring t = wide(want);
                    // The call does not say whether the field is signed: a negative decimal is
                    // stored as signed, and a positive one may use the whole unsigned range.
                    cnv->IntFromDec(t.c_str(), back, width, scale);
                    m.check(hex(back, width), hex(field, width), what + " written back");
                }
                long long whole;
                // Leaves out the unsigned eight-byte values above INT64_MAX, which the 64-bit
                // functions have no way to take or return.
                if (wholePart(canonical(digits, v.negative, 0), whole)) {
                    unsigned char back[8] = {};
                    cnv->IntFromInt64(whole, back, width, v.sign);
                    m.check(hex(back, width), hex(field, width), "from integer " + digits);
                    m.check(cnv->IntToInt64(field, width, v.sign), whole, "to integer " + digits);
                }
            }
            // One beyond each end fails.
            if (width < 8) {
                unsigned char out[8];
                // With one byte these are 128 and -129, the first values past 127 and -128; the
                // unsigned check below uses 256.
                long long over = static_cast<long long>(smax) + 1, under = -static_cast<long long>(smax) - 2;
                m.check(failure([&] { cnv->IntFromInt64(over, out, width, SIGN_SIGNED); }).number, DC_VALUE_OUT_OF_RANGE,
                        "signed max + 1");
                m.check(failure([&] { cnv->IntFromInt64(under, out, width, SIGN_SIGNED); }).number, DC_VALUE_OUT_OF_RANGE,
                        "signed min - 1");
                m.check(failure([&] { cnv->IntFromInt64(static_cast<long long>(umax) + 1, out, width, SIGN_NONE); }).number,
                        DC_VALUE_OUT_OF_RANGE, "unsigned max + 1");
                VornWstring beyond = wide(std::to_string(umax + 1));
                m.check(failure([&] { cnv->IntFromDec(beyond.c_str(), out, width, 0); }).number, DC_VALUE_OUT_OF_RANGE,
                        "decimal beyond the unsigned max");
            }
        }
    }
    EXPECT_TRUE(m.lines.empty()) << m.lines.size() << " mismatches\n" << m.first();
}

TEST(DataCnvFastPaths, TextAtEighteenNineteenAndTwentyDigits)
{
    auto cnv = make();
    // The number of characters is not what decides: 32 digits, most of them zeros, still make 42.
    // The minus of a zero is read and lost.
    struct Int { const char* text; long long value; } ints[] = {
        {"999999999999999999", 999999999999999999LL},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"00000000000000000000000000000042", 42},
        {"-0", 0},
    };
    for (const Int& c : ints) {
        VornWstring t = wide(c.text);
        EXPECT_EQ(cnv->StrToInt64(t.c_str(), -1, SIGN_LEADING, nullptr, nullptr, TRIM_NONE, JUST_LEFT, ' ', true), c.value)
            << c.text;
        unsigned short out[40];
        int32_t n = 40;
        cnv->StrFromInt64(c.value, out, n, SIGN_LEADING, nullptr, nullptr, false, JUST_LEFT, ' ', true);
        // Read with the count that the writer returned, since the buffer has no terminator.
        EXPECT_EQ(cnv->StrToInt64(out, n, SIGN_LEADING, nullptr, nullptr, TRIM_NONE, JUST_LEFT, ' ', true), c.value);
    }
    // The first two are one past either end of the range. The third has 20 digits, so it overflows
    // while the digits are gathered and not just at the last comparison.
    for (const char* big : {"9223372036854775808", "-9223372036854775809", "10000000000000000000"}) {
        VornWstring t = wide(big);
        Failure f = failure([&] { cnv->StrToInt64(t.c_str(), -1, SIGN_LEADING, nullptr, nullptr, TRIM_NONE, JUST_LEFT, ' ', true); });
        EXPECT_EQ(f.number, DC_VALUE_OUT_OF_RANGE) << big;
        EXPECT_EQ(f.inserts, std::string("Integer out of range|") + big);
    }
    // Decimals keep every digit and their scale on either side of 19 digits.
    for (const char* d : {"123456789012345678.9", "1234567890123456789.0", "-12345678901234567890.12",
                          "0.0000000000000000000000000000000000000001", "99999999999999999999"}) {
        VornWstring t = wide(d);
        EXPECT_EQ(U8(cnv->StrToDecimal(t.c_str(), -1, false, 0, nullptr, SIGN_LEADING, nullptr, nullptr, TRIM_NONE,
                                       JUST_LEFT, ' ', true)),
                  d);
        // The short form without layout arguments has to leave the text alone as well: the
        // trailing zero of the second and the long fraction of the fourth both stay.
        EXPECT_EQ(text(cnv->StrFromDec(t.c_str())), d);
    }
    // Rounding to fewer places carries into a twentieth digit.
    struct Round { const char* decimal; int32_t places; bool truncate; const char* text; } rounds[] = {
        {"999999999999999999.95", 1, false, "1000000000000000000.0"},
        {"9999999999999999999.5", 0, false, "10000000000000000000"},
        {"9999999999999999999.5", 0, true, "9999999999999999999"},
        {"-0.0000000000000000000005", 21, false, "-0.000000000000000000001"},
        {"-0.0000000000000000000004", 21, false, "0.000000000000000000000"},
        {"1.25", 25, false, "1.2500000000000000000000000"},
    };
    // 9999999999999999999.5 is a number of 19 nines; rounding gives 20 digits, which is more than
    // a signed 64-bit number holds, and truncating leaves the nines. A negative number that rounds
    // to zero loses its minus, and places beyond the decimal's own are filled with zeros.
    for (const Round& r : rounds) {
        unsigned short out[64];
        int32_t n = 64;
        VornWstring t = wide(r.decimal);
        cnv->StrFromDec(t.c_str(), out, n, false, r.places, nullptr, SIGN_LEADING, nullptr, nullptr, false, JUST_LEFT, ' ',
                        true, r.truncate);
        VornWstring got;
        got.assignInternal(out, static_cast<unsigned int>(n), 0);
        EXPECT_EQ(U8(got), r.text) << r.decimal << " to " << r.places;
    }
}

TEST(DataCnvFastPaths, FloatsIntoWholeFieldsRoundTheirShortestText)
{
    // A product that is exact and whole takes the direct path; the others
    // round the float's shortest text, half away from zero.
    struct Case { double value; int32_t places; long long whole; } cases[] = {
        {1.5, 1, 15},
        {-1.25, 2, -125},
        {1.005, 2, 101},    // shortest text 1.005, although the float is a little below it
        {0.125, 2, 13},     // 12.5 rounds away from zero
        {-0.125, 2, -13},
        {123.45, 2, 12345},
        {9007199254740991.0, 0, 9007199254740991LL},
        {9007199254740992.0, 0, 9007199254740992LL},
        {1152921504606846976.0, 0, 1152921504606847000LL},  // 2^60: its shortest text
        {-0.0, 3, 0},
        {2.5e-7, 7, 3},
    };
    // Big-endian here, while the zoned converter below has the default order: Latin-1 digits take
    // one byte each, so order does not matter to them.
    auto cnv = make(Settings{1200, ENDIAN_BIG});
    Settings latin;
    latin.ccsid = 819;
    auto zoned = make(latin);
    for (const Case& c : cases) {
        unsigned char out[24];
        cnv->IntFromDbl(c.value, out, 8, SIGN_SIGNED, c.places);
        // 1.005 times 100 is a little under 100.5 in floating point and would round to 100. Its
        // shortest text gives exactly 100.5, which goes up to 101. For 2^60 the shortest text has
        // 16 digits and ends in zeros, so the field holds 1152921504606847000.
        EXPECT_EQ(cnv->IntToInt64(out, 8, SIGN_SIGNED), c.whole) << c.value << " places " << c.places;
        cnv->PckdDecFromDbl(c.value, out, 10, ENDIAN_BIG, c.places, SIGN_SIGNED);
        // Read back with no places, so that the comparison is with the scaled whole number.
        EXPECT_EQ(cnv->PckdDecToPWFInt64(out, 10, ENDIAN_BIG, 0, SIGN_SIGNED).getInt64Value(), c.whole) << c.value;
        // Twenty characters leave room for the longest value in the table, which has 19 digits, so
        // none of the rows fails for lack of space.
        int32_t n = 20;
        zoned->ExtDecFromDbl(c.value, out, n, c.places, SIGN_SIGNED, JUST_RIGHT, '0', true, true, nullptr, nullptr);
        EXPECT_EQ(zoned->ExtDecToInt64(out, 20, SIGN_SIGNED, JUST_RIGHT, '0', true, true, nullptr, nullptr), c.whole)
            << c.value;
    }
    struct Text { double value; int32_t places; const char* text; } texts[] = {
        {1e-30, -1, "0.000000000000000000000000000001"},
        {1.2345678901234568e20, -1, "123456789012345680000"},
        {-2.5, 0, "-3"},
        {0.1 + 0.2, -1, "0.30000000000000004"},
        {0.1 + 0.2, 2, "0.30"},
    };
    // Places of -1 write all digits of the shortest text and no exponent, even at 1e-30. The sum
    // of 0.1 and 0.2 shows its last digit that way, and with two places it does not.
    for (const Text& t : texts) {
        unsigned short out[64];
        int32_t n = 64;
        cnv->StrFromDbl(t.value, out, n, false, t.places, nullptr, SIGN_LEADING, nullptr, nullptr, false, JUST_LEFT, ' ',
                        true);
        VornWstring got;
        got.assignInternal(out, static_cast<unsigned int>(n), 0);
        EXPECT_EQ(U8(got), t.text) << t.value;
    }
}

// ---------------------------------------------------------------------------
// Fixed numeric date patterns are read and written by the converter itself;
// every answer must be the date library's. Each case runs the same text or
// value through a converter that reads fixed patterns itself and through one
// that leaves every pattern to the library, and compares the values or the
// failures (number and inserts).

namespace {

// A read's outcome as one comparable line.
std::string readOutcome(DataCnv& cnv, const VornWstring& text, const VornWstring& pattern)
{
    // All fields go into the line, among them the zone form and the number of fraction digits, so
    // a difference that the ISO text would hide still shows. A failure becomes a line as well:
    // both converters have to refuse the same input with the same number and inserts.
    try {
        PWFDateTime v = cnv.StrToDateTime(text.c_str(), pattern.c_str(), static_cast<int32_t>(text.length()));
        std::ostringstream s;
        s << v.year << ' ' << v.month << ' ' << v.day << ' ' << v.hour << ' ' << v.minute << ' ' << v.second << ' '
          << v.nanosecond << ' ' << v.fractionDigits << ' ' << v.zoneMinutes << ' ' << v.zoneForm << ' ' << v.kind;
        return s.str();
    } catch (const VornConversionException& e) {
        std::string r = "failure " + std::to_string(e.messageNumber());
        for (const std::string& s : e.insertTexts()) r += "|" + s;
        return r;
    }
}

std::string writeOutcome(DataCnv& cnv, const PWFDateTime& v, const VornWstring& pattern)
{
    // The word in front tells a written text from a failure. The test below looks for it and cuts
    // it off, five characters with the blank.
    try {
        return "text " + text(cnv.StrFromDateTime(v, pattern.c_str(), nullptr));
    } catch (const VornConversionException& e) {
        std::string r = "failure " + std::to_string(e.messageNumber());
        for (const std::string& s : e.insertTexts()) r += "|" + s;
        return r;
    }
}

struct DatePair {
    // The two must differ in nothing but where patterns are handled, so both come from one
    // Settings object and only the second has fixed patterns switched off.
    std::unique_ptr<DataCnv> own, library;
    explicit DatePair(const Settings& s) : own(make(s)), library(make(s)) { library->setFixedDatePatterns(false); }
};

}  // namespace

TEST(DataCnvDateTime, FixedPatternsGiveTheDateLibrarysResults)
{
    // Besides plain dates there are patterns with adjacent fields, where the widths alone separate
    // them, with half-day clocks, quoted literals and doubled quotes, and with separators such as
    // a plus or a comma that a number reader might take for its own.
    const wchar_t* patterns[] = {
        L"yyyyMMdd", L"yyMMdd", L"ddMMyyyy", L"yyyy-MM-dd", L"dd/MM/yy", L"yyyy-MM-dd HH:mm:ss",
        L"yyyy-MM-dd'T'HH:mm:ss.SSS", L"HHmmss", L"hh:mm a", L"dd.MM.yyyy hh:mm:ss aa", L"KK:mm a", L"kk:mm",
        L"yyyyMMddHHmmssSS", L"ss.S", L"yyyy", L"yy", L"MM/yyyy", L"dd", L"yyyy MM  dd", L"'Date: 'yyyy''MM",
        L"yyyy,MM,dd", L"yyyy+MM+dd", L"HH.mm", L"hhmma", L"MMddHHmm", L"yyyy\tMM-dd", L"yyyy-MM-dd'E'HH",
    };
    // Lord Howe moves its clocks by half an hour, so the offset is not a whole number of hours.
    // The last name is no known zone, and the two converters have to treat it alike.
    const wchar_t* zones[] = {nullptr, L"America/New_York", L"Europe/London", L"Australia/Lord_Howe", L"GMT+05:30",
                              L"Nowhere/Nothing"};
    // Days with a time change in those zones, where local times are skipped
    // or repeated.
    const int changeDays[][3] = {{2024, 3, 10}, {2024, 11, 3}, {2024, 3, 31}, {2024, 10, 27}, {2024, 4, 7},
                                 {2024, 10, 6}, {1995, 10, 29}, {2038, 3, 14}};
    // What a mutation puts into a text: digits, separators, white space,
    // signs, letters, and digits and spaces from outside ASCII.
    const unsigned short pool[] = {'0', '1', '5', '9', ' ', '\t', '-', '+', '.', ':', '/', 'A', 'p', 'M', 'x',
                                   0x0661, 0x00A0, 0x3000, 0xFF11, 0x2028};
    // The seed is fixed, so a run repeats the values and mutations of the one before and a failing
    // case can be found again.
    std::mt19937 rng(20240229);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int compared = 0;
    // The bound is the number of entries in zones and has to grow with it.
    for (int z = 0; z < 6; ++z) {
        const wchar_t* zone = zones[z];
        for (bool lenient : {true, false}) {
            // Each window meets both calendars and several zones.
            const int32_t window = (z + lenient) % 3 == 0 ? 0 : (z + lenient) % 3 == 1 ? 53 : 99;
            {
                Settings s;
                s.zone = zone;
                // With no zone the window is 53 for the lenient calendar and 0 for the strict one;
                // the next zone has 99 and 53, and so on. Two settings per zone are enough to mix
                // them all.
                s.centuryWindow = window;
                s.lenient = lenient;
                s.preserveUTC = window == 53;
                DatePair cnv(s);
                for (const wchar_t* p : patterns) {
                    VornWstring pattern = W(p);
                    // Each round makes one value, compares how it is written, and then compares
                    // three readings of the text.
                    for (int k = 0; k < 15; ++k) {
                        // A value: mostly plain dates, some on time-change
                        // days, some before the Gregorian reform or in the
                        // century window's edge years.
                        PWFDateTime v;
                        // Values 0 to 2 take a time-change day, 3 an early year, 4 a year beside
                        // the window's start, 5 a day past the 28th, 6 and 7 a zone, and 8 a
                        // missing or five-digit year. 9 leaves a plain date.
                        int choice = pick(0, 9);
                        if (choice < 3) {
                            const int* d = changeDays[pick(0, 7)];
                            v.year = d[0], v.month = d[1], v.day = d[2];
                        } else {
                            v.year = choice == 3 ? pick(1400, 1600) : choice == 4 ? 1900 + window + pick(-1, 1) : pick(1583, 9999);
                            v.month = pick(1, 12);
                            v.day = pick(1, 28 + (choice == 5 ? 3 : 0));
                            // Stops at 29 for February and 30 otherwise. The 29th of February can
                            // still fall in a year without one, and both converters have to answer
                            // that the same way.
                            if (v.day > 28) v.day = std::min(v.day, v.month == 2 ? 29 : 30);
                        }
                        v.hour = pick(0, 23), v.minute = pick(0, 59), v.second = pick(0, 59);
                        v.nanosecond = pick(0, 999) * 1000000;
                        if (choice == 6) v.zoneForm = PWFDateTime::ZONE_OFFSET, v.zoneMinutes = pick(-14 * 60, 14 * 60);
                        if (choice == 7) v.zoneForm = PWFDateTime::ZONE_UTC_Z, v.zoneMinutes = 0;
                        // Neither is an ordinary four-digit year: one is absent, and the other has
                        // five digits, more than the pattern's letters.
                        if (choice == 8) v.year = pick(0, 1) ? PWFDateTime::UNSET : pick(10000, 12000);
                        std::string written = writeOutcome(*cnv.library, v, pattern);
                        ASSERT_EQ(writeOutcome(*cnv.own, v, pattern), written) << U8(pattern) << " " << v.year;
                        ++compared;
                        // Where the library refuses to write the value there is no text to read,
                        // and the comparison of the failures is all there is.
                        if (written.rfind("text ", 0) != 0) continue;
                        std::u16string t;
                        // The cast through unsigned char keeps a byte above 7F from becoming a
                        // negative number and then a wrong unit.
                        for (char c : written.substr(5)) t += static_cast<char16_t>(static_cast<unsigned char>(c));
                        // The text as written, then mutated: a unit replaced,
                        // put in, taken out, or two digits set to a value the
                        // calendar rolls over or refuses.
                        for (int m = 0; m < 3; ++m) {
                            std::u16string x = t;
                            // The position may be one behind the last unit, where inserting is
                            // allowed. Replacing and erasing check for that and then do nothing,
                            // which leaves the text as it was.
                            int at = pick(0, static_cast<int>(x.size()));
                            // The first of the three readings is of the untouched text, so the
                            // plain case is covered for each value.
                            int how = m == 0 ? -1 : pick(0, 3);
                            if (how == 0 && at < static_cast<int>(x.size())) x[at] = pool[pick(0, 19)];
                            if (how == 1) x.insert(x.begin() + at, pool[pick(0, 19)]);
                            if (how == 2 && at < static_cast<int>(x.size())) x.erase(x.begin() + at);
                            if (how == 3 && at + 1 < static_cast<int>(x.size())) {
                                // Month 13 and 00, day 24 to 31, minute 59 and 60: depending on
                                // the field they land in, these are valid, roll over under the
                                // lenient calendar or are refused by the strict one.
                                static const char* odd[] = {"00", "13", "24", "29", "30", "31", "59", "60", "99"};
                                const char* o = odd[pick(0, 8)];
                                x[at] = o[0], x[at + 1] = o[1];
                            }
                            VornWstring in;
                            in.assignInternal(reinterpret_cast<const unsigned short*>(x.data()),
                                              static_cast<unsigned int>(x.size()), 0);
                            ASSERT_EQ(readOutcome(*cnv.own, in, pattern), readOutcome(*cnv.library, in, pattern))
                                << U8(pattern) << " [" << U8(in) << "] zone " << (zone ? U8(W(zone)) : "none")
                                << " window " << window << " lenient " << lenient;
                            ++compared;
                        }
                    }
                }
            }
        }
    }
    // Six zones, two calendars, 27 patterns and 15 rounds make 4860 values, and with four
    // comparisons each the most is 19440. The lower limit shows that not too many of them ended at
    // a refused write.
    EXPECT_GT(compared, 15000);

    // Every ASCII unit as the literal between two fields: the number reader
    // of the library takes some of them (an exponent) as part of the field.
    for (bool lenient : {true, false}) {
        Settings s;
        s.lenient = lenient;
        DatePair cnv(s);
        for (unsigned short c = 0x20; c < 0x7F; ++c) {
            // A quote would close the literal it is meant to stand in and change the pattern.
            if (c == '\'') continue;
            // The pattern is yyyy, the quoted character, then MMdd, with a zero at the end for the
            // constructor. Quoting keeps a letter from being taken as a date field.
            unsigned short p[] = {'y', 'y', 'y', 'y', '\'', c, '\'', 'M', 'M', 'd', 'd', 0};
            VornWstring pattern(p);
            // The question mark holds the place of the literal, which replaces it at position 4.
            // The tails are right, too long, too short, spaced and signed.
            for (const char* t : {"2024?0229", "2024?02291", "2024?1", "2024? 02 29", "2024?+0229", "2024?-1229"}) {
                VornWstring in = W(std::wstring(t, t + std::strlen(t)).c_str());
                in.at(4) = c;
                EXPECT_EQ(readOutcome(*cnv.own, in, pattern), readOutcome(*cnv.library, in, pattern))
                    << U8(pattern) << " [" << U8(in) << "]";
            }
        }
    }
}

TEST(DataCnvSettings, SameSettingsAreEveryConstructionSettingAndTheLaterDateTimeOnes)
{
    auto base = make();
    EXPECT_TRUE(base->hasSameSettings(*make()));
    // Settings the converter normalises compare as normalised.
    Settings window100;
    // A window of 100 is not a two-digit year, and it ends up equal to the default of 53. In the
    // same way a packed sign of 99 is no nibble and equals the default of 12.
    window100.centuryWindow = 100;
    EXPECT_TRUE(base->hasSameSettings(*make(window100)));
    Settings packed99;
    packed99.packedPositive = 99;
    EXPECT_TRUE(base->hasSameSettings(*make(packed99)));
    // Each entry differs from the defaults in one setting, so a comparison that forgets that
    // setting fails at its index. A new setting needs an entry of its own and a larger count.
    std::vector<Settings> differing(9);
    differing[0].ccsid = 819;
    differing[1].order = ENDIAN_BIG;
    differing[2].floatFormat = FLOAT_S390;
    differing[3].centuryWindow = 70;
    differing[4].zone = L"Europe/Paris";
    differing[5].preserveUTC = true;
    differing[6].firstDay = L"Monday";
    differing[7].firstWeek = 4;
    differing[8].lenient = false;
    for (size_t i = 0; i < differing.size(); ++i) {
        EXPECT_FALSE(base->hasSameSettings(*make(differing[i]))) << i;
        // Asked the other way round as well, since equality that depends on which converter is
        // asked would be of no use.
        EXPECT_FALSE(make(differing[i])->hasSameSettings(*base)) << i;
    }
    auto paris = make(differing[4]);
    // Changing the base converter afterwards makes it equal to one built with the zone from the
    // start: what counts is the present settings, not how they came about. From here on base no
    // longer has the defaults, so the check below makes a new one.
    base->setDateTimeProperties(53, u(W(L"Europe/Paris")), nullptr, 0, true, false);
    EXPECT_TRUE(base->hasSameSettings(*paris));
    auto library = make();
    library->setFixedDatePatterns(false);
    // Which side handles fixed patterns is a setting too, although it is not given at
    // construction.
    EXPECT_FALSE(make()->hasSameSettings(*library));

    // Setting the same date-time settings again keeps what the converter
    // made for them; other settings take effect at once.
    VornWstring pattern = W(L"yyyy-MM-dd HH:mm");
    // The first read and write make the converter prepare what it needs for Paris, where July has
    // +02:00.
    EXPECT_EQ(text(paris->StrFromDateTime(paris->StrToDateTime(u(W(L"2024-07-01 10:00")), pattern.c_str()), nullptr, nullptr)),
              "2024-07-01T10:00:00+02:00");
    paris->setDateTimeProperties(53, u(W(L"Europe/Paris")), nullptr, 0, true, false);
    EXPECT_EQ(text(paris->StrFromDateTime(paris->StrToDateTime(u(W(L"2024-07-01 10:00")), pattern.c_str()), nullptr, nullptr)),
              "2024-07-01T10:00:00+02:00");
    // Anything kept for Paris has to be dropped at this point: the same text now means ten o'clock
    // in Tokyo and has to come out with +09:00.
    paris->setDateTimeProperties(53, u(W(L"Asia/Tokyo")), nullptr, 0, true, false);
    EXPECT_EQ(text(paris->StrFromDateTime(paris->StrToDateTime(u(W(L"2024-07-01 10:00")), pattern.c_str()), nullptr, nullptr)),
              "2024-07-01T10:00:00+09:00");
}
