// Embedded messages through whole parses: accepted under the same or the
// host's own descriptor, refused and resumed, and a parse abandoned inside
// one (under the sanitizers a double delete or a leak fails the test).
#include "quillpluginfixture.h"
#include "quillrepeatingembedded.h"

#include "datacnv.h"

#include <algorithm>

using namespace quilltest;

namespace {

// Outer: A (1 byte), W (an embedded message in a wrapper element), B (2
// bytes, big-endian). Inner, in the same message set: X and Y (1 byte).
struct EmbeddedSet {
    QuillDictBuilder b;
    QuillDictBuilder::Message& outer;
    QuillDictBuilder::Message& inner;
    int32_t a, w, bb, x, y;
    EmbeddedSet() : outer(b.message(L"Outer")), inner(b.message(L"Inner"))
    {
        b.endian(L'B');
        a = outer.add(QuillField::binary(L"A", 1));
        w = outer.add(QuillField::embedded(L"W"));
        bb = outer.add(QuillField::binary(L"B", 2));
        x = inner.add(QuillField::binary(L"X", 1));
        y = inner.add(QuillField::binary(L"Y", 1));
    }
};

// The host's own message set for the embedded message: Other, holding Z, a
// 2-byte integer.
struct OtherSet {
    QuillDictBuilder b;
    QuillDictBuilder::Message& other;
    int32_t z;
    OtherSet() : other(b.message(L"Other")) { z = other.add(QuillField::binary(L"Z", 2)); }
};

// The host's answers: the top-level message's content as it is, then the
// embedded message's as given.
void answer(QuillSession& s, const HostAnswer& embedded)
{
    s.handler().answerMessageContent(HostAnswer::acceptingAsIs());
    s.handler().answerMessageContent(embedded);
}

// The events of the embedded message's frame up to the host's answer.
Expect& embeddedOpening(Expect& e, int32_t w, int32_t repeat = 0)
{
    e.line("startMessage(-)").line("projectDependencies([])").open(w, repeat).line("startEmbeddedMessage()");
    return e.line("startMessageContent(-1, 65535, -, " + Expect::n(e.member(w)) + ", -1, -1, -1)");
}

TEST(QuillEmbedded, AcceptedInTheSameMessageSet)
{
    EmbeddedSet set;
    QuillSession s(set.b);
    const int32_t innerId = set.b.messageId(set.inner);
    answer(s, HostAnswer::accepting(innerId));
    Expect e(set.b, set.outer);
    Expect in(set.b, set.inner);
    e.message().field(set.a, "integer:1");
    embeddedOpening(e, set.w);
    e.append(in.field(set.x, "integer:2").field(set.y, "integer:3"));
    e.line("endMessageContent(" + Expect::n(innerId) + ", -)").close(set.w);
    e.field(set.bb, "integer:258").endMessage();
    EXPECT_EVENTS(s.parse(bytes({1, 2, 3, 1, 2}), e.messageId()), e);
    EXPECT_EQ(s.lastResult(), 5);
}

TEST(QuillEmbedded, EveryOccurrenceOfARepeatingEmbeddedMessageIsParsed)
{
    // Each occurrence asks the host again and is parsed in full; none of its
    // bytes is read as a field after it.
    for (const RepeatingEmbeddedCase& c : repeatingEmbeddedCases()) {
        RepeatingEmbeddedSet set(c);
        const int32_t innerId = set.b.messageId(set.inner);
        QuillSession s(set.b);
        s.handler().answerMessageContent(HostAnswer::acceptingAsIs());
        Expect e(set.b, set.outer);
        e.message().field(set.n, "integer:" + std::to_string(static_cast<unsigned char>(c.input[0])));
        for (int k = 0; k < c.occurrences; ++k) {
            s.handler().answerMessageContent(HostAnswer::accepting(innerId));
            Expect in(set.b, set.inner);
            embeddedOpening(e, set.w, k);
            e.append(in.field(set.x, "integer:" + std::to_string(2 * k + 2))
                         .field(set.y, "integer:" + std::to_string(2 * k + 3)));
            e.line("endMessageContent(" + Expect::n(innerId) + ", -)").close(set.w);
        }
        if (c.tail) e.field(set.bb, "integer:258");
        e.endMessage();
        EXPECT_EVENTS(s.parse(c.input, e.messageId()), e) << c.what;
        EXPECT_EQ(s.lastResult(), static_cast<int32_t>(c.input.size())) << c.what;
        EXPECT_EQ(s.handler().pendingAnswers(), 0u) << c.what;
    }
}

TEST(QuillEmbedded, AnOccurrenceIsRefusedWhenItsMessageCannotFit)
{
    // Outer: N (1 byte), W (an embedded message repeating N times), B (2
    // bytes). The host chooses each occurrence's message as it opens: Inner
    // (X, Y: 2 bytes), Empty (nothing) or its own Other (Z: 2 bytes). An
    // occurrence whose message needs more bytes than are left is refused as
    // a count beyond the data, naming the enclosing message's rows; the
    // occurrences still to come are not judged before the host has chosen
    // them, so a count above the bytes left parses when they take none.
    struct Case {
        const char* what;
        const char* answers;  // a letter an occurrence, the last repeated: I Inner, E Empty, O Other
        std::string input;
        int occurrences;      // opened before the end
        std::string result;   // the innermost error, or the last event
    };
    const std::string refused = "0xC0001559 | Value of Target of Length/Repeat Reference is invalid. | Target of "
                                "Length/Repeat Reference - Invalid value. | Outer | W | N | ";
    const std::vector<Case> cases = {
        // 1 + 2 + 0 + 0 + 0 + 0 + 2 bytes.
        {"Inner then four Empty, 4 bytes left", "IE", bytes({5, 2, 3, 4, 5}), 5, "endMessage(-)"},
        {"Inner then three Empty, 4 bytes left", "IE", bytes({4, 2, 3, 4, 5}), 4, "endMessage(-)"},
        {"Empty, Inner, Empty, 4 bytes left", "EIE", bytes({3, 2, 3, 4, 5}), 3, "endMessage(-)"},
        // The third Inner finds no byte left: refused as it opens, not read
        // past the end.
        {"five Inner, 4 bytes left", "I", bytes({5, 2, 3, 4, 5}), 3, refused + "5"},
        {"200 Inner, 4 bytes left", "I", bytes({200, 2, 3, 4, 5}), 3, refused + "200"},
        {"200 of the host's Other, 4 bytes left", "O", bytes({200, 3, 4, 5, 6}), 3, refused + "200"},
        // The third finds one byte of the two it needs.
        {"three Inner, 5 bytes left", "I", bytes({3, 2, 3, 4, 5, 6}), 3, refused + "3"},
        // Messages that take no input follow the count.
        {"200 Empty, 2 bytes left", "E", bytes({200, 1, 2}), 200, "endMessage(-)"},
    };
    for (const Case& c : cases) {
        QuillDictBuilder b;
        b.endian(L'B');
        QuillDictBuilder::Message& outer = b.message(L"Outer");
        QuillDictBuilder::Message& inner = b.message(L"Inner");
        QuillDictBuilder::Message& empty = b.message(L"Empty");
        const int32_t n = outer.add(QuillField::binary(L"N", 1));
        const int32_t w = outer.add(QuillField::embedded(L"W").repeatFrom(n));
        outer.add(QuillField::binary(L"B", 2));
        inner.add(QuillField::binary(L"X", 1));
        inner.add(QuillField::binary(L"Y", 1));
        OtherSet other;
        DescriptorPtr otherDescriptor = loadQuillDescriptor(other.b);
        QuillSession s(b);
        s.handler().setWorker(&s.worker());
        s.handler().answerMessageContent(HostAnswer::acceptingAsIs());
        const std::string letters = c.answers;
        for (size_t k = 0; k < 200; ++k) {
            switch (letters[std::min(k, letters.size() - 1)]) {
            case 'I': s.handler().answerMessageContent(HostAnswer::accepting(b.messageId(inner))); break;
            case 'E': s.handler().answerMessageContent(HostAnswer::accepting(b.messageId(empty))); break;
            default:
                s.handler().answerMessageContent(
                    HostAnswer::accepting(other.b.messageId(other.other), otherDescriptor.get()));
            }
        }
        Expect e(b, outer);
        const std::vector<std::string> events = s.parse(c.input, e.messageId());
        ASSERT_FALSE(events.empty()) << c.what;
        const std::string opening = "startElement(" + Expect::n(e.tag(w)) + ", ";
        EXPECT_EQ(std::count_if(events.begin(), events.end(),
                                [&](const std::string& line) { return line.rfind(opening, 0) == 0; }),
                  c.occurrences)
            << c.what;
        std::string last = events.back();
        const size_t at = last.rfind('{');
        if (at != std::string::npos) last = last.substr(at + 1, last.find('}', at) - at - 1);
        EXPECT_EQ(last, c.result) << c.what;
        if (c.result == "endMessage(-)") {
            EXPECT_EQ(s.lastResult(), static_cast<int32_t>(c.input.size())) << c.what;
        }
        // The worker is whole again for the next message.
        while (s.worker().getWireFormatDescriptor() != &s.descriptor()) s.worker().release(false);
        const std::vector<std::string> next = s.parse(bytes({0, 1, 2}), e.messageId());
        EXPECT_EQ(next.back(), "endMessage(-)") << c.what;
    }
}

TEST(QuillEmbedded, EachOccurrenceUnderTheHostsOwnDescriptor)
{
    // W repeats twice; the host pushes its own descriptor for each occurrence
    // and pops it when the occurrence ends. B is read with the outer
    // message's settings again.
    QuillDictBuilder b;
    b.endian(L'B');
    QuillDictBuilder::Message& outer = b.message(L"Outer");
    const int32_t w = outer.add(QuillField::embedded(L"W").repeat(2));
    const int32_t bb = outer.add(QuillField::binary(L"B", 2));
    OtherSet other;
    DescriptorPtr otherDescriptor = loadQuillDescriptor(other.b);
    QuillSession s(b);
    const int32_t otherId = other.b.messageId(other.other);
    s.handler().setWorker(&s.worker());
    s.handler().answerMessageContent(HostAnswer::acceptingAsIs());
    Expect e(b, outer);
    e.message();
    for (int k = 0; k < 2; ++k) {
        s.handler().answerMessageContent(HostAnswer::accepting(otherId, otherDescriptor.get()));
        Expect z(other.b, other.other);
        embeddedOpening(e, w, k);
        e.append(z.field(other.z, k == 0 ? "integer:772" : "integer:1286"));
        e.line("endMessageContent(" + Expect::n(otherId) + ", -)").close(w);
    }
    e.field(bb, "integer:258").endMessage();
    EXPECT_EVENTS(s.parse(bytes({3, 4, 5, 6, 1, 2}), e.messageId()), e);
    EXPECT_EQ(s.handler().pushedDescriptors(), 0u);
    EXPECT_EQ(s.worker().getWireFormatDescriptor(), &s.descriptor());
}

TEST(QuillEmbedded, AnEnclosingEmbeddedMessageSkipsItsLeadOnce)
{
    // Outer holds W (an embedded message led by one byte to skip); Inner,
    // inside it, holds V (another embedded message) and then Q. After V the
    // parse goes on in Inner: W's lead lies behind and is not skipped again.
    QuillDictBuilder b;
    QuillDictBuilder::Message& outer = b.message(L"Outer");
    QuillDictBuilder::Message& inner = b.message(L"Inner");
    QuillDictBuilder::Message& last = b.message(L"Last");
    const int32_t w = outer.add(QuillField::embedded(L"W").skip(1, 0));
    const int32_t v = inner.add(QuillField::embedded(L"V"));
    const int32_t q = inner.add(QuillField::binary(L"Q", 1));
    const int32_t z = last.add(QuillField::binary(L"Z", 1));
    QuillSession s(b);
    s.handler().answerMessageContent(HostAnswer::acceptingAsIs());
    s.handler().answerMessageContent(HostAnswer::accepting(b.messageId(inner)));
    s.handler().answerMessageContent(HostAnswer::accepting(b.messageId(last)));
    Expect e(b, outer);
    Expect in(b, inner);
    Expect l(b, last);
    e.message();
    embeddedOpening(e, w);
    embeddedOpening(in, v);
    in.append(l.field(z, "integer:5")).line("endMessageContent(" + Expect::n(b.messageId(last)) + ", -)").close(v);
    in.field(q, "integer:6");
    e.append(in).line("endMessageContent(" + Expect::n(b.messageId(inner)) + ", -)").close(w).endMessage();
    EXPECT_EVENTS(s.parse(bytes({0xEE, 5, 6}), e.messageId()), e);
}

TEST(QuillEmbedded, AnEmbeddedMessageTheDescriptorLacksFails)
{
    EmbeddedSet set;
    QuillSession s(set.b);
    answer(s, HostAnswer::accepting(4711));
    Expect e(set.b, set.outer);
    e.message().field(set.a, "integer:1");
    embeddedOpening(e, set.w);
    e.error("0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | Outer | W | /Outer | 1 {0xC00014E2 | "
            "Quill Internal Error | Embedded message row information not found. | Required inner message ID is: | "
            "4711}");
    EXPECT_EVENTS(s.parse(bytes({1, 2, 3, 1, 2}), e.messageId()), e);
}

TEST(QuillEmbedded, RefusedThenResumed)
{
    EmbeddedSet set;
    QuillSession s(set.b);
    answer(s, HostAnswer::refusing());
    s.start(set.b.messageId(set.outer));
    ByteInputBuffer input(bytes({1, 2, 3, 1, 2}));
    s.worker().parseFirst(&input, nullptr, false, 0, -1);
    while (s.worker().hasNext()) s.worker().parseNext();
    Expect e(set.b, set.outer);
    e.message().field(set.a, "integer:1");
    embeddedOpening(e, set.w);
    // The rest of the input goes to the host as one value; the parse stops.
    e.data("binary:02030102");
    EXPECT_EVENTS(s.handler().events(), e);
    EXPECT_FALSE(s.worker().hasNext());

    // The host parsed the two embedded bytes; two are left.
    ByteInputBuffer rest(bytes({1, 2}));
    EXPECT_EQ(s.worker().parseFirst(&rest, nullptr, true, 0, -1), 3);
    while (s.worker().hasNext()) s.worker().parseNext();
    e.line("endMessageContent(-1, -)").close(set.w).field(set.bb, "integer:258").endMessage();
    EXPECT_EVENTS(s.handler().events(), e);
}

TEST(QuillEmbedded, ResumeSetsTheOffsetFromWhatIsLeft)
{
    EmbeddedSet set;
    const std::string input = bytes({1}) + std::string(99, '\0');
    for (const auto& c : {std::pair<int, int>{30, 70}, {0, 100}, {120, 0}}) {
        QuillSession s(set.b);
        answer(s, HostAnswer::refusing());
        s.start(set.b.messageId(set.outer));
        ByteInputBuffer buffer(input);
        s.worker().parseFirst(&buffer, nullptr, false, 0, -1);
        while (s.worker().hasNext()) s.worker().parseNext();
        ByteInputBuffer rest(std::string(static_cast<size_t>(c.first), '\0'));
        EXPECT_EQ(s.worker().parseFirst(&rest, nullptr, true, 0, -1), c.second) << c.first;
    }
}

TEST(QuillEmbedded, AFreshParseAfterAnUnresumedStopRunsInFull)
{
    EmbeddedSet set;
    QuillSession s(set.b);
    answer(s, HostAnswer::refusing());
    const std::vector<std::string> stopped = s.parse(bytes({1, 2, 3, 1, 2}), set.b.messageId(set.outer));
    EXPECT_EQ(stopped.back(), "data(binary:02030102, -, -1, -1)");
    // The next message is not stopped by the last one's refusal.
    const int32_t innerId = set.b.messageId(set.inner);
    answer(s, HostAnswer::accepting(innerId));
    const std::vector<std::string> full = s.parse(bytes({1, 2, 3, 1, 2}), set.b.messageId(set.outer));
    EXPECT_EQ(full.back(), "endMessage(-)");
}

TEST(QuillEmbedded, AParseAbandonedInsideAnEmbeddedMessage)
{
    EmbeddedSet set;
    OtherSet other;
    DescriptorPtr otherDescriptor = loadQuillDescriptor(other.b);
    const int32_t otherId = other.b.messageId(other.other);
    {
        // Stopped between steps inside the embedded message, then the
        // worker goes.
        QuillSession s(set.b);
        s.handler().setWorker(&s.worker());
        answer(s, HostAnswer::accepting(otherId, otherDescriptor.get()));
        s.start(set.b.messageId(set.outer));
        ByteInputBuffer input(bytes({1, 3, 4, 1, 2}));
        s.worker().parseFirst(&input, nullptr, false, 0, -1);
        s.worker().parseNext();
        s.worker().parseNext();
        s.worker().parseNext();
        EXPECT_TRUE(s.worker().hasNext());
    }
    {
        // A failure inside the embedded message, then the next message on
        // the same worker.
        QuillSession s(set.b);
        s.handler().setWorker(&s.worker());
        answer(s, HostAnswer::accepting(otherId, otherDescriptor.get()));
        Expect e(set.b, set.outer);
        Expect z(other.b, other.other);
        e.message().field(set.a, "integer:1");
        embeddedOpening(e, set.w);
        e.append(z.open(other.z, 0, 1));
        e.error("0xC0001433 | Quill Parsing error | 0 | QuillWorker::parseNext | Other | Z | /Outer/Other | 1 "
                "{0xC000143D | Quill Read Buffer Overflow | 0 | QuillWorker::getBufferData | Z}");
        EXPECT_EVENTS(s.parse(bytes({1, 3}), e.messageId()), e);
        // The host gives back what it pushed before the next message.
        while (s.worker().getWireFormatDescriptor() != &s.descriptor()) s.worker().release(false);
        const std::vector<std::string> next = s.parse(bytes({9, 8}), set.b.messageId(set.inner));
        EXPECT_EQ(next.size(), 11u) << joined(next);
    }
}

}  // namespace
