/*
 * Exercises PWFData, a value that carries its logical type along with text, bytes, a number or a
 * date-time or interval record. The checks cover equality, who owns a text or byte block, what a
 * move leaves behind, record sizes, debug text and numeric conversion. The larger tests walk a
 * table of cases and put the row's name into the failure message. No state passes between tests,
 * but the copy and move checks lean on operator==, so a fault in equality shows up there too.
 */
#include "pwfdata.h"
#include "cpmemory.h"
#include "wtext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

TEST(PWFDataTest, EqualityPerLogicalType)
{
    PWFDateTime d1;
    d1.year = 2024; d1.month = 2; d1.day = 29;
    PWFDateTime d2 = d1;
    // Only the number of fraction digits to print differs from d1; the moment is the same, so the
    // two must compare equal.
    d2.fractionDigits = 3;
    PWFDateTime d3 = d1;
    d3.day = 28;
    // The first member is the sign. i1 and i2 differ in nothing else and are unequal, while a zero
    // interval equals itself under either sign.
    PWFInterval i1{1, 14, 2, 30, 0}, i2{-1, 14, 2, 30, 0}, zero{1, 0, 0, 0, 0}, negZero{-1, 0, 0, 0, 0};
    const unsigned char b1[] = {1, 2, 3}, b2[] = {1, 2, 4};
    struct Case { const char* name; PWFData a; PWFData b; bool equal; };
    // The type is part of the value: text "1" is not decimal 1, and float 1.0 is not integer 1.
    // Within decimals the number counts, so 007.5 equals 7.50. The second argument of
    // PWFData(-1LL, true) makes the 64 bits unsigned: they then mean 2^64 - 1 and differ from a
    // signed -1, whereas 5 is the same number either way. How a block is owned plays no part, as
    // the copied and borrowed bytes show.
    const Case cases[] = {
        {"nothing", PWFData(), PWFData(), true},
        {"null same type", PWFData(LT_STRING), PWFData(LT_STRING), true},
        {"null other type", PWFData(LT_STRING), PWFData(LT_INTEGER), false},
        {"null vs value", PWFData(LT_INTEGER), PWFData(0), false},
        {"string", PWFData(W(L"abc")), PWFData(W(L"abc")), true},
        {"string prefix", PWFData(W(L"ab")), PWFData(W(L"abc")), false},
        {"string vs decimal", PWFData(W(L"1")), PWFData(W(L"1"), LT_DECIMAL), false},
        {"decimal scale", PWFData(W(L"1.0"), LT_DECIMAL), PWFData(W(L"1.00"), LT_DECIMAL), true},
        {"decimal leading zeros", PWFData(W(L"007.5"), LT_DECIMAL), PWFData(W(L"7.50"), LT_DECIMAL), true},
        {"decimal negative zero", PWFData(W(L"-0.0"), LT_DECIMAL), PWFData(W(L"0"), LT_DECIMAL), true},
        {"decimal sign", PWFData(W(L"-1"), LT_DECIMAL), PWFData(W(L"1"), LT_DECIMAL), false},
        {"decimal value", PWFData(W(L"1.01"), LT_DECIMAL), PWFData(W(L"1.1"), LT_DECIMAL), false},
        {"integer", PWFData(42LL), PWFData(42), true},
        {"integer other", PWFData(-1LL), PWFData(1LL), false},
        {"unsigned within the signed range", PWFData(5LL, true), PWFData(5LL), true},
        {"unsigned 2^64 - 1 vs -1", PWFData(-1LL, true), PWFData(-1LL), false},
        {"unsigned 2^64 - 1", PWFData(-1LL, true), PWFData(-1LL, true), true},
        {"float", PWFData(1.5), PWFData(1.5), true},
        {"float vs integer", PWFData(1.0), PWFData(1LL), false},
        {"boolean", PWFData(true), PWFData(true), true},
        {"boolean other", PWFData(true), PWFData(false), false},
        {"binary", PWFData(b1, 3, LT_BINARY, OWN_COPY), PWFData(b1, 3, LT_BINARY, OWN_BORROW), true},
        {"binary other", PWFData(b1, 3, LT_BINARY, OWN_COPY), PWFData(b2, 3, LT_BINARY, OWN_COPY), false},
        {"binary length", PWFData(b1, 2, LT_BINARY, OWN_COPY), PWFData(b1, 3, LT_BINARY, OWN_COPY), false},
        {"date-time written differently", PWFData(d1), PWFData(d2), true},
        {"date-time other day", PWFData(d1), PWFData(d3), false},
        {"interval", PWFData(i1), PWFData(i1), true},
        {"interval sign", PWFData(i1), PWFData(i2), false},
        {"interval zero sign", PWFData(zero), PWFData(negZero), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.name << ": " << c.a.debugText() << " vs " << c.b.debugText();
        // Swapping the operands catches a comparison that looks at the type or length of one side
        // only.
        EXPECT_EQ(c.b == c.a, c.equal) << c.name << " (reversed)";
        EXPECT_EQ(c.a != c.b, !c.equal) << c.name;
    }
}

TEST(PWFDataTest, CopiesOwnTheirBytesAndBorrowedTextsStayBorrowed)
{
    unsigned char bytes[] = {9, 8, 7};
    PWFData copied(bytes, 3, LT_BINARY, OWN_COPY);
    // Changing the source after construction tells a real copy from a kept pointer, which would
    // now read 0 instead of 9.
    bytes[0] = 0;
    EXPECT_EQ(copied.getBinaryValue()[0], 9);
    PWFData assigned;
    assigned = copied;
    // Two owning values must not share one block, or both would free it; hence different addresses
    // but equal contents.
    EXPECT_NE(assigned.getBinaryValue(), copied.getBinaryValue());
    EXPECT_TRUE(assigned == copied);

    // Static storage keeps the text in place for as long as any value points at it.
    static const unsigned short text[] = {'d', 'i', 'c', 't', 0};
    PWFData borrowed(text, -1, LT_STRING, OWN_BORROW);
    // This compares addresses, not characters: a borrowed text is handed back from where it lies.
    // The length of 4 comes from counting up to the 0 unit.
    EXPECT_EQ(borrowed.getStringValue(), text);
    EXPECT_EQ(borrowed.getStringLength(), 4);
    PWFData copy(borrowed);
    // Copying a borrowed text copies the pointer, unlike the owned bytes above, so the lender's
    // text has to outlive the copies as well.
    EXPECT_EQ(copy.getStringValue(), text);

    // A value built from a type alone is a typed null: it has no data but still knows it is a
    // string. Only a value without a type counts as nothing.
    PWFData nullString(LT_STRING);
    EXPECT_TRUE(nullString.isNull());
    EXPECT_FALSE(nullString.isNothing());
    EXPECT_EQ(nullString.getDataLength(), 0);
    EXPECT_TRUE(PWFData().isNothing());
}

// Every way a text reaches a value: short texts are copied into the value's
// own room (40 units), longer ones onto the heap, -1 reads to the 0 unit, a
// borrowed text stays where it is and an adopted block is freed (the
// sanitizer build sees a leak or a double free). A copied text no longer
// depends on its source.
TEST(PWFDataTest, TextsAreHeldAsTheirOwnershipSays)
{
    struct Case {
        const char* name;
        size_t units;       // of the source, 'a', 'b', ... then a 0 unit
        // May be smaller than units, in which case the value has to end the text itself; -1 counts
        // up to the 0 unit, while 0 really means empty.
        int32_t length;     // given to the constructor
        EOwnership ownership;
        ELogicalType type;
        int32_t expected;   // units the value holds
    };
    // The 40 and 41 unit rows sit on either side of the switch from the value's own room to the
    // heap.
    const Case cases[] = {
        {"one unit", 1, 1, OWN_COPY, LT_STRING, 1},
        {"short", 3, 3, OWN_COPY, LT_STRING, 3},
        {"part of the source", 9, 5, OWN_COPY, LT_STRING, 5},
        {"fills the value's room", 40, 40, OWN_COPY, LT_STRING, 40},
        {"one past the room", 41, 41, OWN_COPY, LT_STRING, 41},
        {"long", 300, 300, OWN_COPY, LT_DECIMAL, 300},
        {"to the 0 unit", 7, -1, OWN_COPY, LT_STRING, 7},
        {"long to the 0 unit", 60, -1, OWN_COPY, LT_STRING, 60},
        {"empty", 4, 0, OWN_COPY, LT_STRING, 0},
        {"borrowed", 5, 5, OWN_BORROW, LT_STRING, 5},
        {"adopted short", 6, 6, OWN_ADOPT, LT_STRING, 6},
        {"adopted long", 50, -1, OWN_ADOPT, LT_DECIMAL, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string expected;
        for (size_t i = 0; i < size_t(c.expected); ++i) expected += char16_t('a' + i % 26);
        // An adopted block is later freed by the value, so it has to come from cpMalloc and not
        // from new or a container. The extra unit holds the closing 0 that the -1 rows search for.
        auto* source = static_cast<unsigned short*>(cpMalloc((c.units + 1) * sizeof(unsigned short)));
        for (size_t i = 0; i < c.units; ++i) source[i] = static_cast<unsigned short>('a' + i % 26);
        source[c.units] = 0;
        PWFData value(source, c.length, c.type, c.ownership);
        // Only a copied source may be released this early. A borrowed one is still read below, and
        // an adopted one now belongs to the value. Writing 'Z' first exposes a kept pointer even
        // in a build without the sanitizer.
        if (c.ownership == OWN_COPY) {
            source[0] = 'Z';
            cpFree(source);
        }
        EXPECT_FALSE(value.isNull());
        EXPECT_EQ(value.getDataLogicalType(), c.type);
        EXPECT_EQ(value.getStringLength(), c.expected);
        EXPECT_EQ(value.getDataLength(), c.expected);
        const unsigned short* held = value.getStringValue();
        // Stops the test here on null, since the string constructor on the next line would
        // dereference it.
        ASSERT_NE(held, nullptr);
        // Built without a length, so it reads up to the 0 unit and thereby checks that the held
        // text is terminated at the right place.
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(held)), expected);
        PWFData copy(value);
        EXPECT_TRUE(copy == value);
        if (c.ownership == OWN_BORROW) {
            EXPECT_EQ(held, source);
            // Must come after the last comparison, because both value and copy point into this
            // block. Their destructors run later and must leave a borrowed block alone.
            cpFree(source);
        }
    }
    // A null pointer gives an empty string, not a null value: the stated length of 5 is ignored,
    // and the getter still returns a readable 0 unit.
    PWFData none(static_cast<const unsigned short*>(nullptr), 5);
    EXPECT_FALSE(none.isNull());
    EXPECT_EQ(none.getStringLength(), 0);
    EXPECT_EQ(none.getStringValue()[0], 0);
}

