/*
 * Reads the children of a tagged level for three ways of ending a value: at the next markup, after
 * a known length, or after a length taken from the data. The simple and open element methods share
 * one contract: they consume the value, pass it on, fill markup, and return false with the model
 * iterator already moved to the parent when the level is over, true otherwise. The encoded length
 * kind inherits the fixed length kind's simple element method and changes only where the length
 * comes from. These classes add no fields; progress lives in the reader and the model iterator.
 */
#include "nxdtaggeddelimited.h"

#include "lumodictionaryinfo.h"
#include "nxdbranchresolver.h"
#include "nxditemidentity.h"
#include "nxdmodelinterface.h"
#include "nxdmodeliterator.h"
#include "nxdparseitem.h"
#include "nxdparser.h"
#include "nxdscanner.h"
#include "textbufferreader.h"
#include "vornmessages.h"
#include "vornthrow.h"

#include <limits>

namespace {

const int32_t kChoiceComposition = 2;

NXDSimpleParseItem* newSimpleItem(NXDComplexParseItem& item, NXDParseItemFactory& factory)
{
    // The cast is unchecked: it holds only while PARSE_ITEM_SIMPLE makes the factory return an
    // NXDSimpleParseItem.
    return static_cast<NXDSimpleParseItem*>(factory.getInstance(item.getParser(), &item, item.getScanner(),
                                                                item.getModelIterator(), PARSE_ITEM_SIMPLE));
}

NXDBranchResolver& resolverOf(const NXDComplexParseItem& item) { return *item.getParser()->getBranchResolver(); }

}  // namespace

// --- Tagged Delimited -------------------------------------------------------------------------

void NXDTaggedDelimited::parseFirst(NXDComplexParseItem& item) const
{
    // A false result skips the children altogether; the fixed length kind has no such condition.
    if (parseFirstDelimited(item)) parseChildren(item);
}

void NXDTaggedDelimited::preProcessChild(NXDComplexParseItem& item, const NXDItemIdentity& child,
                                         const NXDPositionFacts& facts) const
{
    NXDDataElementSeparation::preProcessChild(item, child, facts);
    if (item.getComposition() != kChoiceComposition) return;
    if (!NXDModelInterface::isMemberPresent(child)) return;
    // With maxOccurs 3 the delimiter goes at repeat index 2, with maxOccurs 1 already at index 0.
    // A negative maxOccurs sets no limit here, so the delimiter stays in force.
    const int32_t maxOccurs = child.getDictionary()->prf_getSMDTypeMemberDefinition(child.getMemberIndex()).maxOccurs;
    // From the last occurrence the choice may hold on, the same text can
    // only mean what an enclosing level gave it.
    if (maxOccurs >= 0 && static_cast<int64_t>(child.getRepeatIndex()) >= static_cast<int64_t>(maxOccurs) - 1)
        removeDelimiterFromTMM(item);
}

bool NXDTaggedDelimited::parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child,
                                            const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                            NXDParseItemFactory& factory, int) const
{
    NXDPlainString plain;
    if (plain.take(item, facts)) {
        // Most strings are sent with no item (see NXDPlainString).
        markupSpan found;
        item.getScanner()->extractDelimitedData(found);
        markup = found;
        // The text is a span over the matcher's work buffer, which its next read overwrites, so it
        // must be sent before anything else is scanned.
        plain.send(item, child, found.text);
    } else {
        // The holder's scope closes before the end-of-level test, so the item is finished with
        // before the iterator moves.
        NXDSimpleItemHolder simple(factory.getSimpleInstance(item, facts));
        NXDScanner& scanner = *item.getScanner();
        if (simple->getLogicalType() == LT_BINARY) {
            // A binary value is read by length, and the markup behind it arrives separately in
            // `after`.
            const int n = checkedLength(item, *simple, getSimpleDataLength(item, *simple),
                                        "NXDTaggedDelimited::parseSimpleElement");
            PWFData data;
            MarkupIdentifier after;
            scanner.extractDelimitedData(n, data, after);
            markup = after;
            simple->parseFirst(data);
        } else if (simple->getPhysicalType() == 1) {
            // This overload delivers bytes instead of decoded characters, and the matcher fills it
            // with a copy of its own rather than a span.
            binaryMarkup found;
            scanner.extractDelimitedData(found);
            markup = found;
            simple->parseFirst(found.data);
        } else {
            // Converted straight from the matcher's buffer, before anything
            // else is recognised: the value is the only copy.
            markupSpan found;
            scanner.extractDelimitedData(found);
            markup = found;
            simple->parseFirst(found.text);
        }
    }
    if (isEndOfLevel(item, markup)) {
        item.getModelIterator()->moveToParent();
        return false;
    }
    return true;
}

