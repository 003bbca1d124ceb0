// The worker's lifecycle (descriptor stack, frames of settings, message
// properties) and its parse driver.
#include "quillworker.h"

#include "bitstreammessages.h"
#include "fihandler.h"
#include "messageinfo.h"
#include "quillchoice.h"
#include "quillfield.h"
#include "quillmessage.h"
#include "quilltrace.h"
#include "textbufferreader.h"
#include "textbufferwriter.h"
#include "vornmemoryerror.h"
#include "fimessagetree.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// Message property keys, built when the library is loaded. The worker reads
// "ccsid", "encoding" and "subTreeBitStream".
const VornWstring KEY_CCSID = convertString(L"ccsid");
const VornWstring KEY_ENCODING = convertString(L"encoding");
const VornWstring KEY_SUB_TREE = convertString(L"subTreeBitStream");
const VornWstring KEY_MESSAGE_SET = convertString(L"messageset");
const VornWstring KEY_MESSAGE_TYPE = convertString(L"messagetype");
const VornWstring KEY_MESSAGE_FORMAT = convertString(L"messageformat");
const VornWstring KEY_ENCODING_FLAGS = convertString(L"encoding flags");

// An unset property comes back as the ABSENT marker. Testing for it keeps the marker from being
// written into the settings as if it were a real value.
bool present(int64_t value) { return value != MessageInfo::ABSENT; }

// A member path as error texts show it: each id in decimal and a blank.
std::string pathText(const std::vector<int32_t>* path)
{
    // The last id is followed by a blank too, so {5, 12} gives "5 12 ". A null path gives an empty
    // text.
    std::string text;
    if (path)
        for (int32_t id : *path) text += std::to_string(id) + " ";
    return text;
}

}  // namespace

// --- the input view ----------------------------------------------------------------

BitstreamBufferReader::BitstreamBufferReader(int32_t bytes, const unsigned char* first)
    : offset(0), length(bytes < 0 || !first ? 0 : bytes), data(first)
{
}

// The position must lie in 0 to length - 1: with length 10, position 9 gives the last byte and 10
// gives null. The constructor sets the length to 0 for a negative size or a null pointer, so every
// request then gives null. The bytes are not copied and must outlive the reader.
const void* BitstreamBufferReader::getData(int32_t at) const
{
    if (!data || at < 0 || at >= length) return nullptr;
    return data + at;
}

// On success available gets the bytes from the position to the end: length 10 and position 4 give
// 6. When null is returned it is left as it was, so test the pointer before using it.
const void* BitstreamBufferReader::getData(int32_t* available, int32_t at) const
{
    if (!data || at < 0 || at >= length) return nullptr;
    if (available) *available = length - at;
    return data + at;
}

// --- construction ------------------------------------------------------------------------

QuillWorker::QuillWorker(const VornNamedLogSource* owner)
    : VornOwnedLogSource(owner), iMessageCursor(nullptr), iHandler(nullptr), iMessageTree(nullptr), iMessageId(0),
      iMemberPathParse(false), iMemberPathRows{nullptr, nullptr}, iCurrentDescriptor(nullptr),
      iOutputBuffer(nullptr), iNodePending(false), iNodesTaken(0), iWriteNesting(0), iStopParse(false), iSubTreeMode(false), iValuesMessageId(0), iEndPending(false)
{
    // initializeParse replaces the message cursor only while this count is 1.
    iUseCount = 1;
    // The worker owns this context for its whole life, whether or not it is on the context stack.
    // The loops that unwind the stack therefore compare against it and call leavePath() instead of
    // deleting it.
    iSharedField.reset(new CField(this));
}

QuillWorker::~QuillWorker()
{
    // The contexts first: an embedded message context puts back the cursor it
    // replaced, which must still be there to be deleted once.
    abandonParse();
    delete iMessageCursor;
    iTextWriter.reset();
    // The text reader was built on the buffer reader's raw pointer, so it has to go first. The
    // shared field goes last, since abandonParse above still compares contexts with it.
    iTextReader.reset();
    iBufferReader.reset();
    iFrames.clear();
    iSharedField.reset();
}

