// The worker's services, the message cursor and the context navigation,
// driven directly: what the host cannot reach through a parse (the cursor's
// checks on a malformed descriptor, the choice-branch search of a write, the
// embedded-message stack operations one by one).
#include "quillchoice.h"
#include "quillfield.h"
#include "quillmessage.h"
#include "quillstructure.h"
#include "quillworker.h"
#include "messageinfo.h"

#include "quilldictbuilder.h"
#include "vornexception.h"
#include "wtext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

std::string failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const VornException& e) {
        char number[16];
        std::snprintf(number, sizeof number, "0x%08X", e.messageNumber());
        std::string s = number;
        for (const std::string& t : e.insertTexts()) s += " | " + t;
        return s;
    }
    return "no exception";
}

const VornNamedLogSource& owner()
{
    static const VornNamedLogSource o(W(L"node"), W(L"flow"), W(L"label"));
    return o;
}

// M: A, S (structure: S1, S2), B, C (choice: G untagged group holding X;
// T tagged structure holding Y), D. Empty: no rows.
struct Rows {
    QuillDictBuilder b;
    QuillDictBuilder::Message& m;
    QuillDictBuilder::Message& empty;
    int32_t a, s, s1, s2, bb, c, g, x, t, y, d;
    QuillDictionaryInfo descriptor;
    Rows() : m(b.message(L"M")), empty(b.message(L"Empty"))
    {
        a = m.add(QuillField::binary(L"A", 1));
        s = m.add(QuillField::structure(L"S"));
        s1 = m.add(s, QuillField::binary(L"S1", 1));
        s2 = m.add(s, QuillField::binary(L"S2", 1));
        bb = m.add(QuillField::binary(L"B", 1));
        c = m.add(QuillField::choice(L"C"));
        g = m.add(c, QuillField::structure(L"G").untagged());
        x = m.add(g, QuillField::binary(L"X", 2));
        t = m.add(c, QuillField::structure(L"T"));
        y = m.add(t, QuillField::binary(L"Y", 3));
        d = m.add(QuillField::binary(L"D", 1));
        b.sendEvents(descriptor);
    }
    int32_t id() { return b.messageId(m); }
    int32_t member(int32_t row) { return b.memberId(m, row); }
    QUILL_ROW_INFO& row(int32_t rowNumber)
    {
        const QUILL_MESSAGE_ROW_INFO& info = descriptor.getMessageRowInfo(descriptor.findMessage(id()));
        return *reinterpret_cast<QUILL_ROW_INFO*>(descriptor.getTable(QUILL_ROW_TABLE)->row(info.FirstRow - 1 + rowNumber));
    }
};

TEST(QuillMsgCursor, SelectsAMessageAndWalksItsRows)
{
    Rows r;
    QuillDictionaryInfo::MsgCursor cursor(&r.descriptor);
    EXPECT_FALSE(cursor.found());
    const QUILL_ROW_INFO* first = cursor.GetMessageRow(r.id());
    EXPECT_TRUE(cursor.found());
    EXPECT_EQ(first->RowNumber, 1);
    const QUILL_ROW_INFO* own = cursor.GetMessageRow(0);
    EXPECT_EQ(own->RowNumber, 0);
    EXPECT_EQ(own->TagId, r.id());
    // The next sibling of S skips S's children.
    EXPECT_EQ(cursor.GetNextSibling(r.s)->RowNumber, r.bb);
    EXPECT_EQ(cursor.GetFirstChild(r.row(r.s))->RowNumber, r.s1);
    EXPECT_EQ(cursor.ChildCountOf(*own), 5);
    std::map<int32_t, int32_t> children;
    cursor.EnumerateChildren(r.c, children);
    EXPECT_EQ(children, (std::map<int32_t, int32_t>{{r.member(r.g), -1}, {r.member(r.t), -1}}));
}

