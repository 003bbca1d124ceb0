// Feeds arbitrary bytes to a Lumo descriptor as the host loads it: the
// serialised-dictionary loader, the binding of the Lumo property columns and
// the building of the Lumo tables. A dictionary it accepts is then read the
// way the parser and the writer read it; one it refuses must still be
// released cleanly.
#include "lumodictionaryinfo.h"
#include "vornexception.h"

#include <cstddef>
#include <cstdint>

namespace {

void readRecords(CLumoDictionaryInfo& d)
{
    const CheckedVector<prf_LUMO_TAG_DEFINITION>& tags = d.getLumoTagDefinitions();
    for (size_t i = 0; i < tags.size(); ++i) {
        int32_t msgId = 0, index = 0;
        (void)d.GetMsgIdFromMessageKey(tags[i].messageKey, msgId, index);
        (void)d.prf_getSMDTagDefinition(static_cast<int>(i)).GetLocalName().length();
        try {
            (void)d.getTagDefs().GetIndex(d.prf_getSMDTagDefinition(static_cast<int>(i)).id);
        } catch (const VornException&) {
        }
    }
    const CheckedVector<prf_LUMO_TYPEMEMBER_DEFINITION>& members = d.getLumoTypeMemberDefinitions();
    for (size_t i = 0; i < members.size(); ++i) {
        (void)members[i].GetCombinedTagParentTagDataSeparator().length();
        try {
            (void)d.getStructDefs().GetIndex(d.prf_getSMDTypeMemberDefinition(static_cast<int>(i)).memberId);
        } catch (const VornException&) {
        }
    }
    for (int32_t i = 0; i < static_cast<int32_t>(d.getLumoTypeDefinitions().size()); ++i) {
        try {
            (void)d.isUnion(i);
            (void)d.getItemTypeIndex(i);
            (void)d.getEventualParentTypeName(i).length();
        } catch (const VornException&) {
        }
    }
    for (int32_t i = 0; i < d.iValueDefs.getRowCount(); ++i) {
        try {
            (void)d.iValueDefs.getData(i);
        } catch (const VornException&) {
        }
    }
    const std::vector<const VornWstring*>& patterns = d.getPatternTexts();
    for (size_t i = 1; i < patterns.size(); ++i) (void)patterns[i]->length();
    const prf_SSMarkupStringMap& ss = d.getSSMarkupStringMap();
    for (int32_t k = 0; k < ss.getCount(); ++k) {
        (void)ss.getMarkupStringValue(k).getValue().length();
        (void)ss.getPlaceholderMarkupStringValue(k).getValue().length();
    }
    const CLumoDictionaryInfo::LumoMsgSetDefs& set = d.getMsgSetDefs();
    (void)set.GetMessagingStandard();
    (void)set.GetCodePage();
    (void)set.GetCenturyWindow();
    (void)set.GetDateTimeLeniency();
    (void)d.getLumoMsgSetDefinition().timeZoneId.length();
    (void)d.getTraceMsgSetNameID();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VornLog::iEffectiveLogFilter = 0;
    CLumoDictionaryInfo* d = new CLumoDictionaryInfo;
    try {
        d->FromQLBuffer(reinterpret_cast<const char*>(data), static_cast<unsigned int>(size), false);
        readRecords(*d);
    } catch (const VornException&) {
    }
    d->release();
    return 0;
}
