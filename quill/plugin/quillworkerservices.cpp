// What the worker offers the contexts and the field reader: the settings in
// force, positions, skipping and padding, the embedded-message stack, the
// referenced values and the texts that name things in errors.
#include "quillworker.h"

#include "quillfield.h"
#include "quillmessage.h"
#include "quilltrace.h"
#include "stddictionaryinfo.h"
#include "cpunicodeconverter.h"
#include "textbufferreader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace {

// Lets the text functions that return a reference answer "no name" without handing out a
// temporary.
const VornWstring& emptyText()
{
    // Allocated on first use and never deleted, so a reference handed out earlier stays valid even
    // while static objects are being destroyed.
    static const VornWstring* const empty = new VornWstring;
    return *empty;
}

const VornWstring& separator()
{
    static const VornWstring* const slash = new VornWstring(convertString(L"/"));
    return *slash;
}

// Limits a value before the cast, because converting a floating value outside the int32_t range is
// undefined. NaN passes both comparisons and would reach the cast, so callers must sort it out
// first.
int32_t clampToInt32(long double v)
{
    if (v >= INT32_MAX) return INT32_MAX;
    if (v <= INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The whole part of a decimal or digit text ([blanks][sign]digits[.digits]
// [blanks]); -1 when it is not one.
int32_t wholePartOf(const unsigned short* text, int32_t length)
{
    if (!text || length < 0) return -1;
    int32_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    bool negative = false;
    if (i < length && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    int32_t digits = 0;
    // Once value exceeds INT32_MAX it stops growing, though the digits are still consumed. It
    // therefore stays below about 2.2e10, far from int64_t overflow, however long the text:
    // "99999999999" stops at 9999999999 and is clamped to 2147483647.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
        if (value <= INT32_MAX) value = value * 10 + (text[i] - '0');
    // At least one digit must stand before the point: ".5" gives -1, while "5." gives 5.
    if (digits == 0) return -1;
    // The fraction is only checked for form and then dropped: "12.9" gives 12 and "-0.5" gives 0.
    if (i < length && text[i] == '.')
        for (++i; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        }
    while (i < length && text[i] == ' ') ++i;
    // Anything left over spoils the whole text, so "1E3" and "12 3" give -1 instead of their
    // leading digits.
    if (i != length) return -1;
    // A genuine "-1" looks the same as a failure here. Both are negative, and getChildValue
    // refuses any negative value.
    return clampToInt32(negative ? -value : value);
}

}  // namespace

// --- code pages byte by byte ------------------------------------------------------------

bool DirectCodePage::load(const CPUnicodeConverter* c)
{
    if (!c) return false;
    ccsid = c->getCcsid();
    order = c->getByteOrder();
    // Both tables are emptied before the code page is judged, so a refused converter leaves no
    // entries from an earlier load. NO_UNIT and -1 mark bytes and units without a one-to-one
    // counterpart.
    std::fill(std::begin(units), std::end(units), NO_UNIT);
    std::fill(std::begin(bytes), std::end(bytes), int16_t{-1});
    UErrorCode status = U_ZERO_ERROR;
    const char* name = c->getName(status);
    const bool utf8 = U_SUCCESS(status) && name && std::strcmp(name, "UTF-8") == 0;
    any = (c->getType() == 0 && !c->isStatefulEbcdic()) || utf8;
    if (!any) return false;
    // What the converter makes of a byte alone, and of a unit alone, it
    // makes of it anywhere in such a code page (for UTF-8: of the ASCII
    // bytes and units, which are never part of another character).
    const int32_t last = utf8 ? 0x80 : 0x100;
    for (int32_t b = 0; b < last; ++b) {
        const char byte = static_cast<char>(b);
        VornWstring unit;
        UErrorCode error = U_ZERO_ERROR;
        c->toUnicodeString(unit, &byte, 1, error);
        // Only a byte that yields exactly one unit is entered; a failed conversion or a longer
        // result leaves NO_UNIT in place.
        if (U_SUCCESS(error) && unit.length() == 1) units[b] = unit.c_str()[0];
        const unsigned short u = static_cast<unsigned short>(b);
        char out[8];
        // The converter takes the room in out through this variable and returns the bytes written
        // in it, so it is set again on each pass.
        int32_t written = static_cast<int32_t>(sizeof out);
        error = U_ZERO_ERROR;
        c->fromUnicodeString(out, written, &u, 1, error);
        // Going through unsigned char keeps bytes from 0x80 up positive; a signed char 0xFF would
        // otherwise be stored as -1, the mark for "none".
        if (U_SUCCESS(error) && written == 1) bytes[b] = static_cast<unsigned char>(out[0]);
    }
    return true;
}

// --- settings in force ---------------------------------------------------------------------

int32_t QuillWorker::getCodePage() const { return projectSettings().CodePage; }

// Any setting other than 'L' counts as big-endian; the packed decimal order below follows the same
// rule from its own setting.
EEndian QuillWorker::getProjEndian() const { return projectSettings().Endian == 'L' ? ENDIAN_LITTLE : ENDIAN_BIG; }

EEndian QuillWorker::getProjPackedDecimalEndian() const
{
    return projectSettings().PkDcmlByteOrd == 'L' ? ENDIAN_LITTLE : ENDIAN_BIG;
}

int32_t QuillWorker::getCodePageMinByteSize() const
{
    // Without a text reader or a converter, a character is taken to need at least one byte.
    return iTextReader && iTextReader->getConverter() ? iTextReader->getConverter()->getMinBytesPerChar() : 1;
}

PWFData QuillWorker::StandardStrToData(ELogicalType type, const VornWstring& text) const
{
    return converter().StandardStrToData(type, text);
}

PWFData QuillWorker::StandardStrToData(ELogicalType type, const unsigned short* text, int32_t length) const
{
    return converter().StandardStrToData(type, text, length);
}

VornWstring QuillWorker::StandardStrFromData(const PWFData& value) const
{
    return converter().StandardStrFromData(value);
}

// --- positions -------------------------------------------------------------------------------

void QuillWorker::SkipDataFromBitstream(int32_t n) { getBufferData(n); }

void QuillWorker::PadWritableBitstreamBuffer(int32_t n, unsigned char fill)
{
    static const char* const function = "QuillWorker::PadWritableBitstreamBuffer";
    QuillTraceScope trace(this, function);
    if (!iOutputBuffer) QUILL_INTERNAL_ERROR(this, function, "Buffer release failed.");
    // Checked before the room is reserved: a negative n cast to size_t for memset would become an
    // enormous length.
    if (n < 0 || n > kMaxFieldBytes) QUILL_INTERNAL_ERROR(this, function, "Invalid pad length.", n);
    if (n == 0) return;
    // Padding takes three steps: reserve the room, fill it, then commit the same n bytes to the
    // output.
    void* room = iOutputBuffer->reserve(n);
    if (!room) QUILL_INTERNAL_ERROR(this, function, "Buffer release failed.");
    std::memset(room, fill, static_cast<size_t>(n));
    if (!iOutputBuffer->commit(n)) QUILL_INTERNAL_ERROR(this, function, "Buffer release failed.");
}

// --- the embedded-message stack ------------------------------------------------------------

bool QuillWorker::SaveParentWorkerInfo()
{
    // Only the message id is saved at this point. The cursor and the referenced values stay in
    // force until SetLastChildMsgInfo moves them into this entry, so the entry must be pushed
    // before that call.
    _WORKERINFO entry;
    entry.parentMessageId = iMessageId;
    iEmbeddedMessageStack.push_back(std::move(entry));
    return true;
}

bool QuillWorker::SetLastWrapperID(int32_t id)
{
    if (iEmbeddedMessageStack.empty()) return false;
    iEmbeddedMessageStack.back().wrapperId = id;
    return true;
}

int32_t QuillWorker::GetLastWrapperID() const
{
    return iEmbeddedMessageStack.empty() ? 0 : iEmbeddedMessageStack.back().wrapperId;
}

// Gives -1 outside embedded messages, whereas GetLastWrapperID gives 0 there.
int32_t QuillWorker::GetLastChildMsgID() const
{
    return iEmbeddedMessageStack.empty() ? -1 : iEmbeddedMessageStack.back().childMessageId;
}

bool QuillWorker::SetLastChildMsgInfo(int32_t childMsgId, int32_t childMemberId)
{
    if (iEmbeddedMessageStack.empty()) return false;
    // The message is looked up in iCurrentDescriptor, so the descriptor in force must already be
    // the one that holds childMsgId. Until release() below, the new cursor belongs to the
    // unique_ptr: when the message is not found it is freed and the worker's state is unchanged.
    std::unique_ptr<QuillDictionaryInfo::MsgCursor> cursor(new QuillDictionaryInfo::MsgCursor(iCurrentDescriptor));
    cursor->SetMessage(childMsgId);
    if (!cursor->found()) return false;
    _WORKERINFO& entry = iEmbeddedMessageStack.back();
    if (entry.parentCursor) {
        // Switched once already: the enclosing cursor is kept, the embedded
        // one in force is replaced.
        delete iMessageCursor;
    } else {
        // From here the entry holds the enclosing cursor. A non-null parentCursor is also the
        // sign, read by both restore methods, that the switch has taken place.
        entry.parentCursor = iMessageCursor;
        // The enclosing message's values are set aside so that equal keys in the embedded message
        // neither overwrite them nor find them.
        entry.parentValues.swap(iReferencedValues);
        iReferencedValues.clear();
    }
    entry.childMessageId = childMsgId;
    entry.childMemberId = childMemberId;
    iMessageCursor = cursor.release();
    iMessageId = childMsgId;
    return true;
}

// Returns to the enclosing message but leaves the entry on the stack, so its wrapper and child ids
// can still be read until RestoreParentWorkerInfo pops it. With no switch made there is nothing to
// undo, and that counts as success.
bool QuillWorker::RestoreParentMessageContext()
{
    if (iEmbeddedMessageStack.empty()) return false;
    _WORKERINFO& entry = iEmbeddedMessageStack.back();
    if (!entry.parentCursor) return true;
    delete iMessageCursor;
    iMessageCursor = entry.parentCursor;
    // Cleared because the worker holds this cursor again; otherwise RestoreParentWorkerInfo would
    // take the switch as still pending and delete the cursor now in use.
    entry.parentCursor = nullptr;
    iMessageId = entry.parentMessageId;
    iReferencedValues.swap(entry.parentValues);
    entry.parentValues.clear();
    return true;
}

bool QuillWorker::RestoreParentWorkerInfo()
{
    if (iEmbeddedMessageStack.empty()) return false;
    _WORKERINFO& entry = iEmbeddedMessageStack.back();
    // Skipped when RestoreParentMessageContext has already run or no switch was made, so the entry
    // can be popped in either case.
    if (entry.parentCursor) {
        delete iMessageCursor;
        iMessageCursor = entry.parentCursor;
        entry.parentCursor = nullptr;
        iReferencedValues.swap(entry.parentValues);
    }
    iMessageId = entry.parentMessageId;
    iEmbeddedMessageStack.pop_back();
    return true;
}

// --- referenced values -----------------------------------------------------------------------

void QuillWorker::StoreChildValue(int32_t key, int32_t value)
{
    if (quillTraceActive())
        VornLog::FastEntryItem(this, "QuillWorker::StoreChildValue", true) << key << value << VornLog::FastItem::end;
    // A later value under the same key replaces the earlier one. Negative values are stored too
    // and are refused only when getChildValue asks for them.
    iReferencedValues[key] = value;
    if (quillTraceActive()) VornLog::FastExitItem(this, "QuillWorker::StoreChildValue", true) << VornLog::FastItem::end;
}

bool QuillWorker::ChildValueMarked(int64_t key) const
{
    // The range is tested before the cast, since a narrowed key could hit another entry:
    // 4294967297 would become 1.
    return key >= INT32_MIN && key <= INT32_MAX && iReferencedValues.count(static_cast<int32_t>(key)) != 0;
}

// Does not return: both paths throw. Callers rely on this, as getChildValue dereferences its
// iterator straight after the check.
void QuillWorker::referenceError(bool found, int64_t key, int32_t value, const QUILL_ROW_INFO* row,
                                 const QuillDictionaryInfo* naming)
{
    static const char* const function = "QuillWorker::getChildValue";
    const VornWstring message = getTraceTextForID(iMessageId, naming);
    const VornWstring referring = getTraceTextForID(row ? row->TagId : 0, naming);
    // Serves only to name the target in the error; when no row is found, the text for id 0 is
    // used.
    const QUILL_ROW_INFO* target =
        iMessageCursor && key >= 0 && key <= INT32_MAX ? iMessageCursor->FindRow(static_cast<int32_t>(key)) : nullptr;
    const VornWstring referenced = getTraceTextForID(target ? target->TagId : 0, naming);
    if (!found)
        VORN_THROW(VornParserException, this, function, CP_QUILL_FIELD_REFERENCE_ERROR,
                   "Target of Length/Repeat Reference not found.",
                   "Target of Length/Repeat Reference - value not found.", message, referring, referenced);
    VORN_THROW(VornParserException, this, function, CP_QUILL_FIELD_REFERENCE_VALUE_ERROR,
               "Value of Target of Length/Repeat Reference is invalid.",
               "Target of Length/Repeat Reference - Invalid value.", message, referring, referenced, value);
}

int32_t QuillWorker::getChildValue(int64_t key, const QUILL_ROW_INFO* row)
{
    QuillTraceScope trace(this, "QuillWorker::getChildValue");
    auto it = key >= INT32_MIN && key <= INT32_MAX ? iReferencedValues.find(static_cast<int32_t>(key))
                                                     : iReferencedValues.end();
    if (it == iReferencedValues.end()) referenceError(false, key, 0, row);
    // Zero is a valid length or count. A negative value includes the -1 that referencedValueOf
    // gives for a value it cannot turn into a number.
    if (it->second < 0) referenceError(true, key, it->second, row);
    return it->second;
}

int32_t QuillWorker::referencedLength(const QUILL_ROW_INFO* row)
{
    // A reference is held as a negative FieldLength: -7 refers to key 7. Widening comes first
    // because INT32_MIN cannot be negated in 32 bits.
    const int64_t key = -static_cast<int64_t>(row->FieldLength);
    const int32_t length = getChildValue(key, row);
    if (iBufferReader) return length;
    // Counted in bytes: a length in characters takes their width.
    const int64_t bytes = row->LengthUnits == QUILL_LU_CHARACTERS || row->LengthUnits == QUILL_LU_CODE_UNITS
                              ? GetOutputStringLength(row, length)
                              : length;
    // Only the size in bytes is tested against the limit; the length returned stays in the row's
    // own units.
    if (bytes > kMaxFieldBytes) referenceError(true, key, length, row);
    return length;
}

// The lookup of getChildValue without its errors: -1 stands for a missing key, and a stored
// negative value comes back as it is.
int32_t QuillWorker::storedChildValue(int64_t key) const
{
    if (key < INT32_MIN || key > INT32_MAX) return -1;
    const auto it = iReferencedValues.find(static_cast<int32_t>(key));
    return it == iReferencedValues.end() ? -1 : it->second;
}

int32_t QuillWorker::getRepeatCountValue(int64_t key, const QUILL_ROW_INFO* row, bool takesInput)
{
    const int32_t count = getChildValue(key, row);
    if (!iBufferReader) return count;
    if (takesInput) {
        // A count beyond the input left is not one the data can hold.
        if (count > remainingBytes()) referenceError(true, key, count, row);
        return count;
    }
    // Occurrences that may take nothing are bounded by the allowance for
    // all of them, not count by count: a count inside each of a count's
    // occurrences would otherwise multiply.
    if (count > iZeroWidthLeft) referenceError(true, key, count, row);
    // The allowance shrinks across calls: from 100, a count of 60 leaves 40, and a following count
    // of 50 is refused.
    iZeroWidthLeft -= count;
    return count;
}

void QuillWorker::repeatCountError(int64_t key, int32_t count, const QUILL_ROW_INFO* row,
                                   const QuillDictionaryInfo* naming)
{
    referenceError(true, key, count, row, naming);
}

int32_t QuillWorker::referencedValueOf(const PWFData& value)
{
    if (value.isNull()) return -1;
    switch (value.getDataLogicalType()) {
    // Clamped, since plain narrowing could turn a huge value into a plausible one: 4294967296
    // would become 0.
    case LT_INTEGER: return clampToInt32(static_cast<long double>(value.getInt64Value()));
    case LT_BOOLEAN: return value.getBoolValue() ? 1 : 0;
    case LT_FLOAT: {
        // NaN must be caught here, as clampToInt32 cannot handle it. Other fractions are cut
        // toward zero, so 2.9 gives 2.
        const double d = value.getDoubleValue();
        return std::isnan(d) ? -1 : clampToInt32(static_cast<long double>(d));
    }
    case LT_DECIMAL:
    case LT_STRING: return wholePartOf(value.getStringValue(), value.getStringLength());
    default: return -1;
    }
}

// --- texts ------------------------------------------------------------------------------------

const VornWstring& QuillWorker::getTraceTextForID(int32_t id, const QuillDictionaryInfo* descriptor) const
{
    if (!descriptor) descriptor = iCurrentDescriptor;
    const StdDictionaryInfo* names = descriptor ? descriptor->getBaseDictionary() : nullptr;
    return names ? names->getTraceTextForID(id) : emptyText();
}

const unsigned short* QuillWorker::getTraceProjectIdentifier() const
{
    return iFrames.empty() ? emptyText().c_str() : iFrames.back().settings->PrjId;
}

const VornWstring& QuillWorker::getTraceMessageName() const { return getTraceTextForID(iMessageId); }

const VornWstring& QuillWorker::getTraceElementName() const
{
    // A field a structure reads directly stands where its context would.
    if (iDirectField) return getTraceTextForID(iDirectField->TagId);
    if (iContextStack.empty() || !iContextStack.back()->row()) return emptyText();
    return getTraceTextForID(iContextStack.back()->row()->TagId);
}

// Builds the path by taking the context stack apart: everything below the top context is popped
// and, except for the shared field, deleted. Call it only when those contexts are no longer
// needed; a second call would find just the top one and return an empty path. The top context's
// own name is not in the result.
VornWstring QuillWorker::getTraceFullParserPath()
{
    VornWstring path;
    if (iContextStack.empty()) return path;
    CContext* top = iContextStack.back();
    iContextStack.pop_back();
    const QuillDictionaryInfo* naming = iCurrentDescriptor;
    while (!iContextStack.empty()) {
        CContext* context = iContextStack.back();
        iContextStack.pop_back();
        // Contexts come off innermost first, so each name goes in front: with A, B and the top C
        // on the stack, the path grows from "/B" to "/A/B".
        path = separator() + getTraceTextForID(context->row() ? context->row()->TagId : 0, naming) + path;
        // Contexts below a message context are named from that message's contextDescriptor,
        // because an id has to be looked up in the dictionary it belongs to.
        if (context->kind() == CContext::MESSAGE) naming = static_cast<CMessage*>(context)->contextDescriptor();
        // iSharedField is owned by its smart pointer, so deleting it here would free it twice.
        if (context == iSharedField.get()) context->leavePath();
        else delete context;
    }
    iContextStack.push_back(top);
    return path;
}

// --- the write walk's services -------------------------------------------------------------

void QuillWorker::nodeMemberPath(const FITreeIterator& at, std::vector<int32_t>& path, bool withGroups) const
{
    path.clear();
    const StdDictionaryInfo* names = iCurrentDescriptor ? iCurrentDescriptor->getBaseDictionary() : nullptr;
    // From the node up, each node's member and then (withGroups) the group
    // members the tree leaves out above it, nearest first; reversed at the end.
    FITreeIterator node = at;
    for (bool more = !node.isNull(); more; more = node.moveToParent()) {
        if (node.getMemberId() >= 1) path.push_back(node.getMemberId());
        if (!withGroups) continue;
        const std::vector<FIPartialMember>& partial = node.getPartialMemberPath();
        // Read from the back because the nearest group stands last. For a node with member 7,
        // groups 3 and 4 above it and a parent with member 2, the entries collected are 7, 4, 3,
        // 2, reversed to 2, 3, 4, 7.
        for (size_t i = partial.size(); i > 0; --i) {
            const int32_t row = partial[i - 1].typeMemberIndex;
            if (names && row >= 0 && row < names->iStructTableDefs.getRowCount())
                path.push_back(names->iStructTableDefs.getRow(row).memberId);
        }
    }
    std::reverse(path.begin(), path.end());
}

bool QuillWorker::nodeMatchesTreePath(const QuillWriteCursor& at, bool oneBelow) const
{
    // Compared from the last entries back, up from the node through the
    // member ids the cursor keeps (this runs for every field): outside
    // embedded messages the whole paths; inside one, up to the first entry
    // (of either path) that is the embedded message's member.
    const int32_t embedded = GetLastChildMsgMemberID();
    // Most nodes offered to an element are another element's: outside
    // embedded messages the node's own id tells at once.
    if (embedded == -1 && !oneBelow && !at.isNull() && at.getMemberId() >= 1 &&
        (iTreePath.empty() || at.getMemberId() != iTreePath.back()))
        return false;
    const std::vector<int32_t>& above = at.above();
    // The node's own id, then the ids above it, nearest first.
    const size_t total = at.isNull() ? 0 : above.size() + 1;
    // Index 0 is the node itself, 1 the last entry of above, and above.size() its first entry, the
    // one farthest up.
    auto idAt = [&](size_t k) { return k == 0 ? at.getMemberId() : above[above.size() - k]; };
    size_t k = 0;
    if (oneBelow) {
        // The node must be a member in its own right, one level below iTreePath; its id is then
        // left out and the comparison starts with its parent.
        if (total == 0 || idAt(0) < 1) return false;
        k = 1;
    }
    size_t t = iTreePath.size();
    for (;;) {
        // The next member id up the tree, if any.
        while (k < total && idAt(k) < 1) ++k;
        const bool more = k < total;
        const int32_t id = more ? idAt(k) : 0;
        // Tested before the ends of the paths, so what lies above the embedded message's member
        // plays no part. With embedded 9, ids 1, 9, 4 match a tree path of 9, 4: the 4s agree,
        // then 9 ends the comparison.
        if (embedded != -1 && ((more && id == embedded) || (t > 0 && iTreePath[t - 1] == embedded))) return true;
        // Outside embedded messages both paths must run out together. Ids 1, 0, 5 match a tree
        // path of 1, 5, since the 0 is skipped; ids 5 alone do not, as the 1 is left over.
        if (!more || t == 0) return embedded == -1 && !more && t == 0;
        if (id != iTreePath[--t]) return false;
        ++k;
    }
}

// Climbs with iWriteCursor itself, not a copy, so afterwards the cursor no longer stands on the
// node it was at. Callers must not go on writing from it.
VornWstring QuillWorker::getTraceFullWriterPath()
{
    VornWstring path;
    if (iWriteCursor.isNull()) return separator();
    do {
        // A node without a name still adds its slash, so the path shows every level climbed.
        const unsigned short* name = iWriteCursor.getTagName();
        path = separator() + (name ? VornWstring(name) : VornWstring()) + path;
    } while (iWriteCursor.moveToParent());
    return path;
}