TEST(QuillMsgCursor, RefusesWhatItCannotNavigate)
{
    Rows r;
    QuillDictionaryInfo::MsgCursor cursor(&r.descriptor);
    EXPECT_EQ(failureOf([&] { cursor.GetMessageRow(0); }), "0xC00014E2 | Quill Internal Error | Invalid message id. | 0");
    EXPECT_EQ(failureOf([&] { cursor.GetMessageRow(4711); }),
              "0xC00014E2 | Quill Internal Error | Invalid message id. | 4711");
    const int32_t empty = r.b.messageId(r.empty);
    EXPECT_EQ(failureOf([&] { cursor.GetMessageRow(empty); }),
              "0xC00014E2 | Quill Internal Error | Invalid message id. | " + std::to_string(empty));
    cursor.SetMessage(empty);
    EXPECT_EQ(failureOf([&] { cursor.GetNextSibling(1); }),
              "0xC00014E2 | Quill Internal Error | Can't get next sibling when there is no children");

    cursor.GetMessageRow(r.id());
    // A row without children has no first child (the row after it is its
    // sibling), and the last row has no next sibling.
    EXPECT_EQ(failureOf([&] { cursor.GetFirstChild(r.row(r.a)); }),
              "0xC00014E2 | Quill Internal Error | Invalid child row. | Row has no children. | " +
                  std::to_string(r.id()) + " | " + std::to_string(r.a));
    EXPECT_EQ(failureOf([&] { cursor.GetNextSibling(r.d); }),
              "0xC00014E2 | Quill Internal Error | Invalid sibling row. | Row has no next sibling. | " +
                  std::to_string(r.id()) + " | " + std::to_string(r.d));
    // A malformed descriptor: an offset out of the message, a row that is not
    // where its number says.
    r.row(r.bb).NextSiblingOffset = 1000;
    EXPECT_EQ(failureOf([&] { cursor.GetNextSibling(r.bb); }).rfind("0xC00014E2 | Quill Internal Error | Invalid "
                                                                     "sibling row. | Row outside its message.",
                                                                     0),
              0u);
    r.row(r.s1).RowNumber = r.s;
    EXPECT_EQ(failureOf([&] { cursor.GetFirstChild(r.row(r.s)); }),
              "0xC00014E2 | Quill Internal Error | Invalid child row. | Row number out of sequence. | " +
                  std::to_string(r.id()) + " | " + std::to_string(r.s));
}

// A worker over the descriptor, with the message selected.
struct WorkerFixture {
    Rows r;
    std::unique_ptr<QuillWorker, void (*)(QuillWorker*)> worker{new QuillWorker(&owner()),
                                                                [](QuillWorker* w) { w->release(true); }};
    WorkerFixture()
    {
        worker->setWireFormatDescriptor(&r.descriptor);
        worker->initializeParse(r.id(), nullptr, -1);
    }
};

TEST(QuillContexts, ChildrenByCompositionAndTheMemberPath)
{
    WorkerFixture f;
    QuillWorker& w = *f.worker;
    CMessage message(&w, nullptr, nullptr, 0);
    EXPECT_TRUE(w.memberPath().empty());
    CContext* a = message.getFirstChild();
    EXPECT_EQ(a, w.sharedField());
    EXPECT_EQ(w.memberPath(), std::vector<int32_t>{f.r.member(f.r.a)});
    message.releaseChild(a);
    EXPECT_TRUE(w.memberPath().empty());
    std::unique_ptr<CContext> s(message.getNextChild(f.r.a));
    EXPECT_EQ(s->kind(), CContext::STRUCTURE);
    EXPECT_EQ(w.memberPath(), std::vector<int32_t>{f.r.member(f.r.s)});
    // getChild checks the row's parent and composition.
    EXPECT_EQ(failureOf([&] { s->getChild(&f.r.row(f.r.bb)); }),
              "0xC00014E2 | Quill Internal Error | Invalid child row. | S | B");
    QUILL_ROW_INFO embedded = f.r.row(f.r.s1);
    embedded.TypeComposition = QUILL_TC_EMBEDDED_MESSAGE;
    EXPECT_EQ(failureOf([&] { s->getChild(&embedded); }),
              "0xC00014E2 | Quill Internal Error | Invalid type composition. | S1 | 7");
    s.reset();
    EXPECT_TRUE(w.memberPath().empty());
}

