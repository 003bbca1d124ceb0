/*
 * Answers are taken from their queue one per question, and a descriptor in an accepted answer goes
 * on the worker and is recorded in iPushes with the current iDepth. Node starts and ends move
 * iDepth, and the recorded depth tells a node's end whether the worker has something to pop.
 * Except in resetDepth, each record removed is matched by one release(false), last in first out.
 */
#include "answeringhandler.h"

HostAnswer HostAnswer::accepting(int32_t id, const DictionaryInfo* descriptor)
{
    HostAnswer answer;
    answer.storesId = true;
    answer.id = id;
    answer.descriptor = descriptor;
    return answer;
}

HostAnswer HostAnswer::acceptingAsIs() { return HostAnswer(); }

HostAnswer HostAnswer::refusing()
{
    HostAnswer answer;
    answer.accept = false;
    answer.storesId = true;
    answer.id = -1;
    return answer;
}

AnsweringHandler::AnsweringHandler()
    : iWorker(nullptr), iStartMessageContentResult(true), iHaveEmbeddedMessageId(false), iEmbeddedMessageId(-1),
      iDepth(0)
{
}

AnsweringHandler::~AnsweringHandler() {}

void AnsweringHandler::setEmbeddedMessageId(int id)
{
    iEmbeddedMessageId = id;
    iHaveEmbeddedMessageId = true;
}

void AnsweringHandler::push(const DictionaryInfo* descriptor)
{
    if (!descriptor || !iWorker) return;
    iWorker->setWireFormatDescriptor(descriptor);
    iPushes.push_back(Push{iDepth, descriptor, false});
}

// A descriptor pushed at depth 2 is for a node that raises iDepth to 3; when that node ends,
// iDepth is back at 2 and the record matches. Its children end at 3 or deeper and leave it alone.
void AnsweringHandler::popAt(size_t depth)
{
    while (!iPushes.empty() && iPushes.back().depth == depth) {
        iPushes.pop_back();
        if (iWorker) iWorker->release(false);
    }
}

bool AnsweringHandler::answerContent(int32_t* elementId)
{
    if (iContentAnswers.empty()) return iStartMessageContentResult;
    HostAnswer answer = iContentAnswers.front();
    iContentAnswers.pop_front();
    if (elementId && answer.storesId) *elementId = answer.id;
    if (answer.accept) push(answer.descriptor);
    return answer.accept;
}

void AnsweringHandler::answerEmbedded(int& messageId)
{
    if (iEmbeddedAnswers.empty()) {
        messageId = iEmbeddedMessageId;
        return;
    }
    HostAnswer answer = iEmbeddedAnswers.front();
    iEmbeddedAnswers.pop_front();
    iHaveEmbeddedMessageId = true;
    if (!answer.accept) {
        messageId = -1;
        return;
    }
    // Without a stored id the caller's value stays; the standing identifier is used only when the
    // queue is empty.
    if (answer.storesId) messageId = answer.id;
    push(answer.descriptor);
}

const DictionaryInfo* AnsweringHandler::nodeOpening()
{
    const DictionaryInfo* pushed = nullptr;
    // The first node opened where a descriptor was pushed is the message it
    // was pushed for.
    for (Push& p : iPushes)
        if (p.depth == iDepth && !p.opened) {
            // Marked so that a later sibling at this depth isn't given the same descriptor.
            p.opened = true;
            pushed = p.descriptor;
        }
    ++iDepth;
    return pushed;
}

void AnsweringHandler::nodeEnded()
{
    // iDepth is unsigned, so an unmatched end would wrap it round.
    if (iDepth == 0) return;
    --iDepth;
    popAt(iDepth);
}

void AnsweringHandler::embeddedMessageEnded()
{
    while (!iPushes.empty() && iPushes.back().depth == iDepth && !iPushes.back().opened) {
        iPushes.pop_back();
        if (iWorker) iWorker->release(false);
    }
}

void AnsweringHandler::resetDepth()
{
    iDepth = 0;
    iPushes.clear();
}