// Every length a value holds inside itself, from a source of exactly that
// many units (no 0 unit after them, so the sanitizer build sees any read
// past the text): each unit arrives in place, both of its bytes, and the
// text ends right after.
TEST(PWFDataTest, ShortTextsOfEveryLengthAreCopiedExactly)
{
    for (int32_t n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        std::vector<unsigned short> source(static_cast<size_t>(n));
        // Gives 0x0101, 0x0202 and so on up to 0x2828. Each unit is different and neither of its
        // bytes is 0, so a shifted unit, a lost half or an early end is noticed.
        for (int32_t i = 0; i < n; ++i) source[static_cast<size_t>(i)] = static_cast<unsigned short>(0x0101 * (i + 1));
        const PWFData value(source.data(), n);
        // A wrong length ends the test before held is read up to index n.
        ASSERT_EQ(value.getStringLength(), n);
        const unsigned short* held = value.getStringValue();
        EXPECT_TRUE(std::equal(source.begin(), source.end(), held));
        EXPECT_EQ(held[n], 0);
    }
}

// A moved value is the value it was moved from, bytes and all; the source is
// left as nothing, and whatever either held is freed once (the sanitizer
// build sees a double or missed free).
TEST(PWFDataTest, MovesTakeTheValueAndLeaveNothing)
{
    PWFDateTime day;
    day.year = 2024; day.month = 2; day.day = 29;
    // 42 units, just too long for the value's own room, and with no 0 unit at the end, so the
    // length has to be passed explicitly.
    const unsigned short longText[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3',
                                       '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6', '7',
                                       '8', '9', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '5'};
    static const unsigned short borrowedText[] = {'k', 'e', 'y', 0};
    const unsigned char bytes[] = {1, 2, 3};
    // The table's value takes over this block, so the test itself does not free it.
    unsigned char* adopted = static_cast<unsigned char*>(cpMalloc(3));
    std::memcpy(adopted, bytes, 3);
    struct Case { const char* name; PWFData value; PWFData expected; bool taken; };  // taken: not copied
    // Not const, because the loop moves out of each row. A row is marked taken when its data lies
    // outside the value, where a move can hand over the pointer; a short text sits inside the
    // object and necessarily changes address.
    Case cases[] = {
        {"integer", PWFData(-7LL), PWFData(-7LL), false},
        {"date-time", PWFData(day), PWFData(day), false},
        {"short decimal", PWFData(W(L"12.50"), LT_DECIMAL), PWFData(W(L"12.5"), LT_DECIMAL), false},
        {"long decimal", PWFData(longText, 42, LT_DECIMAL), PWFData(longText, 42, LT_DECIMAL), true},
        {"borrowed string", PWFData(borrowedText, -1, LT_STRING, OWN_BORROW), PWFData(W(L"key")), true},
        {"copied bytes", PWFData(bytes, 3, LT_BINARY, OWN_COPY), PWFData(bytes, 3, LT_BINARY, OWN_COPY), true},
        {"adopted bytes", PWFData(adopted, 3, LT_BINARY, OWN_ADOPT), PWFData(bytes, 3, LT_BINARY, OWN_COPY), true},
        {"null", PWFData(LT_DECIMAL), PWFData(LT_DECIMAL), false},
    };
    for (Case& c : cases) {
        // The address has to be noted before the move, since afterwards the row's value is
        // nothing.
        const void* held = c.value.getDataLogicalType() == LT_BINARY
                               ? static_cast<const void*>(c.value.getBinaryValue())
                               : static_cast<const void*>(c.value.getStringValue());
        PWFData moved(std::move(c.value));
        EXPECT_TRUE(moved == c.expected) << c.name << ": " << moved.debugText();
        // Reading the source after the move is deliberate: even a typed null must lose its type
        // and become nothing.
        EXPECT_TRUE(c.value.isNothing()) << c.name;
        EXPECT_EQ(c.value.getDataLength(), 0) << c.name;
        const void* now = moved.getDataLogicalType() == LT_BINARY ? static_cast<const void*>(moved.getBinaryValue())
                                                                   : static_cast<const void*>(moved.getStringValue());
        if (c.taken) {
            EXPECT_EQ(now, held) << c.name;
        }
        // Starts out holding a text, so that move assignment has to replace existing contents
        // rather than fill an empty value.
        PWFData assigned(W(L"old"));
        assigned = std::move(moved);
        EXPECT_TRUE(assigned == c.expected) << c.name << " (assigned)";
        EXPECT_TRUE(moved.isNothing()) << c.name << " (assigned)";
        // The reference keeps compilers from warning about a plain self-move. An assignment that
        // emptied its source without first checking for the same object would lose the value here.
        PWFData& same = assigned;
        assigned = std::move(same);
        EXPECT_TRUE(assigned == c.expected) << c.name << " (onto itself)";
    }
}

