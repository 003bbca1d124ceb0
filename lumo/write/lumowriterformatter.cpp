// The formatter's state: message-set parameters, held-back markup, paths,
// service strings and length references. Values and lengths are in
// lumowriterformattervalues.cpp.
#include "lumowriterformatter.h"

#include "cpunicodeconverter.h"
#include "fitreeiterator.h"
#include "lumodictionaryinfo.h"
#include "lumowriter.h"
#include "lumowriterformatterframe.h"
#include "nxdhexmnemonicconverter.h"
#include "nxdssmnemonictranslator.h"
#include "textbufferwriter.h"
#include "vornmessages.h"
#include "lumowritertrace.h"
#include "vornthrow.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Both the starting size of the held-back list and the step it grows by. The constructor sets the
// list to exactly this size and a flush cuts a grown list back to it, so a burst of markup in one
// message does not keep its room.
const size_t UNCOMMITTED_STEP = CLumoWriterFormatter::kUncommittedRoom;
const size_t PATH_STEP = 20;

// Callers create objects with the nothrow form of new, test the pointer and come here on null.
// Because this does not return, they go on using the pointer with no further branch.
[[noreturn]] void allocationFailed(const VornLogSource* source, const char* function)
{
    VORN_THROW(VornParserException, source, function, CP_MEM_ALLOC_ERROR, "Cannot Allocate Memory");
}