// Can be called when no parse is running: the loops then find empty stacks and the remaining lines
// only clear state. iStopParse and the input readers are not reset here; parseFirst does that for
// a fresh parse.
void QuillWorker::abandonParse()
{
    iEndPending = false;
    iDirectField = nullptr;
    while (!iContextStack.empty()) {
        CContext* context = iContextStack.back();
        // Taken off before it is deleted, so that the stack does not hold a pointer to a context
        // whose destructor is running.
        iContextStack.pop_back();
        if (context == iSharedField.get()) context->leavePath();
        else delete context;
    }
    while (!iEmbeddedMessageStack.empty()) RestoreParentWorkerInfo();
    iMemberPath.clear();
    iTreePath.clear();
    iMemberPathParse = false;
    iMemberPathRows[0] = iMemberPathRows[1] = nullptr;
}

// Returns a reference, so callers need no null test of their own. Without a selected message it
// throws.
QuillDictionaryInfo::MsgCursor& QuillWorker::messageCursor()
{
    if (!iMessageCursor) QUILL_INTERNAL_ERROR(this, "QuillWorker::messageCursor", "No message selected.");
    return *iMessageCursor;
}

// --- descriptors -------------------------------------------------------------------------

const DictionaryInfo* QuillWorker::getWireFormatDescriptor() const
{
    QuillTraceScope trace(this, "QuillWorker::getWireFormatDescriptor");
    return iDescriptorStack.empty() ? nullptr : iDescriptorStack.back();
}

// The descriptor is pushed even if it is null or not a QuillDictionaryInfo. The cast then leaves
// iCurrentDescriptor null, which initializeParse and initializeWrite refuse, while release still
// finds one entry to pop for this call.
void QuillWorker::setWireFormatDescriptor(const DictionaryInfo* descriptor)
{
    QuillTraceScope trace(this, "QuillWorker::setWireFormatDescriptor");
    iDescriptorStack.push_back(descriptor);
    iCurrentDescriptor = dynamic_cast<const QuillDictionaryInfo*>(descriptor);
}

// Undoes one setWireFormatDescriptor and makes the descriptor below it current again. Example:
// with frames at depths 1 and 2, going from two descriptors to one drops the frame of depth 2, and
// the settings of depth 1 are on top again.
void QuillWorker::release(bool deleteWorker)
{
    if (!iDescriptorStack.empty()) {
        iDescriptorStack.pop_back();
        iCurrentDescriptor =
            iDescriptorStack.empty() ? nullptr : dynamic_cast<const QuillDictionaryInfo*>(iDescriptorStack.back());
    }
    // The frames of the descriptor push just undone; a descriptor pushed for
    // an embedded message without an initialisation of its own made none.
    while (!iFrames.empty() && iFrames.back().depth > iDescriptorStack.size()) iFrames.pop_back();
    // This must be the last statement, since no member may be touched after it. It also means that
    // a worker released this way must have been created with new.
    if (deleteWorker) delete this;
}

void QuillWorker::setFIHandler(FIHandler* handler)
{
    QuillTraceScope trace(this, "QuillWorker::setFIHandler");
    iHandler = handler;
}

FIHandler* QuillWorker::getFIHandler() const
{
    QuillTraceScope trace(this, "QuillWorker::getFIHandler");
    return iHandler;
}

const FIMessageTree* QuillWorker::getFIMessageTree() const
{
    QuillTraceScope trace(this, "QuillWorker::getFIMessageTree");
    return iMessageTree;
}

void QuillWorker::setFIMessageTree(const FIMessageTree* tree)
{
    QuillTraceScope trace(this, "QuillWorker::setFIMessageTree");
    iMessageTree = tree;
}

// --- settings ----------------------------------------------------------------------------

std::unique_ptr<QUILL_PROJECT_INFO> QuillWorker::settingsCopy() const
{
    // iCurrentDescriptor is used without a test, so callers check it first, as both initialise
    // methods do. The result is a separate copy because message properties are written over it,
    // while the descriptor's own settings must stay unchanged for later messages.
    std::unique_ptr<QUILL_PROJECT_INFO> copy(new QUILL_PROJECT_INFO);
    std::memset(static_cast<void*>(copy.get()), 0, sizeof *copy);
    std::memcpy(static_cast<void*>(copy.get()), &iCurrentDescriptor->getProjectInfo(), sizeof *copy);
    return copy;
}

