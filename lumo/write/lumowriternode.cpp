#include "lumowriternode.h"

#include "fitreeiterator.h"
#include "lumodictionaryinfo.h"
#include "lumowritercomplexnode.h"
#include "lumowritertrace.h"
#include "vornmessages.h"
#include "vornthrow.h"

#include <algorithm>
#include <vector>

namespace {

const unsigned short PLUS[2] = {'+', 0};
const unsigned short MINUS[2] = {'-', 0};
const unsigned short ISO_FORMAT[2] = {'I', 0};
const unsigned short AL3_PLACEHOLDER = '?';
// The kind of a node whose value is a data stream.
const int32_t DATA_STREAM_CATEGORY = 4;

unsigned int row(int index) { return static_cast<unsigned int>(index); }

// The sign texts of a row: an absent text is the sign the parse side reads
// for it too ("+", "-"). The data converter takes an empty text as "no
// sign", which would refuse every negative number.
const unsigned short* signText(const VornWstring& text, const unsigned short* fallback)
{
    return text.length() != 0 ? text.c_str() : fallback;
}

// The markup in force for the values of one leaf, told to the formatter
// for one write.
class MarkupInForce {
public:
    MarkupInForce(CLumoWriterFormatter* formatter, const LumoMarkupInForce* markup) : iFormatter(formatter)
    {
        iFormatter->setMarkupInForce(markup);
    }
    ~MarkupInForce() { iFormatter->setMarkupInForce(nullptr); }
    MarkupInForce(const MarkupInForce&) = delete;
    MarkupInForce& operator=(const MarkupInForce&) = delete;

private:
    CLumoWriterFormatter* iFormatter;
};

}  // namespace

// --- the node base ---------------------------------------------------------------------------------

CLumoWriterNode::CLumoWriterNode(const VornNamedLogSource* owner, CLumoWriterFormatter* formatter)
    : VornOwnedLogSource(owner),
      iFormatter(formatter),
      iTree(nullptr),
      iParent(nullptr),
      iTagIndex(-1),
      iMemberIndex(-1),
      iTypeIndex(-1),
      iMinOccurs(0),
      iMaxOccurs(1),
      iDataStream(false),
      iDict(nullptr)
{
}

CLumoWriterNode::~CLumoWriterNode() {}

void CLumoWriterNode::Write(int) {}
void CLumoWriterNode::WritePhantom(int) {}
void CLumoWriterNode::SetupRoot(FITreeIterator*) {}
int CLumoWriterNode::getLength() const { return 0; }
int CLumoWriterNode::getSeparationType() const { return -1; }

void CLumoWriterNode::initializeData(int memberIndex, int tagIndex, int typeIndex)
{
    iMemberIndex = memberIndex;
    iTagIndex = tagIndex;
    iTypeIndex = typeIndex;
    iDict = iFormatter->GetDict();
    if (memberIndex != -1) {
        const prf_SMD_TYPEMEMBER_DEFINITION& member = iDict->prf_getSMDTypeMemberDefinition(memberIndex);
        iMinOccurs = member.minOccurs;
        iMaxOccurs = member.maxOccurs;
    } else {
        iMinOccurs = 0;
        iMaxOccurs = 1;
    }
    iTagSet = false;
    iDelimiterSet = false;
    iDataStream = false;
    iMembers = typeIndex != -1 ? iFormatter->GetDictionaryIterator(typeIndex) : CLumoDictionaryIterator();
}

void CLumoWriterNode::finishData()
{
    if (!iTagSet && iTag.length() != 0) {
        iTag = VornWstring();
        tagChanged();
    }
    if (!iDelimiterSet && (iRepeatingElementDelimiter.getValue().length() != 0 ||
                           iRepeatingElementDelimiter.getFlags() != 0 ||
                           iRepeatingElementDelimiter.getIndexIntoSSTable() != -1))
        iRepeatingElementDelimiter = MarkupString();
    iTagSet = true;
    iDelimiterSet = true;
}

bool CLumoWriterNode::preparedWithCurrentDictionary() const { return iDict == iFormatter->GetDict(); }

bool CLumoWriterNode::writesDataStream(size_t pathSize) const
{
    if (!iTree) return false;
    if (pathSize == CLumoWriterFormatter::kUnknownPathSize) pathSize = iTree->getPartialMemberPath().size();
    if (pathSize > static_cast<size_t>(iFormatter->getTopPathDepth() + 1)) return false;
    LUMO_WRITER_RECORD(DebugTrace, this, "CLumoWriterFormatter::GetCategoryAndBitstream")
        << iTree->getCategory() << iTree->isBitStream() << VornLog::FastItem::end;
    return iTree->isBitStream() || iTree->getCategory() == DATA_STREAM_CATEGORY;
}

// --- the leaf node ---------------------------------------------------------------------------------

