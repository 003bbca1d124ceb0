// The undefined separation: the level's content is an embedded message,
// chosen by a message key read earlier in the bitstream or, without one, by
// the host (startEmbeddedMessage). The level yields once, to the message,
// and closes when the message closes; an absent message closes it at once.
#ifndef NXDUNDEFINEDDATAELSEP_H
#define NXDUNDEFINEDDATAELSEP_H

#include "nxddataelementseparation.h"

class NXDUndefinedDataElSep : public NXDDataElementSeparation {
public:
    using NXDDataElementSeparation::NXDDataElementSeparation;
    // Finds the message and makes it current, or closes the level.
    // 0xC0001533 for a key no message of the dictionary has; 0xC0001534
    // when the host names no message either.
    void parseFirst(NXDComplexParseItem& item) const override;
    // The message has closed: the level ends with it. A message the host
    // chose is ended towards the host with endEmbeddedMessage.
    void parseNext(NXDComplexParseItem& item, MarkupIdentifier& markup) const override;
    // The spawn test only: the level registers no markups.
    void addToTMMForServiceString(NXDComplexParseItem& item, NXDParseItem& child) const override;
    void getMarkupFollowingComplexItem(NXDComplexParseItem& item, MarkupIdentifier& markup) const override;

private:
    // The message at the iterator's position is made current when present;
    // otherwise the level closes (and the host hears the message ended).
    void enterMessage(NXDComplexParseItem& item, bool chosenByHost) const;
};

#endif