TEST(PWFDataTest, DateTimeAndIntervalRecordsKeepTheirLayout)
{
    PWFDateTime unset;
    EXPECT_EQ(unset.year, INT32_MIN);
    // The length of a record is fixed and does not depend on which fields are set. Adding or
    // widening a field changes these numbers.
    EXPECT_EQ(PWFData(unset).getDataLength(), 44);
    EXPECT_EQ(PWFData(PWFInterval()).getDataLength(), 20);
}

TEST(PWFDataTest, DateTimeTextShowsOnlyTheFieldsThatAreSet)
{
    PWFDateTime full;
    full.year = 2024, full.month = 2, full.day = 29, full.hour = 7, full.minute = 5, full.second = 9;
    // Three digits of 250000000 nanoseconds print as .250, and -330 minutes are 5 hours 30 west,
    // printed as -05:30.
    full.nanosecond = 250000000, full.fractionDigits = 3;
    full.zoneForm = PWFDateTime::ZONE_OFFSET, full.zoneMinutes = -330;
    PWFDateTime time;
    // Second 0 is a set field and prints as 00, whereas the date fields, left alone, vanish along
    // with their separators.
    time.hour = 23, time.minute = 59, time.second = 0, time.zoneForm = PWFDateTime::ZONE_UTC_Z;
    time.kind = PWFDateTime::TIME;
    PWFDateTime monthDay;
    // The year is unset but stands before set fields, so a * keeps its place.
    monthDay.month = 12, monthDay.day = 1, monthDay.kind = PWFDateTime::GMONTHDAY;
    EXPECT_EQ(PWFData(full).debugText(), "datetime:2024-02-29T07:05:09.250-05:30");
    EXPECT_EQ(PWFData(time).debugText(), "datetime:23:59:00Z (time)");
    EXPECT_EQ(PWFData(monthDay).debugText(), "datetime:*-12-01 (gMonthDay)");
}