bool NXDTaggedDelimited::parseOpenElement(NXDComplexParseItem& item, NXDItemIdentity&, MarkupIdentifier& markup,
                                          NXDParseItemFactory& factory) const
{
    {
        NXDSimpleItemHolder simple(newSimpleItem(item, factory));
        // The `struct` keyword is required: the parameter named markup hides the type of the same
        // name.
        struct markup found;
        item.getScanner()->extractDelimitedData(found);
        // Whether the text is passed on depends on its length alone. The read above has consumed
        // text and markup either way, so the end-of-level test below works even when the text is
        // dropped.
        if (CLumoDictionaryInfo::readsOpenElementText(found.text.length())) simple->parseFirst(found.text, resolverOf(item).readTagForOpenElement());
        markup = found;
    }
    if (isEndOfLevel(item, markup)) {
        item.getModelIterator()->moveToParent();
        return false;
    }
    return true;
}

void NXDTaggedDelimited::addToTMMForServiceString(NXDComplexParseItem& item, NXDParseItem&) const
{
    // Spawning must come first: it hides the records present at that moment. With 5 records the
    // visible base becomes 5, so the level's own markup, added next from index 5, can be matched;
    // added before the spawn it would be hidden.
    if (parentSpawnsFor(item)) item.getParser()->getMatcher()->spawnTerminatingMarkupMatcher();
    addDelimitedLevelToTMM(item);
}

// --- Tagged Fixed Length ----------------------------------------------------------------------

void NXDTaggedFixedLength::parseFirst(NXDComplexParseItem& item) const
{
    parseFirstFixed(item);
    parseChildren(item);
}

bool NXDTaggedFixedLength::parseSimpleElement(NXDComplexParseItem& item, NXDItemIdentity& child,
                                              const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                              NXDParseItemFactory& factory, int) const
{
    {
        NXDSimpleItemHolder simple(factory.getSimpleInstance(item, facts));
        // This call is virtual and, for the encoded length kind, consumes the length field. It
        // must therefore run exactly once, and before the value is extracted.
        const int n = checkedLength(item, *simple, getSimpleDataLength(item, *simple),
                                    "NXDTaggedFixedLength::parseSimpleElement");
        NXDScanner& scanner = *item.getScanner();
        if (item.getModelInterface().GetPhysicalType(child) == 1 || logicalTypeOf(child) == LT_BINARY) {
            PWFData data;
            scanner.extractFixedLengthData(n, data);
            simple->parseFirst(data);
        } else {
            VornWstring text;
            scanner.extractFixedLengthData(n, text, false);
            simple->parseFirst(text);
        }
    }
    // Reading by length yields no markup, so the end of the level is looked for separately, at the
    // position just behind the value.
    if (reachedIdentifiablePoint(item, markup)) {
        item.getModelIterator()->moveToParent();
        return false;
    }
    return true;
}

// --- Tagged Encoded Length --------------------------------------------------------------------

int NXDTaggedEncodedLength::getSimpleDataLength(NXDComplexParseItem& item, NXDSimpleParseItem& simpleItem) const
{
    // Through this override the inherited parseSimpleElement reads the length field just before
    // the value.
    return getDataLength(item, simpleItem);
}