void QuillWorker::applyMessageProperties(QUILL_PROJECT_INFO& settings, const MessageInfo& info)
{
    const int64_t ccsid = info.getPropertyAsInteger(KEY_CCSID);
    // Only the low 32 bits are kept: 0x1000004B8 becomes 0x4B8, which is 1208. Without the
    // property the code page of the descriptor stays.
    if (present(ccsid)) settings.CodePage = static_cast<int32_t>(static_cast<uint64_t>(ccsid) & 0xFFFFFFFFu);
    const int64_t encoding = info.getPropertyAsInteger(KEY_ENCODING);
    if (present(encoding)) {
        // One number sets three fields, each from a hex digit of its own. 0x311 gives Endian 'B',
        // FloatFormat 'S' and PkDcmlByteOrd 'B'; 0x222 gives 'L', 'I' and 'L'. A digit other than
        // the one tested for, zero included, selects the second letter.
        settings.Endian = (encoding & 0xF) == 1 ? 'B' : 'L';
        settings.FloatFormat = (encoding & 0xF00) == 0x300 ? 'S' : 'I';
        settings.PkDcmlByteOrd = (encoding & 0xF0) == 0x10 ? 'B' : 'L';
    }
}

std::unique_ptr<DataCnv> QuillWorker::converterFor(const QUILL_PROJECT_INFO& s)
{
    // The two letters fall back differently: an Endian other than 'L' counts as big, a FloatFormat
    // other than 'I' as S390. An empty time zone or first day of the week is passed as null, and
    // StrictDateTime is handed over inverted.
    return std::unique_ptr<DataCnv>(new DataCnv(
        s.CodePage, s.Endian == 'L' ? ENDIAN_LITTLE : ENDIAN_BIG, s.FloatFormat == 'I' ? FLOAT_IEEE : FLOAT_S390,
        s.CenturyWindow, s.TimeZoneID[0] ? s.TimeZoneID : nullptr, s.UseInputUTCFormatOnOutput != 0,
        s.FirstDayfWeek[0] ? s.FirstDayfWeek : nullptr, s.FirstWeekOfYear, s.StrictDateTime == 0, s.PackedPositive,
        false, MSG_STANDARD_NONE, nullptr));
}

void QuillWorker::installFrame(std::unique_ptr<QUILL_PROJECT_INFO> settings, std::unique_ptr<DataCnv> converter)
{
    // A frame is tied to the depth of the descriptor stack at which it was made. Initialising
    // twice at depth 1 renews that one frame, while initialising at depth 2 pushes a second, which
    // release later removes by comparing depths.
    const size_t depth = iDescriptorStack.size();
    if (!iFrames.empty() && iFrames.back().depth == depth) {
        Frame& frame = iFrames.back();
        frame.settings = std::move(settings);
        // A converter that converts as the new one would stays, with what it
        // has built up (code-page map, date patterns and their date library
        // objects), instead of being made again for every message.
        if (!frame.converter || !frame.converter->hasSameSettings(*converter)) frame.converter = std::move(converter);
        return;
    }
    iFrames.push_back(Frame{depth, std::move(settings), std::move(converter)});
}

void QuillWorker::noFrame() const
{
    // Reported under the name of topFrame, so that the error points to the access to the settings
    // and not to this helper.
    QUILL_INTERNAL_ERROR(this, "QuillWorker::topFrame", "No settings: initializeParse or initializeWrite first.");
}

void QuillWorker::initializeParse(int32_t messageId, MessageInfo* info, int32_t) try
{
    static const char* const function = "QuillWorker::initializeParse";
    if (quillTraceActive()) VornLog::FastEntryItem(this, function, true) << messageId << VornLog::FastItem::end;
    if (!iCurrentDescriptor)
        VORN_THROW(VornParserException, this, function, CP_QUILL_DESC_NOT_LOADED,
                   "An Attempt was made to parse/write but no descriptor was loaded for the Quill worker", "Quill");
    // With any other count the unfinished parse and the cursor stay as they are, and messageId is
    // used for nothing but the entry record. The found() check further down then looks at the
    // cursor that was already there.
    if (iUseCount == 1) {
        // A parse left unfinished goes first: its embedded message contexts
        // hold cursors that refer to the one about to be replaced.
        abandonParse();
        // The new cursor is built and positioned before the old one is deleted. If either step
        // throws, iMessageCursor still points to a live object and the unique_ptr frees the new
        // one.
        std::unique_ptr<QuillDictionaryInfo::MsgCursor> cursor(new QuillDictionaryInfo::MsgCursor(iCurrentDescriptor));
        cursor->SetMessage(messageId);
        iMessageId = messageId;
        delete iMessageCursor;
        iMessageCursor = cursor.release();
    }
    std::unique_ptr<QUILL_PROJECT_INFO> settings = settingsCopy();
    if (!iMessageCursor || !iMessageCursor->found()) {
        // The frame still goes in, so that the host's release undoes this
        // initialisation and no other.
        const VornWstring project = VornWstring(settings->PrjId);
        // The project id was copied out just above because the settings are moved into the frame
        // below, while the error text still needs it.
        std::unique_ptr<DataCnv> converter = converterFor(*settings);
        installFrame(std::move(settings), std::move(converter));
        VORN_THROW(VornParserException, this, function, E_RekP_REKQuillMsgIdNotInQuillFile,
                   "Message Id not in Quill File", 0, function, project);
    }
    // Must come before converterFor, which takes the code page, byte order and float format from
    // the settings when it builds the converter.
    if (info) applyMessageProperties(*settings, *info);
    std::unique_ptr<DataCnv> converter = converterFor(*settings);
    installFrame(std::move(settings), std::move(converter));
    if (info && info->getPropertyAsInteger(KEY_SUB_TREE) > 0) iSubTreeMode = true;
    if (quillTraceActive()) VornLog::FastExitItem(this, function, true) << VornLog::FastItem::end;
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "QuillWorker::initializeParse", QUILL_MEMORY_ERROR);
}