CLumoWriterLeafNode::CLumoWriterLeafNode(const VornNamedLogSource* owner, CLumoWriterFormatter* formatter)
    : CLumoWriterNode(owner, formatter)
{
}

int CLumoWriterLeafNode::getLength() const { return static_cast<int>(iProps.length); }

void CLumoWriterLeafNode::initializeLeafData()
{
    iProps.initialize();
    iSelfDefinedText = false;
    iTagPrepared = false;
}

int64_t CLumoWriterLeafNode::GetLengthValue()
{
    const prf_LUMO_TYPEMEMBER_DEFINITION& member = iDict->getLumoTypeMemberDefinitions().get(row(iMemberIndex));
    const int64_t length =
        member.lengthReference != 0 ? iFormatter->GetLengthFromReference(member.lengthReference) : member.length;
    LUMO_WRITER_RECORD(DebugTrace, this, "CLumoWriterLeafNode::GetLengthValue")
        << static_cast<long long>(length) << VornLog::FastItem::end;
    return length;
}

void CLumoWriterLeafNode::PopulateLeafData(bool isDataStream, bool isBaseType, bool isPhantom)
{
    static const char* const function = "CLumoWriterLeafNode::populateData";
    LUMO_WRITER_RECORD(DebugEntry, this, "CLumoWriterLeafNode::PopulateLeafData")
        << "isDataStream" << isDataStream << "isBaseType" << isBaseType << "isPhantom" << isPhantom
        << VornLog::FastItem::end;
    const bool member = iMemberIndex != -1;
    const prf_LUMO_TYPEMEMBER_DEFINITION* memberRow =
        member ? &iDict->getLumoTypeMemberDefinitions().get(row(iMemberIndex)) : nullptr;
    const prf_LUMO_TAG_DEFINITION* tagRow =
        !member && iTagIndex != -1 ? &iDict->getLumoTagDefinitions().get(row(iTagIndex)) : nullptr;
    const int32_t parentSeparation = iParent ? iParent->getSeparationType() : -1;
    iSetsLength = memberRow && (memberRow->flags & prf_LUMO_TYPEMEMBER_DEFINITION::IS_LENGTH_OF_ANOTHER_MEMBER);

    if (isDataStream) {
        iDataStream = true;
    } else {
        // 1. The logical type.
        auto typeLogicalType = [&]() -> int32_t {
            if (iTypeIndex < 0) throwInvalidDictIndex(function, "Type Index", iTypeIndex);
            return iDict->prf_getSMDTypeDefinition(iTypeIndex).GetLogicalType();
        };
        if (isBaseType && iParent)
            iProps.logicalType = iParent->getBaseLogicalType();
        else if (!member)
            iProps.logicalType = iTagIndex == -1 ? -1 : typeLogicalType();
        else
            iProps.logicalType = typeLogicalType();

        // 2. What the logical type needs from the member row, else the element row.
        auto take = [&](const auto& r) {
            switch (iProps.logicalType) {
            case LT_STRING:
                iProps.interpretElementValue = r.interpretElementValue;
                iProps.physicalType = r.physicalType;
                break;
            case LT_BOOLEAN:
            case LT_INTERVAL: iProps.physicalType = r.physicalType; break;
            case LT_FLOAT:
            case LT_DECIMAL:
                iProps.precision = r.precision;
                iProps.virtualDecimalPoint = r.virtualDecimalPoint;
                [[fallthrough]];
            case LT_INTEGER:
                iProps.signOrientation = r.signOrientation;
                iProps.positiveSign = signText(r.positiveSign, PLUS);
                iProps.negativeSign = signText(r.negativeSign, MINUS);
                iProps.physicalType = r.physicalType;
                break;
            case LT_BINARY: break;
            case LT_DATETIME:
                iProps.format = r.format.c_str();
                iProps.physicalType = r.physicalType;
                break;
            default: break;
            }
        };
        if (memberRow) take(*memberRow);
        if (tagRow) take(*tagRow);
        if (iProps.logicalType == LT_BINARY) iProps.length = memberRow ? GetLengthValue() : tagRow ? tagRow->length : 0;

        // 3. Length, justification and padding, by the parent's separation.
        const bool binary = iProps.logicalType == LT_BINARY;
        if (!binary || (member && parentSeparation == VARIABLE_LENGTH_ELEMENTS_DELIMITED)) {
            const bool boolean = iProps.logicalType == LT_BOOLEAN;
            const bool nullable = iTagIndex != -1 && iDict->prf_getSMDTagDefinition(iTagIndex).GetNullPermitted();
            const prf_LUMO_MSET_DEFINITION& set = iDict->getLumoMsgSetDefinition();
            const int64_t booleanLength = nullable ? set.maxBooleanLength : set.maxTrueFalseLength;
            auto rowLength = [&]() -> int64_t { return memberRow ? GetLengthValue() : tagRow ? tagRow->length : 0; };
            auto fixedLength = [&]() -> int64_t { return boolean ? booleanLength : rowLength(); };
            auto padding = [&]() {
                if (memberRow) {
                    iProps.justification = memberRow->justification;
                    if (memberRow->paddingCharacter.length() != 0) {
                        iProps.paddingCharacter = memberRow->classifiedPaddingCharacter.first;
                        iProps.paddingIsCharacter = memberRow->classifiedPaddingCharacter.second;
                    }
                } else if (tagRow) {
                    iProps.justification = tagRow->justification;
                    if (tagRow->paddingCharacter.length() != 0) {
                        iProps.paddingCharacter = tagRow->classifiedPaddingCharacter.first;
                        iProps.paddingIsCharacter = tagRow->classifiedPaddingCharacter.second;
                    }
                }
            };
            auto repeatingDelimiter = [&]() {
                setRepeatingElementDelimiter(iFormatter->convertFromMnemonic(memberRow->repeatingElementDelimiter));
            };
            auto observed = [&]() {
                if (!iParent->observesElementLength()) return;
                iProps.length = fixedLength();
                const EJustification justification = memberRow ? memberRow->justification : JUST_NONE;
                if (justification != JUST_NONE) {
                    padding();
                } else {
                    iProps.justification = JUST_NONE;
                    // A member without a length has no bound to observe (the
                    // parse side does not check it either): a bound of 0
                    // would refuse every value.
                    iProps.lengthIsMaximum = iProps.length > 0;
                }
            };
            switch (parentSeparation) {
            case TAGGED_DELIMITED:
                if (member) observed();
                break;
            case TAGGED_FIXED_LENGTH:
            case FIXED_LENGTH:
                iProps.length = fixedLength();
                padding();
                if (member && boolean) iProps.justification = JUST_LEFT;
                break;
            case USE_DATA_PATTERN:
                if (member) {
                    iProps.length = fixedLength();
                    padding();
                    if (boolean) iProps.justification = JUST_LEFT;
                }
                break;
            case ALL_ELEMENTS_DELIMITED:
                if (member) {
                    if (iMaxOccurs != 0 && iMaxOccurs != 1) repeatingDelimiter();
                    observed();
                }
                break;
            case VARIABLE_LENGTH_ELEMENTS_DELIMITED:
                if (boolean) {
                    if (nullable && set.allBooleanEqualLength)
                        iProps.length = set.maxBooleanLength;
                    else if (!nullable && set.trueFalseEqualLength)
                        iProps.length = set.maxTrueFalseLength;
                    else
                        iProps.length = 0;
                } else {
                    iProps.length = rowLength();
                }
                padding();
                if (member) repeatingDelimiter();
                break;
            case FIXED_LENGTH_AL3: {
                iProps.length = fixedLength();
                padding();
                if (isPhantom && iProps.physicalType != 1) {
                    iProps.paddingCharacter = AL3_PLACEHOLDER;
                    iProps.paddingIsCharacter = true;
                }
                break;
            }
            default: break;
            }
        }
    }

    // 4. The tag under a tagged parent: the member row's, else the element
    // row's, else (a self-defined element) the tree node's name.
    if (!isBaseType && iParent && iParent->isTaggedType()) {
        if (memberRow) {
            setTag(memberRow->tag);
        } else if (tagRow) {
            setTag(tagRow->tag);
        } else {
            iProps.signOrientation = SIGN_LEADING;
            iProps.precision = -1;
            iProps.positiveSign = PLUS;
            iProps.negativeSign = MINUS;
            const unsigned short* name = iTree ? iTree->getTagName() : nullptr;
            setTag(name ? VornWstring(name) : VornWstring());
            iSelfDefinedText = parentSeparation == TAGGED_DELIMITED;
        }
    }
}

