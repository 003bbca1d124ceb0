// The part of the host's event sinks that answers: the results and stored
// identifiers of the events that ask the host something, and the
// descriptors the host pushes on the worker for an embedded message.
//
//   RecordingHandler sink;                  // or TreeBuildingHandler
//   sink.setWorker(worker);
//   sink.answerEmbeddedMessage(HostAnswer::accept(3, innerDescriptor));
//   sink.answerMessageContent(HostAnswer::refuse());
//
// Answers are queued per kind of question and used in the order given; once
// a queue is empty the standing answer applies: startMessageContent returns
// true (or what setStartMessageContentResult says) and leaves the identifier
// as it was; startEmbeddedMessage(int&) stores -1 (or what
// setEmbeddedMessageId says).
//
// A descriptor in an answer is pushed on the worker (setWireFormatDescriptor)
// before the event returns, as the host does when it accepts an embedded
// message that has a dictionary of its own, and popped (release(false))
// when the message it opened ends: when the node opened next at the same
// depth ends, or at endEmbeddedMessage when no node was opened there.
#ifndef ANSWERINGHANDLER_H
#define ANSWERINGHANDLER_H

#include "bitstreamworker.h"
#include "fihandler.h"

#include <cstdint>
#include <deque>
#include <vector>

class DictionaryInfo;

struct HostAnswer {
    bool accept = true;                          // startMessageContent's result
    bool storesId = false;                       // whether id is stored through the event's reference
    int32_t id = -1;
    const DictionaryInfo* descriptor = nullptr;  // pushed on the worker first; null: nothing pushed

    // Accepts, stores id and, when descriptor is not null, pushes it.
    static HostAnswer accepting(int32_t id, const DictionaryInfo* descriptor = nullptr);
    // Accepts and stores nothing.
    static HostAnswer acceptingAsIs();
    // Refuses: startMessageContent returns false; startEmbeddedMessage(int&)
    // stores -1. Nothing is pushed.
    static HostAnswer refusing();
};

class AnsweringHandler : public FIHandler {
public:
    AnsweringHandler();
    ~AnsweringHandler();
    AnsweringHandler(const AnsweringHandler&) = delete;
    AnsweringHandler& operator=(const AnsweringHandler&) = delete;

    // The worker descriptors are pushed on; without one nothing is pushed.
    // The worker must outlive the parse.
    void setWorker(BitstreamWorker* worker) { iWorker = worker; }
    BitstreamWorker* worker() const { return iWorker; }

    // The answer to the next startMessageContent, of any form (only the
    // identifier form stores an identifier).
    void answerMessageContent(const HostAnswer& answer) { iContentAnswers.push_back(answer); }
    // The answer to the next startEmbeddedMessage(int&); its accept flag is
    // not used (a refusal stores -1).
    void answerEmbeddedMessage(const HostAnswer& answer) { iEmbeddedAnswers.push_back(answer); }
    // Standing answers.
    void setStartMessageContentResult(bool result) { iStartMessageContentResult = result; }
    void setEmbeddedMessageId(int id);
    // Answers not yet used.
    size_t pendingAnswers() const { return iContentAnswers.size() + iEmbeddedAnswers.size(); }
    // Descriptors pushed and not yet popped.
    size_t pushedDescriptors() const { return iPushes.size(); }
    // Nodes open: start events not yet ended.
    size_t openDepth() const { return iDepth; }

protected:
    // What the derived sinks call around their own work.
    // Answers a startMessageContent; elementId is null for the name forms.
    bool answerContent(int32_t* elementId);
    // Answers a startEmbeddedMessage(int&).
    void answerEmbedded(int& messageId);
    bool answerHaveEmbeddedMessageId() const { return iHaveEmbeddedMessageId; }
    // A node opens: the descriptor pushed for it (null when none).
    const DictionaryInfo* nodeOpening();
    // A node ends: pops what was pushed for it.
    void nodeEnded();
    // endEmbeddedMessage: pops what was pushed for a message that never opened.
    void embeddedMessageEnded();
    // Forgets the depth and the answers' bookkeeping (not the queues) without
    // popping anything: the worker may be gone.
    void resetDepth();

private:
    struct Push {
        size_t depth;
        const DictionaryInfo* descriptor;
        bool opened;
    };
    void push(const DictionaryInfo* descriptor);
    void popAt(size_t depth);

    BitstreamWorker* iWorker;
    std::deque<HostAnswer> iContentAnswers;
    std::deque<HostAnswer> iEmbeddedAnswers;
    bool iStartMessageContentResult;
    bool iHaveEmbeddedMessageId;
    int iEmbeddedMessageId;
    size_t iDepth;
    std::vector<Push> iPushes;
};

#endif