void QuillWorker::initializeWrite(MessageInfo* info, const BitstreamBuffer*, const MessageInfo*, bool* done) try
{
    static const char* const function = "QuillWorker::initializeWrite";
    if (quillTraceActive()) VornLog::FastEntryItem(this, function, true) << VornLog::FastItem::end;
    // Set on entry, so a caller that passed the pointer sees true even if the initialisation fails
    // below.
    if (done) *done = true;
    if (!iCurrentDescriptor)
        VORN_THROW(VornParserException, this, function, CP_QUILL_DESC_NOT_LOADED,
                   "An Attempt was made to parse/write but no descriptor was loaded for the Quill worker", "Quill");
    std::unique_ptr<QUILL_PROJECT_INFO> settings = settingsCopy();
    // With a MessageInfo the enclosing settings are not consulted: a property it lacks keeps the
    // descriptor's value.
    if (info) {
        applyMessageProperties(*settings, *info);
    } else if (!iFrames.empty()) {
        // An embedded message written under the enclosing message's settings.
        const QUILL_PROJECT_INFO& outer = *iFrames.back().settings;
        // Only these four fields are inherited; the others, such as the time zone and the century
        // window, stay those of the current descriptor. They are copied by value before
        // installFrame, which may replace the settings that outer refers to.
        settings->CodePage = outer.CodePage;
        settings->Endian = outer.Endian;
        settings->FloatFormat = outer.FloatFormat;
        settings->PkDcmlByteOrd = outer.PkDcmlByteOrd;
    }
    std::unique_ptr<DataCnv> converter = converterFor(*settings);
    installFrame(std::move(settings), std::move(converter));
    if (info && info->getPropertyAsInteger(KEY_SUB_TREE) > 0) iSubTreeMode = true;
    if (quillTraceActive()) VornLog::FastExitItem(this, function, true) << VornLog::FastItem::end;
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "QuillWorker::initializeWrite", QUILL_MEMORY_ERROR);
}

// --- the parse driver --------------------------------------------------------------------

int32_t QuillWorker::parse(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, int32_t rootId,
                           int32_t second)
{
    QuillTraceScope trace(this, "QuillWorker::parse");
    // The first result has to be counted too, because a member-path parse runs entirely inside
    // parseFirst and leaves hasNext() false. The sum is kept in 64 bits and narrowed only on
    // return.
    int64_t total = parseFirst(buffer, memberPath, false, rootId, second);
    while (hasNext()) total += parseNext();
    return static_cast<int32_t>(total);
}