void CLumoWriterLeafNode::PopulateDefaultValue()
{
    if (iParent && iParent->getSeparationType() == FIXED_LENGTH_AL3) {
        static const unsigned short placeholder[2] = {AL3_PLACEHOLDER, 0};
        iProps.defaultValue = PWFData(VornWstring(placeholder));
        iProps.logicalType = LT_STRING;
    } else if (iTagIndex != -1) {
        iProps.defaultValue = iFormatter->GetDefaultValue(iTagIndex);
    }
    iProps.defaultKnown = true;
}

void CLumoWriterLeafNode::PopulateEncodingNull()
{
    if (iTagIndex == -1) return;
    // Encoding-null settings belong to nullable elements only, as on the
    // parse side.
    if (iDict->prf_getSMDTagDefinition(iTagIndex).GetNullPermitted()) {
        const prf_LUMO_TAG_DEFINITION& tag = iDict->getLumoTagDefinitions().get(row(iTagIndex));
        iProps.encodingNull = tag.encodingNull;
        if ((tag.encodingNull == 1 || tag.encodingNull == 2) && iProps.logicalType != LT_BOOLEAN)
            iProps.encodingNullValue = tag.encodingNullValue;
    }
    iProps.encodingNullKnown = true;
}

void CLumoWriterLeafNode::UpdateMnemonicValues()
{
    if (!preparedWithCurrentDictionary()) return;
    if (iParent && iMemberIndex != -1) {
        const int32_t separation = iParent->getSeparationType();
        if (separation == ALL_ELEMENTS_DELIMITED || separation == VARIABLE_LENGTH_ELEMENTS_DELIMITED)
            iRepeatingElementDelimiter = iFormatter->convertFromMnemonic(
                iDict->getLumoTypeMemberDefinitions().get(row(iMemberIndex)).repeatingElementDelimiter);
    }
    if (iParent) iParent->UpdateMnemonicValues();
}

