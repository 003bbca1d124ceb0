// The formatter's per-message-set state: one entry of its parameter stack.
// An embedded message's descriptor gets an entry of its own, so that its
// service-string view, translator and converters never mix with the outer
// message's, and leaving it finds the outer ones as they were.
#ifndef LUMOWRITERFORMATTERFRAME_H
#define LUMOWRITERFORMATTERFRAME_H

#include "checkedvector.h"
#include "datacnv.h"
#include "lumodictionaryinfo.h"
#include "lumowriterformatter.h"
#include "nxdhexmnemonicconverter.h"
#include "nxdssmnemonictranslator.h"

#include <memory>
#include <vector>

// The markups with service-string placeholders as they stand: the
// descriptor's resolved table until a service string is read, then an array
// of the formatter's own (kept, with the texts' room, when the view is set
// up again, for the next service string to convert into).
struct LumoServiceStringView {
    const prf_SSMarkupStringMap* table = nullptr;
    std::unique_ptr<MarkupString[]> owned;
    size_t ownedRoom = 0;  // entries of owned
    bool ownedInForce = false;
    int32_t count = 0;

    // The markup itself, or the view's entry for markup with placeholders.
    const MarkupString& resolve(const MarkupString& markup) const
    {
        if (!markup.containsSSValue()) return markup;
        const int32_t i = markup.getIndexIntoSSTable();
        if (i < 0 || i >= count) checkedVectorError(static_cast<unsigned int>(i), static_cast<unsigned int>(count));
        return ownedInForce ? owned[static_cast<size_t>(i)] : table->getMarkupStringValue(i);
    }
};

struct CLumoWriterFormatter::Frame {
    const CLumoDictionaryInfo* dict = nullptr;
    LumoServiceStringView view;
    // The parameters in force: service strings read while writing change
    // the markups here.
    LumoMessageSetParameters params;
    std::unique_ptr<NXDSSMnemonicTranslator> translator;
    // The markups with placeholders as they stood before the latest service
    // string that changed them, by service-string index, and the written
    // count just after that string's value; -1 once anything followed it.
    // The markup that ends the value is read with those (the characters
    // change once the value has been read), so the first markup written
    // after it is written with them too.
    std::vector<MarkupString> markupBefore;
    int64_t markupBeforeAt = -1;
    std::unique_ptr<DataCnv> converter;
    // A converter that reads date-times as a parse of the message set does,
    // for the texts whose reading back is in doubt; made when first needed.
    std::unique_ptr<DataCnv> dateTimeReader;
    // Borrows the converter's code-page converter: declared after it, so
    // destroyed first.
    std::unique_ptr<NXDHexMnemonicConverter> hex;
};

#endif