int32_t QuillWorker::parseFirst(const BitstreamBuffer* buffer, std::vector<int32_t>* memberPath, bool resume,
                                int32_t rootId, int32_t) try
{
    static const char* const function = "QuillWorker::parseFirst";
    QuillTraceScope trace(this, function);
    try {
        if (!buffer)
            VORN_THROW(VornParserException, this, function, E_RekP_REKQuillInvalidBuffer, "Quill Invalid Buffer", 0,
                       function);
        if (resume) {
            iStopParse = false;
            if (iEmbeddedMessageStack.empty())
                QUILL_INTERNAL_ERROR(this, function, "Embedded message worker info stack Error.");
            if (!iBufferReader || iContextStack.empty()) QUILL_INTERNAL_ERROR(this, function, "No parse to resume.");
            // The host parsed the embedded bytes; the new buffer only says how
            // many are left after them.
            int64_t offset = static_cast<int64_t>(iBufferReader->length) - buffer->getLength();
            // With 100 bytes of input and a new buffer of 30, parsing goes on at offset 70. A new
            // buffer longer than the input would give a negative offset and is taken as 0; the
            // next line likewise holds the offset at the end of the input.
            if (offset < 0) offset = 0;
            if (offset > iBufferReader->length) offset = iBufferReader->length;
            iBufferReader->offset = static_cast<int32_t>(offset);
            iEndPending = false;
            // Only end() is called, not start() and parse(), since the content of the context on
            // top has been dealt with by the host. The ends this makes due follow at once.
            iContextStack.back()->end();
            runPendingEnds();
        } else {
            // These checks stand before abandonParse, so a call refused here leaves the contexts
            // of an earlier parse untouched.
            if (!iHandler) QUILL_INTERNAL_ERROR(this, function, "No event handler: setFIHandler first.");
            if (!iCurrentDescriptor || !iMessageCursor) QUILL_INTERNAL_ERROR(this, function, "Parse not initialised.");
            topFrame();
            // A fresh parse starts from nothing an earlier one left behind,
            // a stop for a refused embedded message included.
            abandonParse();
            iStopParse = false;
            // A root id equal to the current message wins over sub-tree mode and over a given
            // path. Otherwise sub-tree mode starts at the row the path leads to. What remains is a
            // member-path parse, and there memberPath cannot be null.
            const bool wholeMessage = (!iSubTreeMode && !memberPath) || rootId == iMessageId;
            // The values fields of this message produced: a member-path parse
            // of the message parsed last may refer to them, nothing else.
            if (wholeMessage || iSubTreeMode || iValuesMessageId != iMessageId) iReferencedValues.clear();
            iValuesMessageId = iMessageId;

            // Grows with the input, but does not fall below the constant for a short or empty one.
            iZeroWidthLeft = std::max<int64_t>(buffer->getLength(), kZeroWidthOccurrences);
            iTextReader.reset();
            iBufferReader.reset(new BitstreamBufferReader(buffer->getLength(),
                                                          static_cast<const unsigned char*>(buffer->getData(0))));
            iTextReader.reset(new TextBufferReader(iBufferReader.get(), getCodePage(), getProjEndian(), nullptr));
            iOutputBuffer = nullptr;

            if (wholeMessage) {
                // The stack takes ownership of the context. Nothing drives it yet: its start,
                // parse and end are called from parseNext.
                iContextStack.push_back(new CMessage(this, nullptr, owner(), 0));
            } else if (iSubTreeMode) {
                iContextStack.push_back(new CMessage(this, nullptr, owner(), getRowOfRoot(memberPath), false));
            } else {
                ParseMemberPath(memberPath);
            }
        }
    } catch (const VornRecoverableException& e) {
        iEndPending = false;
        VORN_THROW(VornParserException, this, function, E_RekP_REKQuillGeneralError, "Quill General Error", 0,
                   function, VornWstring(getTraceMessageName()), e);
    } catch (...) {
        iEndPending = false;
        // Reached by whatever is not a VornRecoverableException, std::bad_alloc included. The bare
        // throw keeps the exception's type, so the handler of the function's own try block still
        // recognises a memory failure.
        VornLog::writeTrace(this, function, "Unexpected exception caught. Rethrowing.");
        throw;
    }
    // This is the position in the input, not the number of bytes taken by this call: after a
    // resume it counts from the start of the input. For a member-path parse it already includes
    // what the nested parseNext calls consumed.
    return iBufferReader ? iBufferReader->offset : 0;
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "QuillWorker::parseFirst", QUILL_MEMORY_ERROR);
}

void QuillWorker::runPendingEnds()
{
    // The flag is cleared before the call, so that an end() which raises it again gets another
    // round for the context then on top. Three enclosing ends thus take three rounds of this loop,
    // not three nested calls.
    while (iEndPending) {
        iEndPending = false;
        if (!iContextStack.empty()) iContextStack.back()->end();
    }
}