TEST(QuillContexts, IdentifyChoiceBranchLooksInsideUntaggedGroupsOnly)
{
    WorkerFixture f;
    QuillWorker& w = *f.worker;
    CMessage message(&w, nullptr, nullptr, 0);
    std::unique_ptr<CChoice> choice(new CChoice(&w, &message, &f.r.row(f.r.c), nullptr));
    EXPECT_EQ(choice->choiceLength(), 3);  // the longest branch
    const int32_t c = f.r.member(f.r.c), g = f.r.member(f.r.g), x = f.r.member(f.r.x), t = f.r.member(f.r.t),
                  y = f.r.member(f.r.y);
    EXPECT_TRUE(choice->IdentifyChoiceBranch(x, {c, g, x}, 0));  // inside the untagged G
    EXPECT_TRUE(choice->IdentifyChoiceBranch(t, {c, t}, 0));     // a branch itself
    EXPECT_FALSE(choice->IdentifyChoiceBranch(y, {c, t, y}, 0)); // inside the tagged T
    EXPECT_FALSE(choice->IdentifyChoiceBranch(x, {c, x}, 0));    // at another path
    EXPECT_EQ(w.memberPath(), std::vector<int32_t>{c});          // every child released
    EXPECT_TRUE(message.IdentifyChoiceBranch(0, {}, f.r.id()));
    EXPECT_FALSE(message.IdentifyChoiceBranch(0, {}, 4711));
}

TEST(QuillWorkerServices, EmbeddedMessageStack)
{
    WorkerFixture f;
    QuillWorker& w = *f.worker;
    EXPECT_EQ(w.getCurOffset(), 0);
    EXPECT_EQ(w.getBufferLen(), 0);
    EXPECT_FALSE(w.SetLastWrapperID(5));
    EXPECT_EQ(w.GetLastChildMsgID(), -1);
    EXPECT_FALSE(w.RestoreParentWorkerInfo());
    EXPECT_FALSE(w.RestoreParentMessageContext());

    const int32_t outer = f.r.id();
    const int32_t empty = f.r.b.messageId(f.r.empty);
    QuillDictionaryInfo::MsgCursor* outerCursor = &w.messageCursor();
    EXPECT_TRUE(w.SaveParentWorkerInfo());
    EXPECT_EQ(w.GetLastChildMsgID(), -1);
    EXPECT_EQ(w.GetLastWrapperID(), 0);
    EXPECT_TRUE(w.SetLastWrapperID(5));
    EXPECT_EQ(w.GetLastWrapperID(), 5);
    // A message the descriptor lacks: nothing changes.
    EXPECT_FALSE(w.SetLastChildMsgInfo(4711, 9));
    EXPECT_EQ(&w.messageCursor(), outerCursor);
    EXPECT_EQ(w.GetLastChildMsgID(), -1);
    // Into the embedded message and back, the entry staying.
    w.StoreChildValue(1, 3);
    EXPECT_TRUE(w.SetLastChildMsgInfo(empty, 9));
    EXPECT_EQ(w.messageId(), empty);
    EXPECT_EQ(w.GetLastChildMsgMemberID(), 9);
    EXPECT_FALSE(w.ChildValueMarked(1));  // the enclosing message's values are not the embedded one's
    EXPECT_TRUE(w.RestoreParentMessageContext());
    EXPECT_EQ(&w.messageCursor(), outerCursor);
    EXPECT_EQ(w.messageId(), outer);
    EXPECT_TRUE(w.ChildValueMarked(1));
    EXPECT_TRUE(w.RestoreParentMessageContext());  // nothing left to restore
    EXPECT_EQ(w.embeddedDepth(), 1u);
    // An entry without a cursor of its own still gives back the message id.
    EXPECT_TRUE(w.RestoreParentWorkerInfo());
    EXPECT_EQ(w.embeddedDepth(), 0u);
    EXPECT_EQ(w.messageId(), outer);
}