void CLumoWriterLeafNode::Write(int occurrence)
{
    const size_t pathSize = iKnownPathSize;
    iKnownPathSize = CLumoWriterFormatter::kUnknownPathSize;
    LUMO_WRITER_RECORD(DebugEntry, this, "CLumoWriterLeafNode::Write")
        << occurrence << VornLog::FastItem::end;
    bool lengthReserved = false;
    long position = 0;
    long countAfter = 0;
    // A self-defined tag is made where the level tells whether it has a
    // place (prepareSelfDefinedTag), with the markup in force here.
    if (iSelfDefinedText && !iTagPrepared) {
        collectStops();
        selfDefinedTag();
    }
    iTagPrepared = false;
    if (iTagUnitCount != 0 && iParent) {
        if (iSelfDefinedText)
            iFormatter->WriteTag(iWrittenTag.c_str(), iWrittenTag.length(), iParent->getTagDataSeparatorView());
        else
            iFormatter->WriteTag(iTagUnits, iTagUnitCount, iParent->getTagDataSeparatorView());
        if (iParent->getLengthOfEncodedLength() != 0) {
            position = iFormatter->WriteEncodedLength(iParent->getLengthOfEncodedLength());
            countAfter = static_cast<long>(iFormatter->getWrittenCount());
            lengthReserved = true;
        }
    }
    const PWFData& value = iFormatter->GetData(iTree, pathSize);
    if (iProps.logicalType == -1) {
        const int32_t own = value.getDataLogicalType();
        // An unsigned integer past the signed range, which no integer
        // element holds, goes as its digits, as a parse reads them back.
        // Bytes and booleans go as a text element takes them (bytes in
        // hexadecimal, a data stream's as the text they spell; a boolean
        // as its text, not as the set's true or false text, which may be
        // empty): the parse reads a self-defined element's value as text.
        const bool digits = value.beyondInt64();
        const bool asText = own == 0 || own == -1 || own == LT_BINARY || own == LT_BOOLEAN || digits;
        iProps.logicalType = asText ? LT_STRING : own;
    }
    if (iDataStream) {
        checkBlockValue(value);
        iFormatter->WriteBitStreamData(value);
        checkSegmentsInValue(value);
    } else {
        if (value.isNull() && !iProps.encodingNullKnown) PopulateEncodingNull();
        const PWFData& written =
            value.getDataLogicalType() == LT_BINARY || iSetsLength ? valueToWrite(value, pathSize) : value;
        {
            // The markup the value's text is read up to, for a value that is
            // not a text; asked only for one whose text holds markup.
            MarkupInForce markup(iFormatter, this);
            if (iSelfDefinedText)
                writeSelfDefinedText(written);
            else
                iFormatter->WriteData(written, iProps, iTagIndex, iTypeIndex);
        }
        checkSegmentsInValue(written);
        if (iSetsLength && !written.isNull()) {
            // A number of another type on an integer element gives the
            // length it was written as.
            PWFData held;
            const PWFData& length = iProps.logicalType == LT_INTEGER
                                        ? iFormatter->asElementType(written, iProps, iTagIndex, held)
                                        : written;
            if (length.getDataLogicalType() == LT_INTEGER)
                iFormatter->SetupLengthReferences(iMemberIndex, length.getInt64Value());
        }
        switch (iProps.interpretElementValue) {
        case INTERPRET_EDIFACT_SERVICE_STRING:
        case INTERPRET_X12_SERVICE_STRING:
        case INTERPRET_EDIFACT_SYNTAX_LEVEL:
        case INTERPRET_HL7_FIELD_SEPARATOR:
        case INTERPRET_HL7_ENCODING_CHARACTERS: {
            // Service strings are short (an interchange header's is about a
            // hundred units): held inline, no heap copy per message.
            VornBufferedWstring<128> text;
            if (!written.isNull() && written.getDataLogicalType() == LT_STRING && written.getStringValue())
                text.assignInternal(written.getStringValue(), static_cast<unsigned int>(written.getStringLength()),
                                    0);
            // The name, for an error text only, reads as far as its first 0.
            const auto nameOf = [this] { return VornWstring(iFormatter->GetTraceTagName(iTagIndex).c_str()); };
            if (iFormatter->UpdateFromServiceString(iProps.interpretElementValue, text, nameOf, endedByMarkup()))
                UpdateMnemonicValues();
            break;
        }
        default: break;
        }
    }
    if (lengthReserved)
        iFormatter->PopulateEncodedLengthData(iParent->getLengthOfEncodedLength(),
                                              iParent->getExtraCharsInEncodedLength(), position, countAfter);
}