int32_t QuillWorker::parseNext() try
{
    static const char* const function = "QuillWorker::parseNext";
    if (quillTraceActive()) VornLog::FastEntryItem(this, function, true) << VornLog::FastItem::end;
    const int32_t before = getCurOffset();
    iEndPending = false;
    try {
        if (iContextStack.empty()) QUILL_INTERNAL_ERROR(this, function, "No context to parse.");
        CContext* context = iContextStack.back();
        context->start();
        context->parse();
        // The context may delete itself, so it must not be used after this call. runPendingEnds
        // therefore looks at the stack afresh.
        context->end();
        runPendingEnds();
    } catch (const VornRecoverableException& e) {
        iEndPending = false;
        parseNextFailed(e);
    } catch (...) {
        iEndPending = false;
        VornLog::writeTrace(this, function, "Unexpected exception caught. Rethrowing.");
        throw;
    }
    // The difference of two offsets: from 120 to 134 gives 14. The pending ends have already run,
    // so bytes they took are included.
    const int32_t consumed = getCurOffset() - before;
    if (quillTraceActive()) VornLog::FastExitItem(this, function, true) << consumed << VornLog::FastItem::end;
    return consumed;
} catch (const std::bad_alloc&) {
    VORN_MEMORY_ERROR(this, "QuillWorker::parseNext", QUILL_MEMORY_ERROR);
}

void QuillWorker::parseNextFailed(const VornLog::ComplexItem& caught)
{
    static const char* const function = "QuillWorker::parseNext";
    // Without a context there is no element to name, so the general error is thrown with the
    // message name alone.
    if (iContextStack.empty())
        VORN_THROW(VornParserException, this, function, E_RekP_REKQuillGeneralError, "Quill General Error", 0,
                   function, VornWstring(getTraceMessageName()), caught);
    const uint32_t number = caught.messageNumber();
    if (number == CP_TXTBUF_INPUT_DATA_TOO_SHORT || number == E_RekP_REKQuillReadBufferOverflow) {
        // The input ended: inside an element that repeats to the end of the
        // bitstream that is an occurrence cut short.
        size_t found = iContextStack.size();
        while (found > 0 && iContextStack[found - 1]->repeatCount() >= 0) --found;
        // A negative repeatCount() marks an element that repeats to the end of the bitstream, and
        // found is one more than the index of the innermost such context. Counts of 1, -1, 0 from
        // bottom to top give found = 2; if there is none it reaches 0 and the ordinary parsing
        // error below applies.
        if (found > 0) {
            // Removes the contexts above the repeating one, so that it is on top when its index
            // and the trace names are read below.
            while (iContextStack.size() > found) {
                CContext* above = iContextStack.back();
                iContextStack.pop_back();
                if (above == iSharedField.get()) above->leavePath();
                else delete above;
            }
            // Reported counting from one: index 2 is occurrence 3.
            const int32_t occurrence = iContextStack.back()->repeatIndex() + 1;
            const VornWstring message = getTraceMessageName();
            const VornWstring element = getTraceElementName();
            const VornWstring path = getTraceFullParserPath();
            VORN_THROW(VornParserException, this, function, CP_QUILL_RPT_EOFBITSTRM_PARSE_ERROR,
                       "Quill Repeat to End Of Bitstream parsing error.", function, message, element, path, occurrence,
                       caught);
        }
    }
    // The contexts stay on the stack in this case. The next fresh parseFirst, write or the
    // destructor clears them through abandonParse.
    const VornWstring message = getTraceMessageName();
    const VornWstring element = getTraceElementName();
    const VornWstring path = getTraceFullParserPath();
    VORN_THROW(VornParserException, this, function, CP_QUILL_PARSE_ERROR, "Quill Parsing error", 0, function, message,
               element, path, getCurOffset(), caught);
}

bool QuillWorker::hasNext() const
{
    // False has two meanings: the stack is empty and the parse is over, or it was stopped and its
    // contexts are still there for parseFirst to resume.
    const bool more = !iStopParse && !iContextStack.empty();
    if (quillTraceActive()) {
        VornLog::FastEntryItem(this, "QuillWorker::hasNext", true) << VornLog::FastItem::end;
        VornLog::FastExitItem(this, "QuillWorker::hasNext", true) << more << VornLog::FastItem::end;
    }
    return more;
}

int32_t QuillWorker::getNumBytesParsed() const { return iBufferReader ? iBufferReader->offset : 0; }

const QUILL_ROW_INFO* QuillWorker::getRowOfRoot(const std::vector<int32_t>* path)
{
    static const char* const function = "QuillWorker::getRowOfRoot";
    QuillTraceScope trace(this, function);
    if (!path) QUILL_INTERNAL_ERROR(this, function, "Invalid member path to write", "");
    QuillDictionaryInfo::MsgCursor& cursor = messageCursor();
    // Walks down from the message's own row, one level for each id. The path {5, 9} finds the
    // child with Id 5 and then that child's child with Id 9; an empty path returns the message row
    // itself.
    const QUILL_ROW_INFO* row = cursor.GetMessageRow(0);
    for (int32_t id : *path) {
        // Checked first because the search below uses the first child without a null test.
        if (cursor.ChildCountOf(*row) <= 0)
            QUILL_INTERNAL_ERROR(this, function, "Invalid member path to write", pathText(path).c_str());
        const QUILL_ROW_INFO* child = cursor.GetFirstChild(*row);
        while (child->Id != id) {
            // An offset of 0 marks the last sibling. Without this test an unknown id would send
            // the search past the end of the list.
            if (child->NextSiblingOffset == 0)
                QUILL_INTERNAL_ERROR(this, function, "Invalid member path to write", pathText(path).c_str());
            child = cursor.GetNextSibling(child->RowNumber);
        }
        row = child;
    }
    return row;
}