int NXDTaggedEncodedLength::getDataLength(NXDComplexParseItem& item, NXDParseItem& parseItem) const
{
    const prf_LUMO_TYPE_DEFINITION* type = typeRow(item);
    const int32_t fieldLength = type ? type->lengthOfEncodedLength : 0;
    const int32_t extra = type ? type->extraCharsInEncodedLength : 0;
    // Without a type row or a field length nothing is read: the reader stays put and the length is
    // 0.
    if (fieldLength <= 0) return 0;
    NXDParser& parser = *item.getParser();
    VornBufferedWstring<32> field;
    // This moves the reader past the field, so a second call for the same element would take the
    // start of its value for a length.
    item.getScanner()->extractFixedLengthData(fieldLength, field, false);
    DataCnv* converter = parser.getDataConverter();
    if (!converter) internalError("NXDTaggedEncodedLength::getDataLength", "No data converter");
    const long long number = converter->StrToInt64(field.c_str(), static_cast<int32_t>(field.length()), SIGN_LEADING,
                                                   DataCnv::US_MINUS, DataCnv::US_PLUS, TRIM_NONE, JUST_LEFT,
                                                   convertChar(L'0'), true);
    // The difference is taken without overflow; a length a 32-bit field
    // cannot hold is refused like a negative one instead of being cut to
    // its low bits.
    const __int128 exact = static_cast<__int128>(number) - extra;
    // A field of 0012 with 4 extra characters gives 8; 0003 gives -1 and throws, as does
    // 2147483648 with no extra.
    if (exact < 0 || exact > std::numeric_limits<int32_t>::max()) {
        // The difference can lie just outside 64 bits, for example the smallest 64-bit number less
        // 4, so it is clamped for the message only.
        const long long shown = exact < std::numeric_limits<long long>::min()   ? std::numeric_limits<long long>::min()
                                : exact > std::numeric_limits<long long>::max() ? std::numeric_limits<long long>::max()
                                                                                 : static_cast<long long>(exact);
        VORN_THROW(VornParserException, this, "NXDTaggedEncodedLength::getDataLength", CP_LUMO_INVALID_LEN_ERROR,
                   "Invalid Length associated with element", parseItem.getTraceName(), shown,
                   parser.getReader()->iOffset);
    }
    return static_cast<int>(exact);
}

bool NXDTaggedEncodedLength::handleComplexChild(NXDComplexParseItem& item, NXDItemIdentity&,
                                                const NXDPositionFacts& facts, MarkupIdentifier& markup,
                                                NXDParseItemFactory& factory, int) const
{
    NXDParser& parser = *item.getParser();
    NXDComplexParseItem* created = factory.getComplexInstance(item, facts);
    // An untagged child has no length field read here and gets no buffer; it becomes the current
    // item directly.
    if (created->hasTag()) {
        created->setFlag(NXDParseItem::START_EVEN_IF_EMPTY);
        try {
            const int length = getDataLength(item, *created);
            item.getScanner()->spawnBuffer(nullptr, nullptr, length);
        } catch (...) {
            // Until setCurrentItem below, the new item is held only here, so a bad length must
            // release it before the exception goes on.
            created->release();
            throw;
        }
    }
    parser.setCurrentItem(created);
    // No markup was read, so any meaning left from an earlier child is cleared. The level is not
    // tested for its end, and the iterator stays where it is.
    markup.meaning = NO_MEANING;
    return true;
}

bool NXDTaggedEncodedLength::parseOpenElement(NXDComplexParseItem& item, NXDItemIdentity&, MarkupIdentifier& markup,
                                              NXDParseItemFactory& factory) const
{
    {
        NXDSimpleItemHolder simple(newSimpleItem(item, factory));
        const int n = getDataLength(item, *simple);
        // A length of 0 still consumed its field, but the item is then given no text at all, not
        // an empty one. Negative lengths have already thrown.
        if (n > 0) {
            VornBufferedWstring<64> text;
            item.getScanner()->extractFixedLengthData(n, text, false);
            simple->parseFirst(text, resolverOf(item).readTagForOpenElement());
        }
    }
    if (reachedIdentifiablePoint(item, markup)) {
        item.getModelIterator()->moveToParent();
        return false;
    }
    return true;
}