// Every getter answers every value, a float no integer holds included: a
// number beyond a getter's range gives the nearest end of it, NaN gives 0,
// and values within the range keep their answers (a float rounded toward
// zero).
TEST(PWFDataTest, NumericGettersAnswerEveryValue)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        PWFData value;
        long long i64;
        unsigned long long u64;
        // True for a number that a signed 64-bit integer holds exactly: -2^63 fits, but 2^63, -1.9
        // and any string do not.
        bool fits;  // fitsInt64
        // Clamped, not cut to the low 32 bits: 2^32 + 1 gives INT32_MAX, where cutting would give
        // 1.
        int32_t i32;
        double dbl;
        // Float rows expect false whatever their number; the integer rows, none of them zero,
        // expect true.
        bool b;
        std::string text;
        // Set only for unsigned integers above 2^63 - 1. Floats past that limit, infinity
        // included, stay false, so it is not the opposite of fitsInt64.
        bool beyond = false;  // beyondInt64
    };
    // Floats just below 2^63 are 1024 apart, so INT64_MAX has no exact float and rounds up to
    // 2^63. A range check must therefore refuse 2^63 itself, while 2^63 - 1024 still converts
    // exactly. The same rounding makes the double of unsigned 2^63 - 1 equal to 2^63.
    const Case cases[] = {
        {"float rounded toward zero", PWFData(-1.9), -1, 0, false, -1, -1.9, false, "float:-1.8999999999999999"},
        {"float 2^53", PWFData(9007199254740992.0), 9007199254740992LL, 9007199254740992ULL, true, INT32_MAX, 9007199254740992.0, false,
         "float:9007199254740992"},
        {"largest float below 2^63", PWFData(9223372036854774784.0), 9223372036854774784LL, 9223372036854774784ULL, true, INT32_MAX,
         9223372036854774784.0, false, "float:9.2233720368547748e+18"},
        {"float -2^63", PWFData(-9223372036854775808.0), INT64_MIN, 0, true, INT32_MIN, -9223372036854775808.0, false,
         "float:-9.2233720368547758e+18"},
        {"float 2^63", PWFData(9223372036854775808.0), INT64_MAX, 9223372036854775808ULL, false, INT32_MAX, 9223372036854775808.0, false,
         "float:9.2233720368547758e+18"},
        {"float 3e9", PWFData(3e9), 3000000000LL, 3000000000ULL, true, INT32_MAX, 3e9, false, "float:3000000000"},
        {"hexadecimal float F040F0F2", PWFData(-1.5923534099090944e+57), INT64_MIN, 0, false, INT32_MIN,
         -1.5923534099090944e+57, false, "float:-1.5923534099090944e+57"},
        {"infinity", PWFData(inf), INT64_MAX, UINT64_MAX, false, INT32_MAX, inf, false, "float:inf"},
        {"minus infinity", PWFData(-inf), INT64_MIN, 0, false, INT32_MIN, -inf, false, "float:-inf"},
        {"NaN", PWFData(nan), 0, 0, false, 0, nan, false, "float:nan"},
        {"integer 2^32 + 1", PWFData(4294967297LL), 4294967297LL, 4294967297ULL, true, INT32_MAX, 4294967297.0, true,
         "integer:4294967297"},
        {"integer -2^31 - 1", PWFData(-2147483649LL), -2147483649LL, 0, true, INT32_MIN, -2147483649.0, true,
         "integer:-2147483649"},
        {"smallest integer", PWFData(static_cast<long long>(INT64_MIN)), INT64_MIN, 0, true, INT32_MIN,
         -9223372036854775808.0, true, "integer:-9223372036854775808"},
        {"integer -7", PWFData(-7LL), -7, 0, true, -7, -7.0, true, "integer:-7"},
        {"boolean", PWFData(true), 1, 1, true, 1, 0.0, true, "boolean:true"},
        {"unsigned 2^64 - 1", PWFData(-1LL, true), INT64_MAX, UINT64_MAX, false, INT32_MAX, 18446744073709551615.0,
         true, "integer:18446744073709551615", true},
        {"unsigned 2^63", PWFData(static_cast<long long>(INT64_MIN), true), INT64_MAX, 9223372036854775808ULL,
         false, INT32_MAX, 9223372036854775808.0, true, "integer:9223372036854775808", true},
        {"unsigned 2^63 - 1", PWFData(static_cast<long long>(INT64_MAX), true), INT64_MAX, 9223372036854775807ULL,
         true, INT32_MAX, 9223372036854775807.0, true, "integer:9223372036854775807"},
        {"unsigned 5", PWFData(5LL, true), 5, 5, true, 5, 5.0, true, "integer:5"},
        {"string", PWFData(W(L"12")), 0, 0, false, 0, 0.0, false, "string:12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.getInt64Value(), c.i64);
        EXPECT_EQ(c.value.getUInt64Value(), c.u64);
        EXPECT_EQ(c.value.fitsInt64(), c.fits);
        EXPECT_EQ(c.value.getInt32Value(), c.i32);
        const double d = c.value.getDoubleValue();
        // NaN is unequal even to itself, so that row needs isnan in place of ==.
        EXPECT_TRUE(std::isnan(c.dbl) ? std::isnan(d) : d == c.dbl) << d;
        EXPECT_EQ(c.value.getBoolValue(), c.b);
        EXPECT_EQ(c.value.debugText(), c.text);
        EXPECT_EQ(c.value.beyondInt64(), c.beyond);
    }
}