namespace {

// The member-path parse's state in the worker, cleared however it ends.
class MemberPathScope {
public:
    MemberPathScope(bool& flag, const QUILL_ROW_INFO** rows, const QUILL_ROW_INFO* first, const QUILL_ROW_INFO* end)
        : iFlag(flag), iRows(rows)
    {
        iFlag = true;
        iRows[0] = first;
        iRows[1] = end;
    }
    ~MemberPathScope()
    {
        iFlag = false;
        iRows[0] = iRows[1] = nullptr;
    }
    MemberPathScope(const MemberPathScope&) = delete;
    MemberPathScope& operator=(const MemberPathScope&) = delete;

private:
    bool& iFlag;
    const QUILL_ROW_INFO** iRows;
};

}  // namespace

void QuillWorker::ParseMemberPath(std::vector<int32_t>* path)
{
    static const char* const function = "QuillWorker::ParseMemberPath";
    QuillTraceScope trace(this, function);
    const size_t n = path ? path->size() : 0;
    QuillDictionaryInfo::MsgCursor& cursor = messageCursor();
    // Copies of the rows the path leads through, the message's own first.
    std::vector<QUILL_ROW_INFO> rows(n + 1);
    std::memset(static_cast<void*>(rows.data()), 0, rows.size() * sizeof(QUILL_ROW_INFO));
    // Copies are needed because Repeating is changed in one of them below, and the row of the
    // dictionary must keep its value. rows[k] belongs to id k - 1 of the path, so rows[n] is the
    // target.
    rows[0] = *cursor.GetMessageRow(0);
    for (size_t k = 1; k <= n; ++k) {
        const int32_t id = (*path)[k - 1];
        if (cursor.ChildCountOf(rows[k - 1]) <= 0)
            QUILL_INTERNAL_ERROR(this, function, "Invalid member path to parse.", pathText(path).c_str());
        const QUILL_ROW_INFO* row = cursor.GetFirstChild(rows[k - 1]);
        while (row->Id != id) {
            if (row->NextSiblingOffset == 0)
                QUILL_INTERNAL_ERROR(this, function, "Invalid member path to parse.", pathText(path).c_str());
            row = cursor.GetNextSibling(row->RowNumber);
        }
        rows[k] = *row;
    }
    // The choice: from the last tagged row above the target on, the first
    // choice before the target.
    size_t from = 0;
    // Searches upwards from the row above the target and stops before row 0. The test k >= 1 also
    // keeps the unsigned counter from wrapping. If no row is tagged, from stays 0 and the message
    // row takes part in the search for a choice.
    for (size_t k = n > 0 ? n - 1 : 0; k >= 1; --k)
        if (rows[k].TagId != 0) {
            from = k;
            break;
        }
    // n + 1 stands for "none found". With n = 3 and a tag on row 1, only rows 1 and 2 are tried,
    // so a choice at row 0 is passed over. As k stays below n, rows[choice + 1] exists; an empty
    // path ends in the error below.
    size_t choice = n + 1;
    for (size_t k = from; k < n; ++k)
        if (rows[k].TypeComposition == QUILL_TC_CHOICE) {
            choice = k;
            break;
        }
    if (choice > n)
        QUILL_INTERNAL_ERROR(this, function, "Member path to parse does not contain a choice.", pathText(path).c_str());

    // Declared after rows, and so destroyed before it: the worker's two pointers are cleared
    // before the copies they point into are freed. The second pointer is one past the last row.
    MemberPathScope scope(iMemberPathParse, iMemberPathRows, &rows[choice], rows.data() + rows.size());
    rows[choice].Repeating = 1;
    std::unique_ptr<CChoice> parent(new CChoice(this, nullptr, &rows[choice], owner()));
    try {
        // Parsing starts at the branch of the choice that the path names. The choice itself is not
        // put on the stack, so parent keeps ownership of it and has to outlive the loop.
        iContextStack.push_back(parent->getChild(&rows[choice + 1]));
        while (hasNext()) parseNext();
    } catch (...) {
        // The contexts refer to the rows and the choice that go with this
        // call: nothing of them may stay on the stack.
        while (!iContextStack.empty()) {
            CContext* context = iContextStack.back();
            iContextStack.pop_back();
            if (context == iSharedField.get()) context->leavePath();
            else delete context;
        }
        throw;
    }
}