TEST(QuillWorkerServices, OneConverterWhileTheSettingsStay)
{
    // A worker keeps its converter from message to message while the
    // settings stay, so that what it builds up (its code-page map, date
    // patterns and their date library objects) is made once per worker.
    WorkerFixture f;
    QuillWorker& w = *f.worker;
    const DataCnv* converter = &w.converter();
    for (int k = 0; k < 3; ++k) {
        w.initializeParse(f.r.id(), nullptr, -1);
        EXPECT_EQ(&w.converter(), converter) << k;
    }
    // Message properties that change a setting get a converter of their own.
    MessageInfo littleEndian;
    littleEndian.setProperty(W(L"encoding"), int64_t{0x222});
    w.initializeParse(f.r.id(), &littleEndian, -1);
    EXPECT_NE(&w.converter(), converter);
    EXPECT_EQ(w.converter().getEndian(), ENDIAN_LITTLE);
    const DataCnv* little = &w.converter();
    w.initializeParse(f.r.id(), &littleEndian, -1);
    EXPECT_EQ(&w.converter(), little);
}

TEST(QuillWorkerServices, ReferencedValues)
{
    WorkerFixture f;
    QuillWorker& w = *f.worker;
    const QUILL_ROW_INFO* row = &f.r.row(f.r.bb);
    w.StoreChildValue(7, 3);
    w.StoreChildValue(7, 9);
    EXPECT_EQ(w.getChildValue(7, row), 9);
    EXPECT_FALSE(w.ChildValueMarked(8));
    EXPECT_FALSE(w.ChildValueMarked(int64_t{1} << 32));
    w.StoreChildValue(f.r.a, -1);
    EXPECT_TRUE(w.ChildValueMarked(f.r.a));
    EXPECT_EQ(failureOf([&] { w.getChildValue(f.r.a, row); }),
              "0xC0001559 | Value of Target of Length/Repeat Reference is invalid. | Target of Length/Repeat "
              "Reference - Invalid value. | M | B | A | -1");
    EXPECT_EQ(failureOf([&] { w.getChildValue(f.r.s1, row); }),
              "0xC0001558 | Target of Length/Repeat Reference not found. | Target of Length/Repeat Reference - value "
              "not found. | M | B | S1");

    // What a referenced field stores.
    EXPECT_EQ(QuillWorker::referencedValueOf(PWFData(12LL)), 12);
    EXPECT_EQ(QuillWorker::referencedValueOf(PWFData(int64_t{1} << 40)), INT32_MAX);
    EXPECT_EQ(QuillWorker::referencedValueOf(PWFData(-4LL)), -4);
    EXPECT_EQ(QuillWorker::referencedValueOf(PWFData(W(L"0012.50"), LT_DECIMAL)), 12);
    EXPECT_EQ(QuillWorker::referencedValueOf(PWFData(W(L" 7 "), LT_STRING)), 7);
    EXPECT_EQ(QuillWorker::referencedValueOf(PWFData(W(L"seven"), LT_STRING)), -1);
    EXPECT_EQ(QuillWorker::referencedValueOf(PWFData(LT_INTEGER)), -1);
}

TEST(QuillDictValueDefs, DefaultValuesAsTypedValues)
{
    QuillDictBuilder b;
    QuillDictBuilder::Message& m = b.message(L"M");
    m.add(QuillField::fixedString(L"S", 3).defaultValue(PWFData(W(L"abc"), LT_STRING)));
    m.add(QuillField::binary(L"I", 2).defaultValue(PWFData(42LL)));
    m.add(QuillField::boolean(L"B", 1).defaultValue(PWFData(true)));
    QuillDictionaryInfo d;
    b.loadInto(d);
    const QuillDictValueDefs& values = d.getValueDefs();
    EXPECT_EQ(values.getData(0).debugText(), "string:abc");
    EXPECT_EQ(values.getData(1).debugText(), "integer:42");
    EXPECT_EQ(values.getData(2).debugText(), "boolean:true");
    // A row no value filled.
    reinterpret_cast<QUILL_VALUE_DEFINITION*>(d.getTable(QUILL_VALUE_TABLE)->row(1))->LogicalType = -1;
    EXPECT_EQ(failureOf([&] { values.getData(1); }),
              "0xC00014E2 | Quill Internal Error | Invalid logical type in dictionary | -1");
    EXPECT_EQ(failureOf([&] { values.getData(3); }).substr(0, 10), "0xC000157E");
}

}  // namespace