const PWFData& CLumoWriterLeafNode::valueToWrite(const PWFData& value, size_t pathSize)
{
    const PWFData* given = &value;
    // A data stream's bytes on an element that does not take bytes are the
    // text they spell, written as a text there is; any other value of a
    // data stream is written as its element takes it.
    if (value.getDataLogicalType() == LT_BINARY && !value.isNull() && iProps.logicalType != LT_BINARY &&
        writesDataStream(pathSize)) {
        iGiven = iFormatter->bytesAsText(value);
        given = &iGiven;
    }
    // The length of another member is the number written here: a text is
    // taken as the integer it reads as, and written as that.
    if (iSetsLength && iProps.logicalType == LT_INTEGER && !given->isNull() &&
        given->getDataLogicalType() == LT_STRING) {
        iGiven = iFormatter->integerOfText(*given, iProps, iTagIndex);
        given = &iGiven;
    }
    return *given;
}

namespace {

// The units of a value an error names at most.
const unsigned int kShownUnits = 256;

// Whether the n units hold the markup's text.
bool holds(const unsigned short* units, size_t n, const MarkupString& markup)
{
    // Hexadecimal markup is bytes, no text.
    if (markup.containsHexValue()) return false;
    const VornWstring& text = markup.getValue();
    const size_t m = text.length();
    if (m == 0 || m > n) return false;
    const unsigned short* t = text.c_str();
    for (size_t i = 0; i + m <= n; ++i)
        if (units[i] == t[0] && std::equal(t + 1, t + m, units + i + 1)) return true;
    return false;
}

}  // namespace

bool CLumoWriterLeafNode::holdsMarkup(const unsigned short* units, size_t n, bool parentDelimiter) const
{
    // The separator between this element's own repeats ends each of them.
    if (holds(units, n, iRepeatingElementDelimiter)) return true;
    for (const CLumoWriterComplexNode* level = iParent; level; level = level->getParent()) {
        if ((parentDelimiter || level != iParent) && holds(units, n, level->getDelimiter())) return true;
        if (holds(units, n, level->getGroupTerminator()) || holds(units, n, level->getRepeatingElementDelimiter()))
            return true;
    }
    return false;
}

// The parse reads a choice it cannot resolve as the bytes up to the markup
// of the levels around it (the choice's own delimiter is part of them),
// escape characters included, or, in a choice of fixed length, as that many
// characters. A text is written as it stands there: it reads back as the
// same block where it holds none of that markup and no escape character
// (which the parse would keep in the bytes, and which would release what
// follows it), and, in a choice of fixed length, is as long as the choice.
// Any other value, a null too, would read back as bytes of another value.
void CLumoWriterLeafNode::checkBlockValue(const PWFData& value)
{
    static const char* const function = "CLumoWriterLeafNode::Write";
    if (value.isNothing()) return;
    if (!value.isNull() && value.getDataLogicalType() == LT_BINARY) return;
    const int32_t choiceTag = iParent ? iParent->getTagIndex() : -1;
    const auto refuse = [&](const VornWstring& shown) {
        VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR,
                   "A choice read as one block takes bytes, or a text that reads back as that block",
                   iFormatter->GetTraceTagName(choiceTag), shown);
    };
    VornWstring shown = iFormatter->valueText(value);
    if (shown.length() > kShownUnits) shown = shown.substr(0, kShownUnits);
    if (value.isNull() || value.getDataLogicalType() != LT_STRING || !value.getStringValue()) refuse(shown);
    const unsigned short* units = value.getStringValue();
    const size_t n = static_cast<size_t>(value.getStringLength());
    const VornWstring& escape = iFormatter->getParameters().escapeCharacter.getValue();
    const bool escaped = escape.length() != 0 && std::find(units, units + n, escape.c_str()[0]) != units + n;
    if (escaped || holdsMarkup(units, n, false)) refuse(shown);
    if (iParent && (iParent->getSeparationType() == FIXED_LENGTH || iParent->getSeparationType() == FIXED_LENGTH_AL3)) {
        const int64_t length = iFormatter->GetCompoundLength(iParent->getTypeIndex());
        if (length >= 0 && static_cast<int64_t>(n) != length) refuse(shown);
    }
}