// --- the write driver ----------------------------------------------------------------------

void QuillWorker::abandonWrite()
{
    // Drops the write state and puts back the worker info saved for embedded messages, so that a
    // write which failed inside one does not start the next with leftovers.
    iNodePending = false;
    iWriteNesting = 0;
    while (!iEmbeddedMessageStack.empty()) RestoreParentWorkerInfo();
    iMemberPath.clear();
    iTreePath.clear();
}

int32_t QuillWorker::write(WritableBitstreamBuffer* buffer, const std::vector<int32_t>* path, int32_t pathMessageId) try
{
    static const char* const function = "QuillWorker::write";
    QuillTraceScope trace(this, function);
    try {
        if (!buffer)
            VORN_THROW(VornParserException, this, function, E_RekP_REKQuillInvalidBuffer, "Quill Invalid Buffer", 0,
                       function);
        // What an earlier parse or a failed write left goes first.
        abandonParse();
        abandonWrite();
        iOutputBuffer = buffer;
        iTextReader.reset();
        iBufferReader.reset();
        // The buffer may already hold data, and the result is only what this call adds: growth
        // from 40 to 65 returns 25.
        const int32_t before = buffer->getLength();
        iWriteCursor.reset(iMessageTree ? iMessageTree->getRootIterator() : FITreeIterator());
        if (iWriteCursor.isNull()) QUILL_INTERNAL_ERROR(this, function, "Received null tree iterator.");
        if (!iCurrentDescriptor) QUILL_INTERNAL_ERROR(this, function, "Write not initialised.");
        topFrame();
        // The message is identified by the tag of the tree's root node, which is why
        // initializeWrite takes no message id.
        iMessageId = iWriteCursor.getTagId();
        iReferencedValues.clear();
        iValuesMessageId = 0;
        // All three conditions are needed for a sub-tree write. Only then is pathMessageId used to
        // select the message and path to find the starting row; otherwise the root's own tag
        // selects the message and writing starts at its first row.
        const bool subTree = iSubTreeMode && path && iWriteCursor.getCategory() != 6;
        std::unique_ptr<QuillDictionaryInfo::MsgCursor> cursor(new QuillDictionaryInfo::MsgCursor(iCurrentDescriptor));
        cursor->SetMessage(subTree ? pathMessageId : iMessageId);
        delete iMessageCursor;
        iMessageCursor = cursor.release();
        if (!iMessageCursor->found())
            VORN_THROW(VornParserException, this, function, E_RekP_REKQuillMsgIdNotInQuillFile,
                       "Message Id not in Quill File", 0, function, VornWstring(getTraceProjectIdentifier()));
        const QUILL_ROW_INFO* rootRow = subTree ? getRowOfRoot(path) : nullptr;
        std::unique_ptr<CMessage> root(subTree ? new CMessage(this, nullptr, owner(), rootRow, false)
                                               : new CMessage(this, nullptr, owner(), 0));
        // Row 0 is the message itself, reached with an empty path. It is no member, so the paths
        // then start out empty as in a whole-message write.
        if (rootRow && rootRow->RowNumber != 0) {
            // The sub-tree's root node is its member's: the paths of the nodes
            // below it begin with that member, as the walk's expected paths
            // must.
            iMemberPath.push_back(rootRow->Id);
            iTreePath.push_back(rootRow->Id);
        }
        bool moveDown = true;
        root->write(moveDown);
        root.reset();
        iMemberPath.clear();
        iTreePath.clear();
        return iOutputBuffer->getLength() - before;
    } catch (const VornRecoverableException& e) {
        abandonWrite();
        VORN_THROW(VornParserException, this, function, E_RekP_REKQuillGeneralError, "Quill General Error", 0,
                   function, VornWstring(getTraceMessageName()), e);
    }
} catch (const std::bad_alloc&) {
    // This handler belongs to the function's own try block, so it also covers an allocation
    // failure in the inner block, whose only handler takes VornRecoverableException.
    VORN_MEMORY_ERROR(this, "QuillWorker::write", QUILL_MEMORY_ERROR);
}