// Lengths are compared before a unit is read, so the loop stays within both texts. Two empty texts
// count as equal.
bool sameUnits(const unsigned short* a, uint32_t an, const unsigned short* b, uint32_t bn)
{
    if (an != bn) return false;
    for (uint32_t i = 0; i < an; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// Decides whether a push may simply raise the repeat count of the last entry, so everything a
// later flush or clear looks at has to agree. Two markups with the same text but different table
// indexes stay apart, because the flush finds the earlier form of a markup by its index. A blank
// entry is refused, since a repeat counted on it would be lost with it.
bool sameEntry(const UncommittedSpecialString& e, const MarkupString& m, const unsigned short* units, uint32_t n,
               int32_t level, bool suppressible)
{
    return !e.blank && e.level == level && e.suppressible == suppressible && e.flags == m.getFlags() &&
           e.index == m.getIndexIntoSSTable() && sameUnits(e.text(), e.length, units, n);
}

// Whether two markups are the same special string: equal non-empty texts,
// both hexadecimal or neither. A blank entry stands for nothing.
bool conflicting(const UncommittedSpecialString& a, const unsigned short* units, uint32_t n, bool hex)
{
    if (a.blank || a.length == 0 || n == 0 || a.isHex() != hex) return false;
    return sameUnits(a.text(), a.length, units, n);
}

// The other overload tests the blank flag of its first argument, so this one has to test the
// second. With either one blank there is no conflict.
bool conflicting(const UncommittedSpecialString& a, const UncommittedSpecialString& b)
{
    return !b.blank && conflicting(a, b.text(), b.length, b.isHex());
}

}  // namespace

// --- leaf properties -----------------------------------------------------------------------------

CLumoLeafNodeProperties::CLumoLeafNodeProperties()
{
    // The order matters: initialize() sets a blank as the padding character, and the two lines
    // after it take that back. New properties thus start with no padding character, while
    // properties initialized again for a field start with a blank.
    initialize();
    paddingCharacter = 0;
    paddingIsCharacter = false;
}

void CLumoLeafNodeProperties::initialize()
{
    length = 0;
    lengthIsMaximum = false;
    justification = JUST_NONE;
    paddingCharacter = ' ';
    paddingIsCharacter = true;
    interpretElementValue = INTERPRET_NONE;
    virtualDecimalPoint = 0;
    precision = 0;
    signOrientation = SIGN_NONE;
    positiveSign = nullptr;
    negativeSign = nullptr;
    format = nullptr;
    encodingNull = -1;
    // Emptied only when they hold something: this runs before every field.
    if (encodingNullValue.length() != 0) encodingNullValue = VornWstring();
    encodingNullKnown = false;
    // The second test catches a null value should it also count as nothing, so that a null default
    // of one field does not stay in force for the next.
    if (!defaultValue.isNothing() || defaultValue.isNull()) defaultValue = PWFData();
    defaultKnown = false;
    logicalType = 0;
    physicalType = -1;
}

// --- construction --------------------------------------------------------------------------------

CLumoWriterFormatter::Workspace::Workspace() { converters.reserve(kMaxSpareConverters); }

CLumoWriterFormatter::Workspace::~Workspace() {}

// With a bare shelf this formatter shares spare converters and nothing else. Its lists and its
// text writer are its own and go with it.
CLumoWriterFormatter::CLumoWriterFormatter(const VornNamedLogSource* owner, const CLumoWriter* writer,
                                           WritableBitstreamBuffer* out, int32_t ccsid, EEndian order,
                                           ConverterShelf* shelf)
    : CLumoWriterFormatter(owner, writer, out, ccsid, order, shelf, nullptr)
{
}

// A null workspace is allowed: the shelf is then null too, and the formatter works with buffers of
// its own.
CLumoWriterFormatter::CLumoWriterFormatter(const VornNamedLogSource* owner, const CLumoWriter* writer,
                                           WritableBitstreamBuffer* out, int32_t ccsid, EEndian order,
                                           Workspace* workspace)
    : CLumoWriterFormatter(owner, writer, out, ccsid, order, workspace ? &workspace->converters : nullptr, workspace)
{
}

CLumoWriterFormatter::CLumoWriterFormatter(const VornNamedLogSource* owner, const CLumoWriter* writer,
                                           WritableBitstreamBuffer* out, int32_t ccsid, EEndian order,
                                           ConverterShelf* shelf, Workspace* workspace)
    : CLumoDictionaryContext(writer ? writer->getLumoWireFormatDescriptor() : nullptr),
      VornOwnedLogSource(owner),
      iPathCount(0),
      iWriter(writer),
      iOutput(out),
      iShelf(shelf),
      iWorkspace(nullptr),
      iCcsid(ccsid),
      iByteOrder(order),
      iUncommittedCount(0),
      iDateTimeSet(false),
      iWrittenCount(0),
      iLevel(0)
{
    static const char* const function = "CLumoWriterFormatter::CLumoWriterFormatter";
    if (workspace) {
        // Goes on from where the workspace's last formatter stopped, so generation numbers rise
        // across writes. If that one ended at 7, this one starts at 8 and reaches 9 with its first
        // parameter set; a number noted during the earlier write does not match again.
        iSettingsGeneration = workspace->generation + 1;
        // Entries past the count are never read: each push sets every field.
        iUncommitted.swap(workspace->uncommitted);
        // The path entries may hold values of an earlier write. iPathCount starts at 0, and
        // PushPath fills an entry before the count covers it.
        iPath.swap(workspace->path);
        iPending.swap(workspace->pending);
        iScratch.swap(workspace->scratch);
        iText.swap(workspace->conversion);
        iFrames.swap(workspace->frames);
        iSpareFrame = std::move(workspace->spareFrame);
    }
    // Gives a fresh list its room, and also cuts back a list that came grown from the workspace.
    if (iUncommitted.size() != UNCOMMITTED_STEP) {
        iUncommitted.resize(UNCOMMITTED_STEP);
        iUncommitted.shrink_to_fit();
    }
    if (iPath.size() < PATH_STEP) iPath.resize(PATH_STEP);
    // appendLongText copies up to kPendingUnits units into this buffer without a further check, so
    // it must have that size before the first output.
    iPending.resize(kPendingUnits);
    initializeMsgSetParameters(ccsid, order);
    std::unique_ptr<TextBufferWriter> kept = workspace ? std::move(workspace->text) : nullptr;
    // A text writer from the workspace is taken over if it encodes the same way and holds no text.
    // Text left in it by an earlier write would otherwise come out at the head of this message. A
    // writer that does not fit is destroyed when the constructor ends.
    if (kept && kept->getCodepage() == ccsid && kept->getByteOrder() == order && kept->getPendingText().length() == 0) {
        kept->setOutputBuffer(out);
        iTextWriter = std::move(kept);
    } else {
        iTextWriter.reset(new (std::nothrow) TextBufferWriter(out, ccsid, order));
        if (!iTextWriter) allocationFailed(this, function);
    }
    // Set last, once the formatter is complete. It is what tells the destructor to hand the
    // buffers back.
    iWorkspace = workspace;
}

CLumoWriterFormatter::~CLumoWriterFormatter()
{
    // Converters before the parameters whose texts they were given.
    while (!iFrames.empty()) popFrame();
    // The frames are popped by now, so the workspace gets an empty frame list with its room, one
    // spare frame, and shelved converters. The generation is stored after those pops, each of
    // which raised it.
    if (iWorkspace) {
        // Moves only: nothing here can fail.
        iWorkspace->generation = iSettingsGeneration;
        iWorkspace->text = std::move(iTextWriter);
        iWorkspace->uncommitted.swap(iUncommitted);
        iWorkspace->path.swap(iPath);
        iWorkspace->pending.swap(iPending);
        iWorkspace->scratch.swap(iScratch);
        iWorkspace->conversion.swap(iText);
        iWorkspace->frames.swap(iFrames);
        iWorkspace->spareFrame = std::move(iSpareFrame);
    }
    iTextWriter.reset();
}

// Takes the top parameter set off and keeps what is costly to build: the data converter goes to
// the shelf and the first frame popped becomes the spare for the next push. It is noexcept and
// runs in the destructor, so nothing in it may allocate.
void CLumoWriterFormatter::popFrame() noexcept
{
    ++iSettingsGeneration;
    Frame& f = top();
    // The hexadecimal converter borrows the data converter's code-page
    // converter: it goes first.
    f.hex.reset();
    // A shelf without the full room reserved is left alone, because push_back could then allocate
    // and throw. On a full shelf the converter at the front, the one shelved longest, makes way.
    if (iShelf && f.converter && iShelf->capacity() >= kMaxSpareConverters) {
        if (iShelf->size() == kMaxSpareConverters) iShelf->erase(iShelf->begin());
        iShelf->push_back(std::move(f.converter));  // within the reserved room: cannot throw
    }
    // One spare frame is enough for the next push, and further ones are destroyed. A converter
    // that did not go to the shelf is released here, so the spare does not carry settings of the
    // old message set.
    if (!iSpareFrame) {
        f.converter.reset();
        iSpareFrame = std::move(iFrames.back());
    }
    iFrames.pop_back();
}

// --- message-set parameters --------------------------------------------------------------------

void CLumoWriterFormatter::SetupSSMarkupStringMap()
{
    // Markups resolve from the dictionary's shared table until a service string puts the frame's
    // own copy in force. An owned array from earlier use stays allocated, and
    // UpdateFromServiceString fills it anew before it is read.
    Frame& frame = top();
    frame.view.table = frame.dict ? &frame.dict->getSSMarkupStringMap() : nullptr;
    frame.view.ownedInForce = false;
    frame.view.count = frame.view.table ? frame.view.table->getCount() : 0;
}

// Apart from the rest of the parameters because these three can change in the middle of a message:
// the set's start and each service string that changes the markup both come through here. The
// frame's view must be set up before, since the lookup goes through it.
void CLumoWriterFormatter::resolveServiceMarkups(LumoMessageSetParameters& params, const Frame& frame) const
{
    const prf_LUMO_MSET_DEFINITION& set = frame.dict->getLumoMsgSetDefinition();
    params.decimalPoint = frame.view.resolve(set.decimalPoint);
    params.escapeCharacter = frame.view.resolve(set.escapeCharacter);
    params.reservedCharacters = frame.view.resolve(set.reservedCharacters);
}

void CLumoWriterFormatter::buildParameters(Frame& frame) const
{
    const prf_LUMO_MSET_DEFINITION& set = frame.dict->getLumoMsgSetDefinition();
    LumoMessageSetParameters& p = frame.params;
    p.messagingStandard = set.messagingStandard;
    p.codePage = set.codePage;
    p.trimType = set.trimType;
    resolveServiceMarkups(p, frame);
    p.booleanTrue = set.booleanTrueRep;
    p.booleanFalse = set.booleanFalseRep;
    p.booleanNull = set.booleanNullRep;
    p.timeZoneId = set.timeZoneId.c_str();
    p.centuryWindow = set.centuryWindow;
    p.firstDayOfWeek = set.firstDayOfWeek.c_str();
    p.firstWeekOfYear = set.firstWeekOfYear;
    p.lenientDateTimes = set.lenientDateTimes;
    p.strictNumericChecking = set.strictNumericChecking;
    p.preserveUTC = set.preserveUTCFormat;
}

void CLumoWriterFormatter::initializeMsgSetParameters(int32_t ccsid, EEndian order)
{
    static const char* const function = "CLumoWriterFormatter::initializeMsgSetParameters";
    LUMO_WRITER_RECORD(DebugEntry, this, function)
        << ccsid << static_cast<int>(order) << VornLog::FastItem::end;
    // The set is read from the dictionary in force now, so a caller that enters an embedded
    // message has to switch iDict before it pushes the new parameters.
    if (!iDict)
        VORN_THROW(VornParserException, this, function, CP_LUMO_DESC_NOT_LOADED,
                   "An attempt was made to parse/write but no descriptor was loaded for the Lumo worker", "Lumo");
    ++iSettingsGeneration;
    std::unique_ptr<Frame> frame;
    if (iSpareFrame) {
        // As a new entry, but for the translator's and the service-string
        // view's room (the view is set up below, the translator starts
        // from the defaults again).
        frame = std::move(iSpareFrame);
        frame->params = LumoMessageSetParameters();
        frame->dateTimeReader.reset();
        if (frame->translator) frame->translator->reset();
        // No service string has been taken in this entry yet.
        frame->markupBeforeAt = -1;
    } else {
        frame.reset(new (std::nothrow) Frame);
        if (!frame) allocationFailed(this, function);
    }
    // The frame remembers its own dictionary. Service strings and date-time settings taken later
    // use this pointer, whichever dictionary iDict names by then.
    frame->dict = iDict;
    iFrames.push_back(std::move(frame));
    // From here on a failure pops the half-made entry again.
    struct Undo {
        std::vector<std::unique_ptr<Frame>>& frames;
        bool done = false;
        ~Undo()
        {
            if (!done) frames.pop_back();
        }
    } undo{iFrames};
    Frame& f = top();
    // First the view, then the parameters: buildParameters resolves the decimal point, escape and
    // reserved characters through the view.
    SetupSSMarkupStringMap();
    buildParameters(f);
    const LumoMessageSetParameters& p = f.params;
    // A new converter is built first because it serves as the pattern the shelf is searched with.
    // If a shelved one has the same settings it takes the new one's place, along with the Unicode
    // converter it may already have.
    f.converter.reset(new (std::nothrow) DataCnv(ccsid, order, FLOAT_IEEE, p.centuryWindow, p.timeZoneId,
                                                 p.preserveUTC, p.firstDayOfWeek, p.firstWeekOfYear, true, 12, false,
                                                 MSG_STANDARD_NONE, nullptr));
    if (!f.converter) allocationFailed(this, function);
    if (iShelf) {
        for (auto kept = iShelf->begin(); kept != iShelf->end(); ++kept) {
            if (!(*kept)->hasSameSettings(*f.converter)) continue;
            f.converter = std::move(*kept);
            // Erasing makes the loop's iterator invalid, so the loop has to end here.
            iShelf->erase(kept);
            break;
        }
    }
    if (!f.converter->getUnicodeConverter()) {
        CPUnicodeConverter* unicode =
            new (std::nothrow) CPUnicodeConverter(f.converter->getCodePage(), f.converter->getEndian());
        if (!unicode) allocationFailed(this, function);
        f.converter->setUnicodeConverter(unicode);
    }
    // Has to come after the shelf search: it borrows the Unicode converter of whichever data
    // converter was finally chosen. Built earlier, it would point into the one the search threw
    // away.
    f.hex.reset(new (std::nothrow) NXDHexMnemonicConverter(owner(), f.converter->getUnicodeConverter()));
    if (!f.hex) allocationFailed(this, function);
    // From here the frame counts as complete and the guard leaves it on the stack.
    undo.done = true;
    LUMO_WRITER_RECORD(DebugExit, this, function) << VornLog::FastItem::end;
}

void CLumoWriterFormatter::popMsgSetParameters()
{
    LUMO_WRITER_RECORD(DebugEntry, this, "CLumoWriterFormatter::popMsgSetParameters")
        << VornLog::FastItem::end;
    // The bottom frame stays, since the getters read the top frame without a test; the destructor
    // takes it off. iDict is not changed here, so going back to the outer dictionary is up to the
    // caller.
    if (iFrames.size() > 1) popFrame();
}

const LumoMessageSetParameters& CLumoWriterFormatter::getParameters() const { return top().params; }
DataCnv* CLumoWriterFormatter::getDataConverter() const { return top().converter.get(); }
NXDHexMnemonicConverter* CLumoWriterFormatter::getHexConverter() const { return top().hex.get(); }

// Built on first use and kept per frame, as few sets may need it. Unlike the frame's own
// converter, which gets fixed values for leniency, strictness and standard, this one takes them
// from the message set. A frame that is reused drops it, so it cannot carry another set's
// settings.
DataCnv& CLumoWriterFormatter::dateTimeReader()
{
    Frame& f = top();
    if (f.dateTimeReader) return *f.dateTimeReader;
    const prf_LUMO_MSET_DEFINITION& set = f.dict->getLumoMsgSetDefinition();
    // The parser's converter for the set, as far as date-times go.
    if (set.readsDateTimesWithOwnSettings())
        f.dateTimeReader.reset(new (std::nothrow)
                                   DataCnv(iCcsid, iByteOrder, FLOAT_IEEE, set.centuryWindow, set.timeZoneId.c_str(),
                                           set.preserveUTCFormat, set.firstDayOfWeek.c_str(), set.firstWeekOfYear,
                                           set.lenientDateTimes, 12, set.strictNumericChecking,
                                           set.messagingStandard, nullptr));
    else
        f.dateTimeReader.reset(new (std::nothrow) DataCnv());
    if (!f.dateTimeReader) allocationFailed(this, "CLumoWriterFormatter::dateTimeReader");
    return *f.dateTimeReader;
}

void CLumoWriterFormatter::SetDateTimePropsInConverter()
{
    if (iDateTimeSet) return;
    const LumoMessageSetParameters& p = getParameters();
    getDataConverter()->setDateTimeProperties(p.centuryWindow, p.timeZoneId, p.firstDayOfWeek, p.firstWeekOfYear,
                                              true, false);
    iDateTimeSet = true;
}

int64_t CLumoWriterFormatter::GetBooleanLength(int tagIndex) const
{
    if (tagIndex == -1) return 0;
    const LumoMessageSetParameters& p = getParameters();
    // The longer of the two representations is the room the field needs: "true" and "false" give
    // 5. The null representation counts if the element permits null, so one of 6 units raises the
    // result to 6 there and leaves it at 5 elsewhere.
    int64_t length = std::max(p.booleanTrue.length(), p.booleanFalse.length());
    if (iDict->prf_getSMDTagDefinition(tagIndex).GetNullPermitted())
        length = std::max<int64_t>(length, p.booleanNull.length());
    LUMO_WRITER_RECORD(DebugTrace, this, "CLumoWriterFormatter::GetBooleanLength")
        << tagIndex << static_cast<long long>(length) << VornLog::FastItem::end;
    return length;
}

// The null representation is compared whether or not an element permits null, which is stricter
// than GetBooleanLength.
bool CLumoWriterFormatter::IsBooleanSameLength() const
{
    const LumoMessageSetParameters& p = getParameters();
    return p.booleanNull.length() == p.booleanFalse.length() && p.booleanFalse.length() == p.booleanTrue.length();
}

// --- held-back markup --------------------------------------------------------------------------

void CLumoWriterFormatter::PushUncommittedSpecialString(const LumoMarkupView& view, bool suppressible)
{
    // Holds a markup back until it is known whether data follows. A later flush writes it, and a
    // clear or a flush may blank it first. It takes the current iLevel with it, so the level must
    // be right at the time of the push.
    const uint32_t n = view.length;
    if (n == 0) return;
    const MarkupString& markup = *view.markup;
    const VornWstring& text = markup.getValue();
    LUMO_WRITER_RECORD(DebugTrace, this, "CLumoWriterFormatter::PushUncommittedSpecialString")
        << text << suppressible << iLevel << VornLog::FastItem::end;
    const unsigned short* units = view.units;
    if (iUncommittedCount > 0) {
        UncommittedSpecialString& last = iUncommitted[static_cast<size_t>(iUncommittedCount - 1)];
        // A run of the same markup takes one entry: three delimiters for absent elements of one
        // level become a single entry with repeat 3.
        if (sameEntry(last, markup, units, n, iLevel, suppressible)) {
            ++last.repeat;
            return;
        }
    }
    if (static_cast<size_t>(iUncommittedCount) == iUncommitted.size())
        iUncommitted.resize(iUncommitted.size() + UNCOMMITTED_STEP);
    UncommittedSpecialString& entry = iUncommitted[static_cast<size_t>(iUncommittedCount)];
    if (n > UncommittedSpecialString::kInlineUnits)
        entry.longText = text;
    else
        for (uint32_t i = 0; i < n; ++i) entry.units[i] = units[i];
    // Raised after the copy of a long text, the step above that can run out of memory, so a
    // failure there leaves no half-filled entry within the count.
    ++iUncommittedCount;
    entry.length = n;
    entry.flags = markup.getFlags();
    entry.index = markup.getIndexIntoSSTable();
    entry.blank = false;
    entry.level = iLevel;
    entry.suppressible = suppressible;
    entry.repeat = 1;
}

void CLumoWriterFormatter::PushAndCommitSpecialString(const MarkupString& markup, bool suppressible)
{
    // Empty markup returns before the flush, so whatever is held back stays held back. Otherwise
    // the flush writes the earlier entries first and this one last, which keeps their order.
    if (markup.getValue().length() == 0) return;
    PushUncommittedSpecialString(markup, suppressible);
    FlushUncommittedSpecialStrings();
}

// The entry keeps its slot so that the index loops over the list stay valid. It leaves the list
// when a flush sets the count to 0.
void CLumoWriterFormatter::blankUncommitted(UncommittedSpecialString& entry) { entry.blank = true; }

void CLumoWriterFormatter::flushUncommitted()
{
    if (iUncommittedCount > 0) {
        // A deeper suppressible entry gives way to different markup of a
        // shallower level that follows it.
        int32_t last = iUncommittedCount - 1;
        // Runs from the end, comparing an entry with the nearest later one this pass has kept.
        // With ":" at level 3, "+" at level 2 and "'" at level 1, the first two suppressible, "+"
        // gives way to "'", and then ":" is measured against "'" as well and goes too. An entry
        // with the same text as the later one stays, as does one of the same level.
        for (int32_t i = iUncommittedCount - 2; i >= 0; --i) {
            UncommittedSpecialString& entry = iUncommitted[static_cast<size_t>(i)];
            const UncommittedSpecialString& after = iUncommitted[static_cast<size_t>(last)];
            if (entry.suppressible && entry.level > after.level && !conflicting(entry, after))
                blankUncommitted(entry);
            else
                last = i;
        }
        // The count goes to 0 first: a failure while writing leaves no entry
        // to be written a second time.
        const int32_t count = iUncommittedCount;
        iUncommittedCount = 0;
        // The markup right after a service string's value is the one that
        // ended the value where the file is read, before the characters
        // changed: its first occurrence is written in its earlier form.
        const std::vector<MarkupString>* before = markupJustBefore();
        for (int32_t i = 0; i < count; ++i) {
            const UncommittedSpecialString& entry = iUncommitted[static_cast<size_t>(i)];
            if (entry.blank || entry.length == 0) continue;
            if (iExpectedTag.at >= 0) checkExpectedTag(entry.text(), entry.length);
            int32_t r = 0;
            // Applies to the first entry that is written and then ends, whether or not a form was
            // found. If the delimiter was "+" before the service string and is "*" now, an entry
            // with repeat 3 comes out as "+**". An entry without a table index is written in its
            // present form.
            if (before) {
                if (entry.index >= 0 && static_cast<size_t>(entry.index) < before->size()) {
                    const MarkupString& earlier = (*before)[static_cast<size_t>(entry.index)];
                    writeMarkup(earlier.getValue().c_str(), earlier.getValue().length(), earlier.containsHexValue());
                    r = 1;
                }
                before = nullptr;
            }
            for (; r < entry.repeat; ++r) writeMarkup(entry.text(), entry.length, entry.isHex());
        }
    }
    if (iUncommitted.size() > UNCOMMITTED_STEP) {
        iUncommitted.resize(UNCOMMITTED_STEP);
        iUncommitted.shrink_to_fit();
    }
}

// Answers once for each service string: the note is dropped by the call itself. The position test
// turns it down if counted text was written after the value, since the markup would then no longer
// be the one that ended it.
const std::vector<MarkupString>* CLumoWriterFormatter::markupJustBefore()
{
    if (iFrames.empty()) return nullptr;
    Frame& f = top();
    if (f.markupBeforeAt < 0) return nullptr;
    // Only what comes first after the value; text written since ends it.
    const bool next = f.markupBeforeAt == iWrittenCount;
    f.markupBeforeAt = -1;
    return next ? &f.markupBefore : nullptr;
}

void CLumoWriterFormatter::ClearUncommittedSpecialStrings(const MarkupString& markup)
{
    if (iUncommittedCount == 0) return;
    const VornWstring& text = markup.getValue();
    const unsigned short* units = text.c_str();
    const uint32_t n = text.length();
    const bool hex = markup.containsHexValue();
    // Blanks the suppressible entries of this level and of deeper ones, and leaves those of
    // shallower levels for their own nodes. At level 2 with "'" passed in, a "+" of level 2 and a
    // ":" of level 3 go, while a "+" of level 1 stays. An entry equal to the markup passed in
    // stays too.
    for (int32_t i = iUncommittedCount - 1; i >= 0; --i) {
        UncommittedSpecialString& entry = iUncommitted[static_cast<size_t>(i)];
        if (entry.suppressible && entry.level >= iLevel && !conflicting(entry, units, n, hex))
            blankUncommitted(entry);
    }
}

bool CLumoWriterFormatter::AreConflictingSpecialStrings(const MarkupString& a, const MarkupString& b) const
{
    if (a.getValue().length() == 0 || b.getValue().length() == 0) return false;
    // Equal texts are not the same string if just one is hexadecimal: that one stands for bytes,
    // the other for characters.
    if (a.containsHexValue() != b.containsHexValue()) return false;
    return a.getValue() == b.getValue();
}

// Writes a tag and the separator after it. A tag is data, so the markup held back before it is due
// now, and it is flushed even if the tag turns out to be empty. An empty tag gets no separator.
void CLumoWriterFormatter::WriteTag(const unsigned short* tag, unsigned int n, const LumoMarkupView& tagDataSeparator)
{
    FlushUncommittedSpecialStrings();
    if (n == 0) return;
    appendText(tag, n);
    if (tagDataSeparator.length == 0) return;
    // The check comes after the tag's text and before the separator, so that the written count
    // covers exactly the units a parse would read as the tag.
    if (iExpectedTag.at >= 0) checkExpectedTag(tagDataSeparator.units, tagDataSeparator.length);
    // Hexadecimal markup stands for bytes here as everywhere else: written
    // as its text it would not read back.
    writeMarkup(tagDataSeparator.units, tagDataSeparator.length, tagDataSeparator.markup->containsHexValue());
}

void CLumoWriterFormatter::WriteGroupTerminator(const MarkupString& terminator, int tagIndex, int64_t groupStart)
{
    // Lowered before anything else, even without a terminator. The entries are compared with the
    // level outside the group, and the terminator is pushed at that level.
    --iLevel;
    if (terminator.getValue().length() == 0) return;
    if (iUncommittedCount > 0) {
        UncommittedSpecialString& last = iUncommitted[static_cast<size_t>(iUncommittedCount - 1)];
        // A last entry of the outer level means nothing of the group has been written since. If
        // its repeat is 2, equal markup was pushed just before it, so one occurrence goes with the
        // group and the other stays held back.
        if (last.level == iLevel) {
            // The group opened and closed with nothing in it: its held-back
            // markup and its terminator go together.
            if (last.repeat > 1)
                --last.repeat;
            else
                blankUncommitted(last);
            return;
        }
    }
    PushAndCommitSpecialString(terminator, true);
    // Hexadecimal markup goes out as bytes that the written count does not include, and its text
    // is not what a reader sees. Neither the length test nor the line-break test below would mean
    // anything for it, so the end is noted with an empty text.
    if (terminator.containsHexValue()) {
        segmentEnded(VornWstring());
        return;
    }
    // A group begun at a segment's start that holds only its terminator: an
    // HL7 segment whose tag the host emptied is an empty line, which the
    // parse passes by as layout, and the blanks of a segment after it with
    // it. (A service segment's terminator after the one its value ends with,
    // as UNA's line break, ends a group begun before that end.)
    const VornWstring& text = terminator.getValue();
    // The count already includes the terminator. If the last segment ended at 40, this group began
    // at 40 and the count is now 41, a one-unit terminator is all the segment holds; it is refused
    // if that text reads as layout. One unit of data would make the difference 2 and let it pass.
    if (groupStart >= iGroupEndAt && iWrittenCount - iGroupEndAt == text.length() &&
        readsAsLayout(text.c_str(), text.length()))
        VORN_THROW(VornParserException, this, "CLumoWriterFormatter::WriteGroupTerminator", CP_LUMO_WRITER_ERROR,
                   "A segment that holds nothing before its line break would read back as layout",
                   GetTraceTagName(tagIndex));
    segmentEnded(text);
}

void CLumoWriterFormatter::expectTagAfterValue(int64_t units, const VornWstring& separator,
                                               const VornWstring& terminator, bool skipsEmpty, int tagIndex)
{
    // The last units of the value just written stand behind its terminator, where a parse looks
    // for a tag, so the place lies that far back. With 100 units written and 2 of them behind the
    // terminator it is 98. The next markup written settles the question in checkExpectedTag.
    iExpectedTag.at = iWrittenCount - units;
    iExpectedTag.separator = separator;
    iExpectedTag.terminator = terminator;
    iExpectedTag.skipsEmpty = skipsEmpty;
    iExpectedTag.tagIndex = tagIndex;
}

bool CLumoWriterFormatter::splitSegmentEmpty() const
{
    // A length of 0 or more was known when the segment was noted and decides alone. A negative one
    // means the text is still to come, so the segment is empty as long as the written count has
    // not passed textFrom.
    if (iSplitSegment.textLength >= 0) return iSplitSegment.textLength == 0;
    return iWrittenCount <= iSplitSegment.textFrom;
}

void CLumoWriterFormatter::noteSplitSegment(const void* level, const unsigned short* tag, size_t n,
                                            const VornWstring& separator, int tagIndex, const PWFData& value,
                                            int64_t textFrom, int64_t textLength)
{
    if (hasSplitSegment(level)) return;  // the first one only: the parse stands after it then
    iSplitSegment.level = level;
    iSplitSegment.textFrom = textFrom;
    iSplitSegment.textLength = textLength;
    // Tag and separator are joined in the form readsAsMember takes as its question. The level
    // pointer serves as an identity for comparison and is not followed here.
    iSplitSegment.text.assign(tag, tag + n);
    iSplitSegment.text.insert(iSplitSegment.text.end(), separator.c_str(), separator.c_str() + separator.length());
    iSplitSegment.tagIndex = tagIndex;
    // Held for the text of a later exception; the limit of 256 units keeps a large value from
    // being carried along for it.
    iSplitSegment.shown.assignInternal(value.getStringValue(),
                                       static_cast<unsigned int>(std::min<int64_t>(value.getStringLength(), 256)), 0);
}

void CLumoWriterFormatter::refuseSplitSegment()
{
    // Index and text are taken out before the note is cleared, because the exception still needs
    // them. Clearing comes before the throw, so the refused segment is not left noted.
    const int tagIndex = iSplitSegment.tagIndex;
    const VornWstring shown = iSplitSegment.shown;
    clearSplitSegment();
    VORN_THROW(VornParserException, this, "CLumoWriterFormatter::refuseSplitSegment", CP_LUMO_WRITER_ERROR,
               kSplitSegmentNotRead, GetTraceTagName(tagIndex), shown);
}

void CLumoWriterFormatter::checkExpectedTag(const unsigned short* markup, uint32_t n)
{
    // The distance covers the value's tail and whatever was written after it. With the place at
    // 98, a count of 100 after the value and a tag of 3 units, it is 5 when the separator arrives,
    // and readsTag is asked about 5 units. The place is reset first, so a value is checked against
    // one markup.
    const int64_t units = iWrittenCount - iExpectedTag.at;
    iExpectedTag.at = -1;
    const auto is = [&](const VornWstring& text) {
        return text.length() == n && std::equal(markup, markup + n, text.c_str());
    };
    // A terminator alone is an empty segment, passed by where the parse
    // skips them: the tag is then due after it, where the writer writes one.
    if (units == 0 && iExpectedTag.skipsEmpty && is(iExpectedTag.terminator)) return;
    if (CLumoDictionaryInfo::readsTag(is(iExpectedTag.separator), static_cast<size_t>(units))) return;
    VORN_THROW(VornParserException, this, "CLumoWriterFormatter::checkExpectedTag", CP_LUMO_WRITER_ERROR,
               kNoTagAfterTerminator,
               GetTraceTagName(iExpectedTag.tagIndex));
}

void CLumoWriterFormatter::segmentEnded(const VornWstring& ending)
{
    // Notes where the last segment ended and whether a line break closed it; WriteGroupTerminator
    // measures the next segment from here. The last unit decides: "'\r\n" counts as a line break,
    // while an empty ending does not.
    iGroupEndAt = iWrittenCount;
    const unsigned int n = ending.length();
    iGroupEndTookLineBreak = n != 0 && (ending.c_str()[n - 1] == '\r' || ending.c_str()[n - 1] == '\n');
}

// --- paths -------------------------------------------------------------------------------------

void CLumoWriterFormatter::PushPath(int memberIndex, int tagIndex, int occurrence)
{
    LUMO_WRITER_RECORD(DebugEntry, this, "CLumoWriterFormatter::PushPath")
        << memberIndex << tagIndex << occurrence << VornLog::FastItem::end;
    // Opens a path entry for the item about to be written. The list grows by a step when full and
    // is not shrunk by a pop.
    if (static_cast<size_t>(iPathCount) == iPath.size()) iPath.resize(iPath.size() + PATH_STEP);
    PathStack& entry = iPath[static_cast<size_t>(iPathCount)];
    entry.memberIndex = memberIndex;
    entry.occurrence = occurrence;
    // The depth is the entry's index in a tree node's partial member path. A member without a tag
    // is a group and goes one deeper than the entry below it; an element starts over at -1. An
    // element, a group in it and a group in that give -1, 0 and 1. The first entry has nothing
    // below it and gets -1.
    entry.depth = tagIndex == -1 && memberIndex != -1 && iPathCount > 0
                      ? iPath[static_cast<size_t>(iPathCount - 1)].depth + 1
                      : -1;
    ++iPathCount;
}

void CLumoWriterFormatter::PopPath()
{
    if (iPathCount > 0) --iPathCount;
}

bool CLumoWriterFormatter::DoesItemHaveSameMemberPathPrefix(const FITreeIterator* it) const
{
    const int32_t topDepth = getTopPathDepth();
    // With no group open there is no prefix to keep, so even a null node matches.
    if (topDepth == -1) return true;
    if (!it) return false;
    const std::vector<FIPartialMember>& partial = it->getPartialMemberPath();
    if (partial.size() < static_cast<size_t>(topDepth) + 1) return false;
    // Walks down from the innermost group to the element that holds it, where the depth is
    // negative. With groups 5 (occurrence 0) and 8 (occurrence 1) open, the node's path must begin
    // with just those two pairs; it may go on deeper. A different occurrence counts as having left
    // the group.
    for (int32_t i = iPathCount - 1; i >= 0; --i) {
        const PathStack& entry = iPath[static_cast<size_t>(i)];
        if (entry.depth < 0) break;
        const FIPartialMember& item = partial[static_cast<size_t>(entry.depth)];
        if (entry.memberIndex != item.typeMemberIndex || entry.occurrence != item.occurrence) return false;
    }
    return true;
}

const PWFData& CLumoWriterFormatter::GetData(const FITreeIterator* it, size_t pathSize) const
{
    static const PWFData nothing;
    if (!it) return nothing;
    if (pathSize == kUnknownPathSize) pathSize = it->getPartialMemberPath().size();
    // A node that lies further inside groups than the current path reaches has no value here yet.
    // With 2 path entries, a partial path of 3 passes and one of 4 gives nothing. Such a node is
    // not marked as written, so its value can still be taken later.
    if (pathSize != 0 && static_cast<size_t>(iPathCount) + 1 < pathSize) return nothing;
    // Every value the writer puts out is taken here, on its way out.
    it->markValueWritten();
    return it->getData();
}

bool CLumoWriterFormatter::isARepeat(const FITreeIterator* it, int memberIndex, int tagIndex) const
{
    int32_t member = -1, tag = -1, type = -1;
    identify(it, member, tag, type);
    // Without a member index the tag decides, and with neither there is nothing to repeat. With a
    // member the tag is left out of the comparison, since identify reports a group by its member
    // with a tag of -1.
    if (memberIndex == -1) return tagIndex != -1 && tagIndex == tag;
    return member == memberIndex;
}

void CLumoWriterFormatter::identify(const FITreeIterator* it, int32_t& member, int32_t& tag, int32_t& type,
                                    size_t* pathSize) const
{
    member = tag = type = -1;
    if (pathSize) *pathSize = 0;
    if (!it) return;
    const std::vector<FIPartialMember>& partial = it->getPartialMemberPath();
    if (pathSize) *pathSize = partial.size();
    // The first path item below the open groups. If group 5 is open and the node's path is 5 then
    // 8, the item is 8: the next child is that group, described by its own row, and not yet the
    // node itself. Once the path is used up, the node's own indexes are returned.
    const size_t next = static_cast<size_t>(getTopPathDepth() + 1);
    if (next < partial.size()) {
        member = partial[next].typeMemberIndex;
        type = iDict->prf_getSMDTypeMemberDefinition(member).memberTypeIndex;
        return;
    }
    member = it->getMemberIndex();
    tag = it->getTagIndex();
    type = it->getTypeIndex();
}

// --- service strings ---------------------------------------------------------------------------

const MarkupString& CLumoWriterFormatter::convertFromMnemonic(const MarkupString& markup) const
{
    return top().view.resolve(markup);
}

bool CLumoWriterFormatter::UpdateFromServiceString(const _INTERPRET_EL_VALUE_TYPE& kind, const VornWstring& value,
                                                   const unsigned short* elementName)
{
    // The name is wrapped in a function so that the string is built if the name is asked for. A
    // null name becomes an empty one.
    return UpdateFromServiceString(kind, value,
                                   [elementName] { return elementName ? VornWstring(elementName) : VornWstring(); });
}

bool CLumoWriterFormatter::UpdateFromServiceString(const _INTERPRET_EL_VALUE_TYPE& kind, const VornWstring& value,
                                                   const std::function<VornWstring()>& nameOf, bool endedByMarkup)
{
    static const char* const function = "CLumoWriterFormatter::UpdateFromServiceString";
    LUMO_WRITER_RECORD(DebugEntry, this, function)
        << static_cast<int>(kind) << value << VornLog::FastItem::end;
    // A service string too short to hold the characters it sets would leave
    // the write with the set's own markup after it, while the header as
    // written (padded to its length) tells the parse other characters: the
    // file would read back as another tree.
    const unsigned int length = NXDSSMnemonicTranslator::serviceStringLength(kind);
    if (value.length() < length)
        VORN_THROW(VornParserException, this, function, CP_LUMO_INVALID_LEN_ERROR,
                   "Invalid Length associated with element", value, nameOf(), static_cast<int32_t>(length));
    // An X12 ISA's 103 characters and an EDIFACT UNA's six end with the
    // segment terminator they set: the next segment begins after them.
    if (kind == INTERPRET_X12_SERVICE_STRING || kind == INTERPRET_EDIFACT_SERVICE_STRING) segmentEnded(value);
    Frame& f = top();
    iTookServiceString = true;
    if (!f.translator) {
        f.translator.reset(new (std::nothrow) NXDSSMnemonicTranslator(owner()));
        if (!f.translator) allocationFailed(this, function);
    }
    // Raised before the update, so that settings taken under the old number count as stale even if
    // the update then fails or reports false.
    ++iSettingsGeneration;
    // On false the markup in force stays as it was.
    if (!f.translator->updateServiceStringMap(kind, value, nameOf)) return false;
    const prf_SSMarkupStringMap& table = f.dict->getSSMarkupStringMap();
    const int32_t count = table.getCount();
    f.markupBeforeAt = -1;
    if (endedByMarkup) {
        // Taken before the loop below overwrites the owned array. The source is that array if an
        // earlier service string already filled it, and the dictionary's table otherwise, so the
        // copy holds the markup the value was ended with.
        f.markupBefore.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            f.markupBefore[static_cast<size_t>(i)] =
                f.view.ownedInForce ? f.view.owned[static_cast<size_t>(i)] : table.getMarkupStringValue(i);
        f.markupBeforeAt = iWrittenCount;
    }
    // The first service string of a frame moves the view from the dictionary's table, which stays
    // unchanged, to an array of the frame's own. An array left from earlier use is taken again if
    // it is large enough.
    if (!f.view.ownedInForce) {
        const size_t room = static_cast<size_t>(count > 0 ? count : 1);
        if (f.view.ownedRoom < room) {
            f.view.owned.reset(new (std::nothrow) MarkupString[room]);
            if (!f.view.owned) allocationFailed(this, function);
            f.view.ownedRoom = room;
        }
        f.view.ownedInForce = true;
        f.view.count = count;
    }
    for (int32_t i = 0; i < count; ++i) {
        MarkupString& converted = f.view.owned[static_cast<size_t>(i)];
        // Starts from the placeholder form and not from the last converted one. The characters of
        // an earlier service string are no longer recognizable as placeholders, so a second one
        // could not replace them.
        f.translator->convertMarkupStringForServiceStrings(table.getPlaceholderMarkupStringValue(i), converted);
        // The markup a node pushes from here on says which one it is, for
        // the flush to find its form before this service string.
        converted.setIndexIntoSSTable(i);
    }
    f.params.decimalPoint = MarkupString();
    f.params.escapeCharacter = MarkupString();
    f.params.reservedCharacters = MarkupString();
    // The parameters hold markups already resolved, so without this step they would keep the
    // characters from before the service string.
    resolveServiceMarkups(f.params, f);
    return true;
}

// --- length references -------------------------------------------------------------------------

void CLumoWriterFormatter::SetupLengthReferences(int memberIndex, long long value)
{
    if (memberIndex < 0) return;
    const prf_LUMO_TYPEMEMBER_DEFINITION& row =
        iDict->getLumoTypeMemberDefinitions().get(static_cast<unsigned int>(memberIndex));
    if (!(row.flags & prf_LUMO_TYPEMEMBER_DEFINITION::IS_LENGTH_OF_ANOTHER_MEMBER)) return;
    // Filed under the member's id and not its row number, as GetLengthFromReference asks by id. A
    // later occurrence replaces the value, so the member measured gets the length written last
    // before it.
    iLengthReferences[iDict->prf_getSMDTypeMemberDefinition(memberIndex).memberId] = value;
}

int64_t CLumoWriterFormatter::GetLengthFromReference(int memberId) const
{
    auto found = iLengthReferences.find(memberId);
    // -1 says that no length was recorded. A recorded 0 is a real length and must not be taken for
    // that.
    return found == iLengthReferences.end() ? -1 : found->second;
}

// --- output ------------------------------------------------------------------------------------

void CLumoWriterFormatter::appendLongText(const unsigned short* units, int64_t n)
{
    // Empties the buffer first, which keeps the text in order and frees the full room. A text over
    // kPendingUnits goes straight to the text writer and a shorter one waits in the buffer. Both
    // are counted at once, so iWrittenCount runs ahead of the output buffer.
    flushText();
    if (n > static_cast<int64_t>(kPendingUnits)) {
        iTextWriter->appendStr(units, static_cast<int32_t>(n));
    } else {
        std::memcpy(iPending.data(), units, static_cast<size_t>(n) * sizeof(unsigned short));
        iPendingCount = static_cast<size_t>(n);
    }
    iWrittenCount += n;
}

void CLumoWriterFormatter::flushText()
{
    if (iPendingCount != 0) {
        iTextWriter->appendStr(iPending.data(), static_cast<int32_t>(iPendingCount));
        iPendingCount = 0;
    }
    // Runs even with nothing pending here, because the text writer may hold text of its own from
    // an earlier append.
    iTextWriter->flush();
}

void CLumoWriterFormatter::appendBytes(const void* bytes, int64_t n, bool counted)
{
    // Bytes go to the output past the text writer, so text written before them has to be out first
    // or it would land behind them.
    flushText();
    if (n > 0) iOutput->append(bytes, static_cast<int32_t>(n));
    if (counted) iWrittenCount += n;
}

void CLumoWriterFormatter::writeHexUnits(const unsigned short* units, uint32_t n)
{
    VornWstring text;
    text.assignInternal(units, n, 0);
    writeHexMarkup(text);
}

void CLumoWriterFormatter::writeHexMarkup(const VornWstring& text)
{
    // Room for every run at the code page's widest, shift bytes included.
    std::vector<unsigned char> bytes(static_cast<size_t>(getHexConverter()->getMaxMarkupBytes(text)) + 1);
    // The vector is sized for the widest case, and the extra byte keeps it from being empty. The
    // converter returns how many bytes it really used, and just those are appended.
    const int32_t n = getHexConverter()->convertMarkupStringToHex(text, bytes.data());
    // Passed as not counted: iWrittenCount stays where it was, so positions measured from it, such
    // as the end of the last segment, do not include hexadecimal markup.
    appendBytes(bytes.data(), n, false);
}
