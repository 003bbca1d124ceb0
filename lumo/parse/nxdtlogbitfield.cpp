/*
 * Turns one packed-decimal field into a row of boolean elements, one for each child in the content
 * model. The field is read as a decimal number, converted to a 64-bit integer, and the child at
 * position k then reports bit k. Control runs from parseFirst through parseChildren, which fetches
 * the integer, walks the children and closes the item. The whole field is consumed in one pass, so
 * a repeat call raises an internal error.
 */
#include "nxdtlogbitfield.h"

#include "fihandler.h"
#include "lumodictionarycontext.h"
#include "lumodictionaryinfo.h"
#include "nxditemidentity.h"
#include "nxdmodelinterface.h"
#include "nxdmodeliterator.h"
#include "nxdparseitem.h"
#include "nxdparser.h"
#include "nxdscanner.h"
#include "vornmessages.h"
#include "vornthrow.h"
#include "workerinfo.h"

namespace {

// The two values a bit reports, built once when the plug-in is loaded, so
// that parsers in parallel threads only ever read them.
const PWFData kTrue(true);
const PWFData kFalse(false);

}  // namespace

void NXDTlogBitfield::parseFirst(NXDComplexParseItem& item) const
{
    addLevelToTMM(item);
    parseChildren(item);
}

void NXDTlogBitfield::parseNext(NXDComplexParseItem&, MarkupIdentifier&) const
{
    internalError("NXDTlogBitfield::parseNext", "parseNext must not be called for a Tlog Bitfield");
}

bool NXDTlogBitfield::parseChildren(NXDComplexParseItem& item) const
{
    MarkupIdentifier markup;
    return parseChildren(item, true, markup);
}

bool NXDTlogBitfield::parseChildren(NXDComplexParseItem& item, bool first, MarkupIdentifier& markup) const
{
    static const char* const function = "NXDTlogBitfield::parseChildren";
    if (!first) internalError(function, "parseChildren can only be called once for a Tlog bitfield");
    uint64_t bitfield = 0;
    // An empty field yields no integer, so the item is not started here and no child is reported,
    // but close still runs below.
    if (getBitfield(item, markup, bitfield)) {
        if (!item.hasFlag(NXDParseItem::HOST_NODE_STARTED)) item.startItem();
        bool firstChild = true;
        int length = -1;
        MarkupIdentifier none;
        // k advances with every child, so the order of children in the model alone decides which
        // bit each one gets.
        for (int32_t k = 0; NXDInflexible::getNextChildToParse(item, none, firstChild, length); ++k) {
            const NXDItemIdentity& child = *item.getModelIterator()->getCurrentPosition();
            // The tag test comes first because the tag index is only looked up when a tag is
            // present. A simple element tag is accepted without checking for a boolean type.
            const bool simpleElement =
                NXDModelInterface::isTagPresent(child) &&
                child.getDictionary()->prf_getSMDTagDefinition(child.getTagIndex()).tagClass == kSimpleElementTagClass;
            if (!simpleElement && logicalTypeOf(child) != LT_BOOLEAN)
                internalError(function, "Non-boolean children not supported for Tlog bitfields.");
            parseSimpleElement(item, child, bitAt(bitfield, k));
        }
    }
    close(item, markup);
    return false;
}

bool NXDTlogBitfield::getBitfield(NXDComplexParseItem& item, MarkupIdentifier& markup, uint64_t& bitfield) const
{
    NXDParser& parser = *item.getParser();
    binaryMarkup found;
    item.getScanner()->extractDelimitedData(found);
    // Set before the length check, so the caller can pass the markup to close even when the field
    // is empty.
    markup = found;
    bitfield = 0;
    const int32_t length = found.data.getDataLength();
    if (length <= 0) return false;
    DataCnv* converter = parser.getDataConverter();
    if (!converter) internalError("NXDTlogBitfield::getBitfield", "No data converter");
    VornWstring digits;
    converter->TLOGPckdDecToDec(found.data.getBinaryValue(), digits, length, ENDIAN_AS_READ);
    unsigned char bytes[8];
    converter->IntFromDec(digits.c_str(), bytes, 8, 0);
    if (parser.getByteOrder() != ENDIAN_LITTLE) {
        unsigned char swapped[8];
        DataCnv::SwapEnds(swapped, bytes, 8);
        for (int i = 0; i < 8; ++i) bytes[i] = swapped[i];
    }
    // Takes bytes[0] as the least significant: 5, 1 and six zeros give 0x0105, or 261.
    for (int i = 7; i >= 0; --i) bitfield = (bitfield << 8) | bytes[i];
    return true;
}

void NXDTlogBitfield::parseSimpleElement(NXDComplexParseItem& item, const NXDItemIdentity& child, bool bit) const
{
    // Stays -1 for a child that has no member definition.
    int32_t memberId = -1;
    if (NXDModelInterface::isMemberPresent(child))
        memberId = child.getDictionary()->prf_getSMDTypeMemberDefinition(child.getMemberIndex()).memberId;
    item.getParser()->sink().simpleElement(bit ? kTrue : kFalse, VornWstring(), VornWstring(), 1,
                                           WorkerInfoPtr::defaultWIP, WorkerInfoPtr::defaultWIP,
                                           WorkerInfoPtr::defaultWIP, NXDParser::elementIdOf(child), memberId,
                                           child.getTagIndex(), child.getTypeIndex(), 0);
}
