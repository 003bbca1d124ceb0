/*
 * Steps a parse down into the one message a level holds and back out again. parseFirst identifies
 * the message, moves the model iterator down to it and calls enterMessage, which either makes a
 * new parse item current or moves the iterator back up and closes the level. In the first case
 * parseNext does the move up and the close later. The EMBEDDED_BY_HOST flag on the level's item
 * tells parseNext whether the host has to hear that the message ended.
 */
#include "nxdundefineddataelsep.h"

#include "fihandler.h"
#include "nxdbranchresolver.h"
#include "nxditemidentity.h"
#include "nxdmodelinterface.h"
#include "nxdmodeliterator.h"
#include "nxdparseitem.h"
#include "nxdparser.h"
#include "vornmessages.h"
#include "vornthrow.h"

void NXDUndefinedDataElSep::parseFirst(NXDComplexParseItem& item) const
{
    static const char* const function = "NXDUndefinedDataElSep::parseFirst";
    NXDParser& parser = *item.getParser();
    addLevelToTMM(item);
    // A repeat of the level chooses its message afresh.
    item.clearFlag(NXDParseItem::EMBEDDED_BY_HOST);
    NXDItemIdentityFactory& identities = parser.getIdentityFactory();
    NXDPooledIdentity message(&identities, identities.getInstance(nullptr, -1, -1, -1, -1));
    if (parser.isMessageKeyPresent()) {
        message->setDictionary(item.getIdentity()->getDictionary());
        if (!item.getModelInterface().getMessageIdentityForMessageKey(parser.getMessageKey(), *message)) {
            VornLog::FastTraceItem(this, function, VornLog::isActive(VornLog::Trace))
                << "Cannot find dictionary definition of a message key"
                << "Message Key =" << parser.getMessageKey() << VornLog::FastItem::end;
            VORN_THROW(VornParserException, this, function, CP_LUMO_CANT_FIND_MSG_KEY_ERROR,
                       "Can't find Message Key in the dictionary", parser.getMessageKey());
        }
        item.getModelInterface().updateIdFromDictionary(*message);
        item.getModelIterator()->moveToChild(message.take());
        enterMessage(item, false);
        return;
    }
    // The level's own item is started before the host is asked for the message; the flag keeps a
    // node that has already been started from being started twice.
    if (!item.hasFlag(NXDParseItem::HOST_NODE_STARTED)) item.startItem();
    // Stays -1 when the host leaves it alone, which counts as no answer; 0 is already a valid tag
    // index.
    int index = -1;
    parser.sink().startEmbeddedMessage(index);
    if (index < 0) {
        VORN_THROW(VornParserException, this, function, CP_LUMO_NO_MSG_ID_ERROR,
                   "No Message Key or Message Identity specified in Bitstream or Message Path defined");
    }
    // Set only after the index is accepted, so a level that fails above does not carry the flag.
    item.setFlag(NXDParseItem::EMBEDDED_BY_HOST);
    // The host may have pushed the message's own descriptor while it answered.
    message->setDictionary(parser.getDescriptor());
    message->setTagIndex(index);
    item.getModelInterface().updateIdFromDictionary(*message);
    item.getModelIterator()->moveToChild(message.take());
    enterMessage(item, true);
}

void NXDUndefinedDataElSep::enterMessage(NXDComplexParseItem& item, bool chosenByHost) const
{
    NXDParser& parser = *item.getParser();
    NXDBranchResolver* resolver = parser.getBranchResolver();
    if (!resolver) internalError("NXDUndefinedDataElSep::enterMessage", "Invalid branch resolver");
    if (resolver->isMessagePresentInBitstream()) {
        NXDParseItem* message = parser.getParseItemFactory().getInstance(&parser, &item, item.getScanner(),
                                                                         item.getModelIterator(), PARSE_ITEM_COMPLEX);
        parser.setCurrentItem(message);
        return;
    }
    // This path closes the level without going through parseNext, so the host's message is ended
    // here.
    if (chosenByHost) parser.sink().endEmbeddedMessage(false, false);
    // The previous child of the parent consumed nothing: its next sibling
    // search must not try it again.
    if (item.getParent()) item.getParent()->setFlag(NXDParseItem::SIBLINGS_ONLY);
    // Undoes the moveToChild of parseFirst, so that close runs with the iterator back on the
    // level.
    item.getModelIterator()->moveToParent();
    // No markup was read for an absent message, so close gets one made up from the item's own
    // level.
    MarkupIdentifier markup(item.getLevel(), END_OF_LEVEL);
    close(item, markup);
}

void NXDUndefinedDataElSep::parseNext(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    if (item.hasFlag(NXDParseItem::MEMBER_PATH_ROOT)) {
        closeParentOfRoot(item);
        return;
    }
    // The host opened the message when it named it; it hears of its end as
    // it does of an absent one.
    if (item.hasFlag(NXDParseItem::EMBEDDED_BY_HOST)) item.getParser()->sink().endEmbeddedMessage(false, false);
    item.getModelIterator()->moveToParent();
    close(item, markup);
}

void NXDUndefinedDataElSep::addToTMMForServiceString(NXDComplexParseItem& item, NXDParseItem&) const
{
    if (parentSpawnsFor(item)) item.getParser()->getMatcher()->spawnTerminatingMarkupMatcher();
}

// Replaces markup only when the parent's separation is one of the two delimited kinds and a markup
// is found at the current position; the early returns leave the caller's markup as it came.
void NXDUndefinedDataElSep::getMarkupFollowingComplexItem(NXDComplexParseItem& item, MarkupIdentifier& markup) const
{
    if (!isOfDeeperLevel(item, markup)) return;
    const NXDComplexParseItem* parent = item.getParent();
    if (!parent || parent->hasFlag(NXDParseItem::MEMBER_PATH_ROOT)) return;
    const int32_t separation = separationOf(*parent);
    if (separation != ALL_ELEMENTS_DELIMITED && separation != VARIABLE_LENGTH_ELEMENTS_DELIMITED) return;
    // The struct keyword is needed: the parameter markup hides the type of the same name.
    struct markup found;
    item.getParser()->getMatcher()->identifyMarkup(found, true, -1);
    // Level 0 or above is a real markup; a level of -1 passes only with END_OF_BITSTREAM.
    if (found.level >= 0 || found.meaning == END_OF_BITSTREAM) {
        markup = found;
        return;
    }
    if (markup.meaning == END_OF_LEVEL) return;
    VORN_THROW(VornParserException, this, "NXDUndefinedDataElSep::getMarkupFollowingComplexItem",
               CP_LUMO_MARKUP_MISSING, "Missing markup following a complex child or group", item.getTraceName());
}
