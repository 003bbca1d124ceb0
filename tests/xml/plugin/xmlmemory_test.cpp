// Exhausted memory through the XML worker: each allocation of a parse of the
// sample order and of a document of every kind of markup, and of a write of
// the order's tree, is failed in turn, once in the
// worker's memory manager (the XML library's blocks) and once in operator
// new (the plug-in's own). Every call that meets the failure ends in the
// internal error 0xC0001519 "Cannot Allocate Memory". The worker stays
// usable: a parse that failed in initializeParse can be set up again; one
// that failed in the scan leaves the worker refusing further parses, as any
// failed scan does, while its write side writes on; a failed write leaves
// the next write whole.
#include "failingnew.h"
#include "hosttext.h"
#include "treebuildinghandler.h"
#include "vornxmlmemorymanager.h"
#include "xmlordersdictionary.h"
#include "xmlroundtripfixture.h"
#include "xmltesthelpers.h"

#include <fstream>
#include <functional>
#include <iterator>

namespace {

const std::string kMemoryError = "C0001519 | XML Worker Internal Error | Cannot Allocate Memory";

std::string sampleOrder()
{
    std::ifstream in(std::string(XML_SAMPLE_DIR) + "/order.xml", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Declaration, prolog markup, an internal subset of every kind of
// declaration, entity references in text and attributes, a default, CDATA,
// and markup after the root (which goes with the document's end).
const char kMarkup[] = R"(<?xml version="1.0" standalone="yes"?>
<!--before--><?pi data?>
<!DOCTYPE order [
<!ENTITY who "Springfield &#38;amp; Co">
<!ENTITY % p "<!ENTITY q 'x'>">
%p;
<!NOTATION n SYSTEM "n">
<!ENTITY u SYSTEM "u" NDATA n>
<!ATTLIST order kind (a|b) "a">
<!--in subset-->
]>
<order id="&who;"><!--c--><?p d?>text &who; more<![CDATA[cd]]><line n="1">&q;</line><!--tail--></order>
<!--after--><?end?>
)";

// One way to fail the n-th allocation: arm(n), then failed() tells whether
// it came.
struct Injection {
    const char* name;
    std::function<void(uint64_t)> arm;
    std::function<bool()> failed;
};

const std::vector<Injection>& injections()
{
    static const std::vector<Injection> all = {
        {"the worker's memory manager", VornXmlMemoryManager::failAllocationAt, VornXmlMemoryManager::allocationFailed},
        {"operator new", failNewAt, newFailed},
    };
    return all;
}

class Order {
public:
    explicit Order(const std::string& document = sampleOrder())
        : iDescriptor(xmlParsePlugin().factory()->createDescriptor()), iDocument(document)
    {
        iDictionary.builder.loadInto(*iDescriptor);
    }
    ~Order() { iDescriptor->release(); }

    BitstreamWorker* newWorker()
    {
        BitstreamWorker* w = xmlParsePlugin().factory()->createBitstreamWorker(nullptr);
        w->setWireFormatDescriptor(iDescriptor);
        return w;
    }
    DictionaryInfo* descriptor() { return iDescriptor; }
    const std::string& document() const { return iDocument; }

private:
    XMLOrdersDictionary iDictionary;
    DictionaryInfo* iDescriptor;
    std::string iDocument;
};

// The tree a parse with worker built, and "error " and the failure after
// it, with the step that failed.
struct Parse {
    std::vector<std::string> events;
    bool setUpFailed = false;  // initializeParse failed
    bool injected = false;     // the armed allocation came
};

Parse parseOn(BitstreamWorker& worker, const DictionaryInfo& names, const std::string& document,
              const Injection* injection, uint64_t n)
{
    TreeBuildingHandler sink(names.getBaseDictionary());
    sink.setWorker(&worker);
    ByteInputBuffer input(document);
    MessageInfo info;
    Parse result;
    bool settingUp = true;
    if (injection) injection->arm(n);
    try {
        worker.initializeParse(-1, &info, 0);
        settingUp = false;
        worker.setFIHandler(&sink);
        worker.parseFirst(&input, nullptr, false, 0, -1);
        while (worker.hasNext()) worker.parseNext();
    } catch (const VornException&) {
        result.injected = injection && injection->failed();
        if (injection) injection->arm(0);
        result.events = {printTree(sink.tree())};
        result.events.push_back("error " + failure([&] { throw; }));
        result.setUpFailed = settingUp;
        return result;
    }
    result.injected = injection && injection->failed();
    if (injection) injection->arm(0);
    result.events = {printTree(sink.tree())};
    return result;
}

// The bytes worker writes for tree (its write side set up with the first
// call), or "error " and the failure; with the n-th allocation failing when
// n is not 0, and whether it came.
struct Write {
    std::string text;
    bool injected = false;
};

Write writeOn(BitstreamWorker& worker, MessageTree& tree, bool& initialised, uint64_t n = 0)
{
    MessageInfo info;
    ByteOutputBuffer out;
    Write result;
    tree.setWorker(&worker);
    failNewAt(n);
    try {
        if (!initialised) worker.initializeWrite(&info, nullptr, &info, nullptr);
        initialised = true;
        worker.setFIMessageTree(&tree);
        worker.write(&out, nullptr, 0);
    } catch (const VornException&) {
        result.injected = newFailed();
        failNewAt(0);
        result.text = "error " + failure([&] { throw; });
        return result;
    }
    result.injected = newFailed();
    failNewAt(0);
    result.text = withoutDate(out.text());
    return result;
}

// Fails each allocation of a parse of document in turn, in each way;
// part is a part of the document's tree.
void failEachParseAllocation(const std::string& document, const char* part)
{
    Order order(document);
    BitstreamWorker* reference = order.newWorker();
    const Parse expected = parseOn(*reference, *order.descriptor(), order.document(), nullptr, 0);
    reference->release(true);
    ASSERT_EQ(expected.events.size(), 1u);
    ASSERT_NE(expected.events[0].find(part), std::string::npos) << expected.events[0];
    // The tree the writes below write, and its bytes.
    TreeBuildingHandler tree(order.descriptor()->getBaseDictionary());
    BitstreamWorker* builder = order.newWorker();
    {
        MessageInfo info;
        ByteInputBuffer input(order.document());
        builder->initializeParse(-1, &info, 0);
        builder->setFIHandler(&tree);
        builder->parse(&input, nullptr, 0, -1);
    }
    bool initialised = false;
    const std::string written = writeOn(*builder, tree.tree(), initialised).text;
    builder->release(true);

    for (const Injection& injection : injections()) {
        SCOPED_TRACE(injection.name);
        uint64_t n = 1;
        for (;; ++n) {
            BitstreamWorker* worker = order.newWorker();
            const Parse attempt = parseOn(*worker, *order.descriptor(), order.document(), &injection, n);
            if (!attempt.injected) {
                worker->release(true);
                break;
            }
            if (attempt.events != expected.events) {
                EXPECT_EQ(attempt.events.back(), "error " + kMemoryError) << "allocation " << n;
            }
            if (attempt.setUpFailed) {
                EXPECT_EQ(parseOn(*worker, *order.descriptor(), order.document(), nullptr, 0).events, expected.events)
                    << "after allocation " << n;
            } else if (attempt.events != expected.events) {
                EXPECT_EQ(failure([&] { worker->parseFirst(nullptr, nullptr, false, 0, -1); }),
                          "C000157E | XML Worker has encountered an exception in a previous call.")
                    << "after allocation " << n;
                bool writing = false;
                EXPECT_EQ(writeOn(*worker, tree.tree(), writing).text, written) << "after allocation " << n;
            }
            worker->release(true);
        }
        EXPECT_GT(n, 50u) << "the parse allocates";
    }
}

}  // namespace

TEST(XMLMemory, EveryAllocationOfAParseFailedInTurn)
{
    const struct {
        const char* name;
        std::string document;
        const char* part;  // a part of its tree
    } documents[] = {
        {"sample order", sampleOrder(), "remark"},
        {"markup", kMarkup, "string:\"text Springfield & Co morecd\""},
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        failEachParseAllocation(d.document, d.part);
    }
}

TEST(XMLMemory, EveryAllocationOfAWriteFailedInTurn)
{
    Order order;
    TreeBuildingHandler tree(order.descriptor()->getBaseDictionary());
    BitstreamWorker* worker = order.newWorker();
    {
        MessageInfo info;
        ByteInputBuffer input(order.document());
        worker->initializeParse(-1, &info, 0);
        worker->setFIHandler(&tree);
        worker->parse(&input, nullptr, 0, -1);
    }
    bool initialised = false;
    const std::string written = writeOn(*worker, tree.tree(), initialised).text;
    ASSERT_EQ(written.rfind("<?xml", 0), 0u) << written;

    BitstreamWorker* writer = order.newWorker();
    bool writerInitialised = false;
    uint64_t n = 1;
    for (;; ++n) {
        const Write attempt = writeOn(*writer, tree.tree(), writerInitialised, n);
        if (!attempt.injected) break;
        if (attempt.text != written) {
            EXPECT_EQ(attempt.text, "error " + kMemoryError) << "allocation " << n;
        }
        EXPECT_EQ(writeOn(*writer, tree.tree(), writerInitialised).text, written) << "after allocation " << n;
    }
    EXPECT_GT(n, 10u) << "the write allocates";
    writer->release(true);
    worker->release(true);
}