void CLumoWriterLeafNode::checkSegmentsInValue(const PWFData& value)
{
    static const char* const function = "CLumoWriterLeafNode::checkSegmentsInValue";
    if (value.isNull() || value.getDataLogicalType() != LT_STRING || value.getStringLength() == 0) return;
    // A service string sets the markup: its value holds the terminator it
    // ends with, and the parse reads it by its own rules.
    if (iProps.interpretElementValue != INTERPRET_NONE) return;
    if (iFormatter->getParameters().escapeCharacter.getValue().length() != 0) return;
    // The level whose children are segments: their terminator is its
    // delimiter, their tags end at its tag-data separator.
    const CLumoWriterComplexNode* level = iParent;
    while (level && level->getSeparationType() != TAGGED_DELIMITED) level = level->getParent();
    if (!level) return;
    const MarkupString& terminator = level->getDelimiter();
    const VornWstring& t = terminator.getValue();
    const VornWstring& separator = level->getTagDataSeparator().getValue();
    if (t.length() == 0 || separator.length() == 0 || terminator.containsHexValue() ||
        level->getTagDataSeparator().containsHexValue())
        return;
    const unsigned short* units = value.getStringValue();
    const size_t n = static_cast<size_t>(value.getStringLength());
    if (!units) return;
    const size_t tn = t.length();
    const size_t sn = separator.length();
    const auto at = [&](size_t i, const VornWstring& m, size_t mn) {
        return i + mn <= n && std::equal(m.c_str(), m.c_str() + mn, units + i);
    };
    // A terminator of line breaks alone (HL7's CR) is met, as the parse
    // meets it, at any line break: a CR, an LF, or the two as one.
    const bool lineBreaks = std::all_of(t.c_str(), t.c_str() + tn, [](unsigned short u) { return u == 13 || u == 10; });
    const auto ends = [&](size_t i) -> size_t {
        if (i >= n) return 0;
        if (lineBreaks) return units[i] == 13 ? (i + 1 < n && units[i + 1] == 10 ? 2 : 1) : units[i] == 10 ? 1 : 0;
        return at(i, t, tn) ? tn : 0;
    };
    // Most values hold no terminator: one pass over its first unit finds that.
    const unsigned short first = t.c_str()[0];
    size_t i = 0;
    for (;; ++i) {
        while (i < n && units[i] != first && !(lineBreaks && (units[i] == 13 || units[i] == 10))) ++i;
        if (i == n) return;
        if (ends(i) != 0) break;
    }
    const bool skipsEmpty =
        CLumoDictionaryInfo::skipsEmptySegments(TAGGED_DELIMITED, iFormatter->getMessagingStandard());
    const auto refuse = [&] {
        VornWstring shown;
        shown.assignInternal(units, static_cast<unsigned int>(std::min<size_t>(n, kShownUnits)), 0);
        VORN_THROW(VornParserException, this, function, CP_LUMO_WRITER_ERROR,
                   CLumoWriterFormatter::kNoTagAfterTerminator,
                   iFormatter->GetTraceTagName(iTagIndex), shown);
    };
    // Each terminator begins a segment: its tag is read up to the
    // separator, as the parse reads one where a segment begins.
    while (i < n) {
        const size_t start = i + ends(i);
        size_t j = start;
        while (j < n && !at(j, separator, sn) && ends(j) == 0) ++j;
        // Whether the parse reads a segment of the first tag where it then
        // stands, and its text, the level of segments asks once this
        // segment is written. The value's text ends at the count now.
        if (j > start) {
            const int64_t end = iFormatter->getWrittenCount();
            int64_t from = end, length = -1;  // past the value: what is written after it
            if (j < n && ends(j) != 0) {
                length = 0;  // the tag alone
            } else if (j < n) {
                size_t k = j + sn;
                while (k < n && ends(k) == 0) ++k;
                from = end - static_cast<int64_t>(n - (j + sn));
                if (k < n) length = static_cast<int64_t>(k - (j + sn));
            } else {
                from = end + static_cast<int64_t>(sn);  // after the separator written next
            }
            iFormatter->noteSplitSegment(level, units + start, j - start, separator, iTagIndex, value, from, length);
        }
        if (j == n) {
            // The tag goes on past the value, up to the markup written next.
            iFormatter->expectTagAfterValue(static_cast<int64_t>(n - start), separator, t, skipsEmpty, iTagIndex);
            return;
        }
        if (at(j, separator, sn)) {
            if (!CLumoDictionaryInfo::readsTag(true, j - start)) refuse();
            i = j + sn;
            while (i < n && ends(i) == 0) ++i;
        } else {
            if (!(j == start && skipsEmpty) && !CLumoDictionaryInfo::readsTag(false, j - start)) refuse();
            i = j;
        }
    }
}

bool CLumoWriterLeafNode::endedByMarkup() const
{
    if (!iParent) return false;
    switch (iParent->getSeparationType()) {
    case TAGGED_DELIMITED:
    case ALL_ELEMENTS_DELIMITED:
        return true;
    case VARIABLE_LENGTH_ELEMENTS_DELIMITED:
        // A value of known length is read as that many characters.
        return iProps.length == 0;
    default:
        return false;
    }
}

// The parse reads a self-defined element's tag as the text up to the
// tag-data separator, and its value as the text up to the markup in force
// at its place, so that the separators of the segment it stands for (an
// EDIFACT segment's "+" and ":") are part of its value. The write releases
// only what would end each where it stands: in the value the delimiters,
// group terminators and repeating element delimiters of the levels it lies
// in, in the tag those and the tag-data separator, in both the escape
// character. The segment then comes back as it was read, where releasing
// every reserved character would turn its separators into data.
void CLumoWriterLeafNode::collectStops()
{
    iStops.clear();
    for (const CLumoWriterComplexNode* level = iParent; level; level = level->getParent()) {
        for (const MarkupString* markup : {&level->getDelimiter(), &level->getGroupTerminator(),
                                           &level->getRepeatingElementDelimiter()}) {
            const VornWstring& text = markup->getValue();
            iStops.insert(iStops.end(), text.c_str(), text.c_str() + text.length());
        }
    }
}

namespace {

// The formatter's restricted releases, for one text.
class SelfDefinedText {
public:
    SelfDefinedText(CLumoWriterFormatter* formatter, const std::vector<unsigned short>& stops) : iFormatter(formatter)
    {
        iFormatter->beginSelfDefinedText(stops.data(), stops.size());
    }
    ~SelfDefinedText() { iFormatter->endSelfDefinedText(); }
    SelfDefinedText(const SelfDefinedText&) = delete;
    SelfDefinedText& operator=(const SelfDefinedText&) = delete;

private:
    CLumoWriterFormatter* iFormatter;
};

}  // namespace

namespace {

bool isLayoutUnit(unsigned short u) { return (u >= 0x09 && u <= 0x0D) || u == 0x20; }

}  // namespace

// A self-defined tag is written as the parse read it, its releases limited
// to what would end it (collectStops). A release goes before it only where
// the parse would not read it back as itself: where it starts with white
// space, which is layout before a tag under messaging standards 3 and 4, and
// where the model gives a member that may follow at the node's place the
// same tag. The parse read such a tag only through a release ("?\r",
// "N?AD"). Where no release can go before a tag that reads as a member's,
// or that starts with white space (the X12 and HL7 sets have no release
// character), the node has no place.
bool CLumoWriterLeafNode::selfDefinedTag()
{
    const size_t levels = iStops.size();
    const VornWstring& separator = iParent->getTagDataSeparator().getValue();
    iStops.insert(iStops.end(), separator.c_str(), separator.c_str() + separator.length());
    VornWstring& tag = iWrittenTag;
    tag = iTag;
    long n = static_cast<long>(tag.length());
    {
        SelfDefinedText releases(iFormatter, iStops);
        iFormatter->FixReservedChars(tag, n);
    }
    iStops.resize(levels);
    if (n <= 0) return true;
    const VornWstring& escape = iFormatter->getParameters().escapeCharacter.getValue();
    const EMessageStandard standard = iFormatter->getMessagingStandard();
    const bool layout = standard == 3 || standard == 4;
    const unsigned short* units = tag.c_str();
    const bool hasRelease = escape.length() != 0;
    const unsigned short release = hasRelease ? escape.c_str()[0] : 0;
    const bool releaseIsLayout = hasRelease && layout && isLayoutUnit(release);
    // Where the release goes: before the first unit, unless the release
    // character is itself layout there. A tag that starts with layout
    // cannot be kept then; one that reads as another takes the release
    // after its first character instead, where that is a plain one.
    long at = -1;
    bool readsBack = true;
    if (layout && isLayoutUnit(units[0])) {
        if (hasRelease && !releaseIsLayout)
            at = 0;
        else if (!hasRelease)
            readsBack = false;
    } else {
        // The tag and its separator as written, after the stops that the
        // value still needs (the room is kept from one node to the next).
        iStops.insert(iStops.end(), units, units + n);
        iStops.insert(iStops.end(), separator.c_str(), separator.c_str() + separator.length());
        if (iParent->readsAsMember(iStops.data() + levels, iStops.size() - levels)) {
            const long second = units[0] >= 0xD800 && units[0] <= 0xDBFF ? 2 : 1;
            if (hasRelease && !releaseIsLayout)
                at = 0;
            else if (hasRelease && second < n && units[second] != release)
                at = second;
            else
                readsBack = false;
        }
        iStops.resize(levels);
    }
    if (at >= 0) tag.insertInternal(static_cast<unsigned int>(at), escape.c_str(), escape.length(), 0);
    return readsBack;
}

bool CLumoWriterLeafNode::prepareSelfDefinedTag()
{
    if (!iSelfDefinedText || iTag.length() == 0) return true;
    collectStops();
    iTagPrepared = true;
    return selfDefinedTag();
}

void CLumoWriterLeafNode::writeSelfDefinedText(const PWFData& value)
{
    SelfDefinedText releases(iFormatter, iStops);
    iFormatter->WriteData(value, iProps, iTagIndex, iTypeIndex);
}

void CLumoWriterLeafNode::WritePhantom(int occurrence)
{
    LUMO_WRITER_RECORD(DebugEntry, this, "CLumoWriterLeafNode::WritePhantom")
        << occurrence << VornLog::FastItem::end;
    if (iProps.length == 0) return;
    if (!iParent || !iParent->observesElementLength()) {
        if (!iProps.defaultKnown) PopulateDefaultValue();
        iFormatter->WriteDefaultData(iProps, iTagIndex, iTypeIndex);
    } else if (iProps.justification != JUST_NONE) {
        iFormatter->WriteData(PWFData(VornWstring()), iProps, iTagIndex, iTypeIndex);
    }
}

void CLumoWriterLeafNode::SetupRoot(FITreeIterator* it)
{
    iTree = it;
    iParent = nullptr;
    int32_t member = -1, tag = -1, type = -1;
    iFormatter->identify(it, member, tag, type);
    initializeData(member, tag, type);
    finishData();
    initializeLeafData();
    iSetsLength = false;
    iProps.logicalType = LT_STRING;
    iProps.signOrientation = SIGN_LEADING;
    iProps.precision = -1;
    iProps.positiveSign = PLUS;
    iProps.negativeSign = MINUS;
    iProps.format = ISO_FORMAT;
}

// --- the leaf pool ---------------------------------------------------------------------------------

CLumoWriterLeafPool::CLumoWriterLeafPool(const VornNamedLogSource* owner, CLumoWriterFormatter* formatter)
    : iOwner(owner), iFormatter(formatter), iShared(owner, formatter)
{
}

void CLumoWriterLeafPool::startWrite()
{
    if (iLeaves.size() <= kKeptLeaves) return;
    for (Recent& recent : iRecent) recent = Recent();
    iLeaves.clear();
}

void CLumoWriterLeafPool::releaseMarkup() noexcept
{
    iShared.releaseMarkup();
    for (auto& kept : iLeaves) kept.second.leaf->releaseMarkup();
}

size_t CLumoWriterLeafPool::KeyHash::operator()(const CLumoWriterLeafKey& k) const
{
    uint64_t h = reinterpret_cast<uintptr_t>(k.dict);
    for (int64_t part : {int64_t{k.memberIndex}, int64_t{k.tagIndex}, int64_t{k.typeIndex},
                         int64_t{k.parentSeparation}, int64_t{k.parentObservesLength} | int64_t{k.dataStream} << 1 |
                                                          int64_t{k.absent} << 2})
        h = (h ^ static_cast<uint64_t>(part)) * 0x100000001B3ULL;
    return static_cast<size_t>(h ^ (h >> 29));
}

CLumoWriterLeafNode* CLumoWriterLeafPool::find(const CLumoWriterLeafKey& key) const
{
    Recent& recent = iRecent[recentSlot(key)];
    if (!recent.entry || !(recent.key == key)) {
        auto found = iLeaves.find(key);
        if (found == iLeaves.end()) return nullptr;
        recent.key = key;
        recent.entry = &found->second;
    }
    if (recent.entry->generation != iFormatter->getSettingsGeneration()) return nullptr;
    return recent.entry->leaf.get();
}

CLumoWriterLeafNode& CLumoWriterLeafPool::take(const CLumoWriterLeafKey& key)
{
    Entry& entry = iLeaves[key];
    entry.generation = 0;
    if (!entry.leaf) {
        entry.leaf.reset(new (std::nothrow) CLumoWriterLeafNode(iOwner, iFormatter));
        if (!entry.leaf)
            VORN_THROW(VornParserException, &iShared, "CLumoWriterLeafPool::take", CP_MEM_ALLOC_ERROR,
                       "Cannot Allocate Memory");
    }
    return *entry.leaf;
}

void CLumoWriterLeafPool::markPrepared(const CLumoWriterLeafKey& key)
{
    auto found = iLeaves.find(key);
    if (found != iLeaves.end()) found->second.generation = iFormatter->getSettingsGeneration();
}
