#include "treebuildinghandler.h"

#include "hostmessages.h"
#include "stddictionaryinfo.h"
#include "vornthrowcore.h"

namespace {

const char* const FILE_NAME = "treebuildinghandler";
// The kind of an embedded message whose identifier the host gives.
const unsigned short EMBEDDED_KIND = 0xFFFF;
const int32_t EMBEDDED_MESSAGE_CATEGORY = 6;
// The category of a value that is not a node's own.
const int32_t UNDEFINED_CATEGORY = 0;

VornWstring textOf(const unsigned short* p) { return p ? VornWstring(p) : VornWstring(); }

// Left-out members nest no deeper than this.
const int MAX_GROUP_DEPTH = 16;

// The chain of members without an element of their own that leads from type
// from to type to (each member's type is the next one's parent); empty when
// there is none.
bool groupChain(const StdDictionaryInfo& d, int32_t from, int32_t to, int depth, std::vector<int32_t>& chain)
{
    if (depth > MAX_GROUP_DEPTH || from < 0 || from >= d.iTypeTableDefs.getRowCount()) return false;
    const SMD_TYPE_DEFINITION& type = d.iTypeTableDefs.getRow(from);
    const int32_t rows = d.iStructTableDefs.getRowCount();
    for (int32_t r = type.firstMemberIndex; r >= 0 && r < rows; ++r) {
        const SMD_STRUCTURE_ELEMENT_DEFINITION& member = d.iStructTableDefs.getRow(r);
        if (member.parentTypeId != type.typeId) break;
        if (member.elementIndex >= 0) continue;
        const int32_t memberType = d.getTypeDefIndex(member.memberTypeId);
        chain.push_back(r);
        if (memberType == to || groupChain(d, memberType, to, depth + 1, chain)) return true;
        chain.pop_back();
    }
    return false;
}

// The type whose members a node's children are: the node's own type, else
// its member's or its element's; -1 when none is known.
int32_t contentType(const StdDictionaryInfo& d, const MessageTreeNode& node)
{
    if (node.getTypeIndex() >= 0) return node.getTypeIndex();
    const int32_t member = node.getMemberIndex();
    if (member >= 0 && member < d.iStructTableDefs.getRowCount())
        return d.iStructTableDefs.getRow(member).typePropertiesIndex;
    const int32_t tag = node.getTagIndex();
    if (tag >= 0 && tag < d.iTagTableDefs.getRowCount()) return d.iTagTableDefs.getRow(tag).typePropertiesIndex;
    return -1;
}

// The member row of type (or of a group inside it) whose element is tag; -1
// when there is none.
int32_t memberOfElement(const StdDictionaryInfo& d, int32_t type, int32_t tag, int depth)
{
    if (depth > MAX_GROUP_DEPTH || type < 0 || type >= d.iTypeTableDefs.getRowCount()) return -1;
    const SMD_TYPE_DEFINITION& row = d.iTypeTableDefs.getRow(type);
    const int32_t rows = d.iStructTableDefs.getRowCount();
    for (int32_t r = row.firstMemberIndex; r >= 0 && r < rows; ++r) {
        const SMD_STRUCTURE_ELEMENT_DEFINITION& member = d.iStructTableDefs.getRow(r);
        if (member.parentTypeId != row.typeId) break;
        if (member.elementIndex == tag) return r;
        if (member.elementIndex < 0) {
            const int32_t inner = memberOfElement(d, d.getTypeDefIndex(member.memberTypeId), tag, depth + 1);
            if (inner >= 0) return inner;
        }
    }
    return -1;
}

// The item type of a list type (or of a type built on one), from the rows;
// -1 for any other.
int32_t listItemType(const StdDictionaryInfo& d, int32_t type)
{
    const int32_t types = d.iTypeTableDefs.getRowCount();
    if (type < 0 || type >= types) return -1;
    const SMD_TYPE_DEFINITION& row = d.iTypeTableDefs.getRow(type);
    if (row.itemTypeIndex >= 0) return row.itemTypeIndex;
    const int32_t base = row.baseTypeId > 0 ? d.getTypeDefIndex(row.baseTypeId) : -1;
    return base >= 0 && base < types ? d.iTypeTableDefs.getRow(base).itemTypeIndex : -1;
}

}  // namespace

TreeBuildingHandler::TreeBuildingHandler(const StdDictionaryInfo* names) : iNames(names) {}

TreeBuildingHandler::~TreeBuildingHandler() {}

void TreeBuildingHandler::reset()
{
    iTree.clear();
    iOpen.clear();
    iProjectId = VornWstring();
    iDependencies.clear();
    resetDepth();
}

void TreeBuildingHandler::outOfPlace(const char* event) const
{
    vornThrow<VornParserException>(nullptr, FILE_NAME, __LINE__, "TreeBuildingHandler::outOfPlace",
                                   "HOST_EVENT_OUT_OF_PLACE", HOST_EVENT_OUT_OF_PLACE,
                                   "Event out of place in the message tree", event,
                                   iTree.rootNode() ? "after the message ended" : "before the message started");
}

MessageTreeNode& TreeBuildingHandler::open(Form form, const char* event)
{
    if (iOpen.empty() && iTree.rootNode()) outOfPlace(event);
    const DictionaryInfo* pushed = nodeOpening();
    const StdDictionaryInfo* names = iOpen.empty() ? iNames : iOpen.back().names;
    if (pushed && pushed->getBaseDictionary()) names = pushed->getBaseDictionary();
    MessageTreeNode& node = iOpen.empty() ? iTree.root() : iOpen.back().node->add();
    if (pushed) node.embedded(pushed);
    iOpen.push_back(Open{&node, names, form, false, false, {}, {}});
    return node;
}

void TreeBuildingHandler::placeMember(MessageTreeNode& node)
{
    const StdDictionaryInfo* d = iOpen.back().names;
    if (!d || iOpen.size() < 2) return;
    Open& parent = iOpen[iOpen.size() - 2];
    int32_t row = node.getMemberIndex();
    if (row < 0 && node.getMemberId() > 0) {
        row = d->getStructDefIndexFromMbrID(node.getMemberId());
        if (row >= 0) node.memberIndex(row);
    }
    if (row < 0 || row >= d->iStructTableDefs.getRowCount()) return;
    const int32_t parentType = contentType(*d, *parent.node);
    const int32_t ownerType = d->getTypeDefIndex(d->iStructTableDefs.getRow(row).parentTypeId);
    std::vector<int32_t> chain;
    if (parentType < 0 || ownerType == parentType || !groupChain(*d, parentType, ownerType, 0, chain)) {
        parent.childPath.clear();
        parent.childRows.clear();
        return;
    }
    // Below each left-out member: the next one, and below the last the
    // node's own member row.
    std::vector<int32_t> rows(chain.begin() + 1, chain.end());
    rows.push_back(row);
    std::vector<FIPartialMember> path;
    bool continuing = true;
    for (size_t j = 0; j < chain.size(); ++j) {
        int32_t occurrence = 0;
        if (continuing && j < parent.childPath.size() && parent.childPath[j].typeMemberIndex == chain[j]) {
            occurrence = parent.childPath[j].occurrence;
            const int32_t previous = parent.childRows[j];
            const int32_t maxOccurs = d->iStructTableDefs.getRow(rows[j]).maxOccurs;
            const bool repeats = maxOccurs != 0 && maxOccurs != 1;
            if (rows[j] < previous || (rows[j] == previous && !repeats)) {
                ++occurrence;
                continuing = false;
            }
        } else {
            continuing = false;
        }
        path.push_back(FIPartialMember{occurrence, chain[j]});
    }
    node.partialMemberPath(path);
    parent.childPath = path;
    parent.childRows = rows;
}

void TreeBuildingHandler::fillFromModel(MessageTreeNode& node)
{
    const StdDictionaryInfo* d = iOpen.back().names;
    const int32_t tag = node.getTagIndex();
    if (!d || tag < 0 || tag >= d->iTagTableDefs.getRowCount()) return;
    // The parent's type is only known in its own dictionary: not across the
    // start of an embedded message with one of its own.
    if (node.getMemberId() <= 0 && node.getMemberIndex() < 0 && iOpen.size() >= 2 &&
        iOpen[iOpen.size() - 2].names == d) {
        const int32_t row = memberOfElement(*d, contentType(*d, *iOpen[iOpen.size() - 2].node), tag, 0);
        if (row >= 0) node.memberId(d->iStructTableDefs.getRow(row).memberId).memberIndex(row);
    }
    const SMD_TAG_DEFINITION& element = d->iTagTableDefs.getRow(tag);
    const bool namespaces = d->getDictionaryVersion() >= 4 && d->iMsgSetDefs.getRowCount() > 0 &&
                            d->iMsgSetDefs.getRow(0).namespaceFlag == 1;
    if (namespaces && node.getNamespaceURI().length() == 0 && element.namespaceIndex >= 0 &&
        element.namespaceIndex < d->iNamespaceDefs.getRowCount()) {
        const unsigned short* uri = d->iNamespaceDefs.getRow(element.namespaceIndex).text;
        if (uri && uri[0]) node.namespaceURI(textOf(uri));
    }
    if (node.getItemTypeIndex() < 0) {
        const int32_t item = listItemType(*d, contentType(*d, node));
        if (item >= 0) node.itemTypeIndex(item);
    }
}

void TreeBuildingHandler::nameById(MessageTreeNode& node, int32_t id)
{
    const StdDictionaryInfo* names = iOpen.empty() ? iNames : iOpen.back().names;
    if (!names) return;
    const VornWstring& name = names->getTraceTextForID(id);
    if (name.length() > 0) node.name(name);
}

void TreeBuildingHandler::close(Form form, int32_t id, const unsigned short* name, const WorkerInfoPtr& info,
                                const char* event)
{
    if (iOpen.empty()) outOfPlace(event);
    const Open& top = iOpen.back();
    MessageTreeNode& node = *top.node;
    bool mismatch = false;
    if (form == BY_ID && top.form == BY_ID) mismatch = node.getTagId() != id;
    if (form == BY_NAME && top.form == BY_NAME) {
        const VornWstring* own = node.getName();
        mismatch = own ? !(*own == textOf(name)) : name != nullptr;
    }
    if (mismatch) {
        std::string expected = top.form == BY_ID ? std::to_string(node.getTagId())
                                                 : (node.getName() ? vornToUtf8(*node.getName()) : "(no name)");
        std::string given = form == BY_ID ? std::to_string(id) : (name ? vornToUtf8(textOf(name)) : "(no name)");
        vornThrow<VornParserException>(nullptr, FILE_NAME, __LINE__, "TreeBuildingHandler::close", "HOST_END_MISMATCH",
                                       HOST_END_MISMATCH, "End event does not match the open node", event,
                                       expected.c_str(), given.c_str());
    }
    node.endInfo(info);
    iOpen.pop_back();
    nodeEnded();
}

void TreeBuildingHandler::startMessage(const WorkerInfoPtr& info)
{
    if (iOpen.empty() && !iTree.rootNode()) iTree.setDocumentStartInfo(info);
}

void TreeBuildingHandler::endMessage(const WorkerInfoPtr& info)
{
    if (iOpen.empty()) iTree.setDocumentEndInfo(info);
}

bool TreeBuildingHandler::startMessageContent(int32_t& elementId, unsigned short kind, const WorkerInfoPtr& info,
                                              int32_t memberId, int32_t typeIndex, int32_t tagIndex,
                                              int32_t memberIndex)
{
    bool accepted = answerContent(&elementId);
    MessageTreeNode& node = open(BY_ID, "startMessageContent");
    int32_t category = kind;
    if (kind == EMBEDDED_KIND && accepted) category = EMBEDDED_MESSAGE_CATEGORY;
    node.tagId(elementId).category(category).memberId(memberId).typeIndex(typeIndex).tagIndex(tagIndex);
    node.memberIndex(memberIndex).startInfo(info);
    iOpen.back().refused = !accepted;
    nameById(node, elementId);
    fillFromModel(node);
    placeMember(node);
    return accepted;
}

bool TreeBuildingHandler::startMessageContent(const unsigned short* name, unsigned short kind,
                                              const WorkerInfoPtr& info, int32_t typeIndex)
{
    bool accepted = answerContent(nullptr);
    MessageTreeNode& node = open(BY_NAME, "startMessageContent");
    if (name) node.name(textOf(name));
    // The type a type attribute gave the element, which the write needs.
    node.category(kind).typeIndex(typeIndex).startInfo(info);
    iOpen.back().refused = !accepted;
    return accepted;
}

bool TreeBuildingHandler::startMessageContent(const unsigned short* name, const VornWstring& namespaceURI,
                                              unsigned short kind, const WorkerInfoPtr& info, int32_t a)
{
    bool accepted = startMessageContent(name, kind, info, a);
    iOpen.back().node->namespaceURI(namespaceURI);
    return accepted;
}

void TreeBuildingHandler::endMessageContent(int32_t elementId, const WorkerInfoPtr& info)
{
    close(BY_ID, elementId, nullptr, info, "endMessageContent");
}

void TreeBuildingHandler::endMessageContent(const unsigned short* name, const WorkerInfoPtr& info)
{
    close(BY_NAME, -1, name, info, "endMessageContent");
}

void TreeBuildingHandler::endMessageContent(const unsigned short* name, const VornWstring&, const WorkerInfoPtr& info)
{
    close(BY_NAME, -1, name, info, "endMessageContent");
}

void TreeBuildingHandler::startElement(int32_t elementId, unsigned short kind, const WorkerInfoPtr& info,
                                       int32_t repeatIndex, int32_t memberId, int32_t typeIndex, int32_t tagIndex,
                                       int32_t memberIndex)
{
    MessageTreeNode& node = open(BY_ID, "startElement");
    node.tagId(elementId).category(kind).repeatIndex(repeatIndex).memberId(memberId).typeIndex(typeIndex);
    node.tagIndex(tagIndex).memberIndex(memberIndex).startInfo(info);
    nameById(node, elementId);
    fillFromModel(node);
    placeMember(node);
}

void TreeBuildingHandler::startElement(const unsigned short* name, unsigned short kind, const WorkerInfoPtr& info,
                                       int32_t, int32_t typeIndex)
{
    MessageTreeNode& node = open(BY_NAME, "startElement");
    if (name) node.name(textOf(name));
    // The type a type attribute gave the element, which the write needs.
    node.category(kind).typeIndex(typeIndex).startInfo(info);
}

void TreeBuildingHandler::startElement(const unsigned short* name, const VornWstring& namespaceURI,
                                       unsigned short kind, const WorkerInfoPtr& info, int32_t a, int32_t b)
{
    startElement(name, kind, info, a, b);
    iOpen.back().node->namespaceURI(namespaceURI);
}

void TreeBuildingHandler::endElement(int32_t elementId, const WorkerInfoPtr& info)
{
    close(BY_ID, elementId, nullptr, info, "endElement");
}

void TreeBuildingHandler::endElement(const unsigned short* name, const WorkerInfoPtr& info)
{
    close(BY_NAME, -1, name, info, "endElement");
}

void TreeBuildingHandler::endElement(const unsigned short* name, const VornWstring&, const WorkerInfoPtr& info)
{
    close(BY_NAME, -1, name, info, "endElement");
}

void TreeBuildingHandler::startEmbeddedMessage() {}

void TreeBuildingHandler::startEmbeddedMessage(int& messageId) { answerEmbedded(messageId); }

void TreeBuildingHandler::endEmbeddedMessage(bool, bool) { embeddedMessageEnded(); }

bool TreeBuildingHandler::haveEmbeddedMessageId() { return answerHaveEmbeddedMessageId(); }

void TreeBuildingHandler::data(const PWFData& value, const WorkerInfoPtr& info, int32_t itemType, int32_t listType)
{
    if (iOpen.empty()) outOfPlace("data");
    Open& top = iOpen.back();
    MessageTreeNode* target = top.node;
    // An item of the list a union took: the node holds list items, as a
    // list node does, or they would be written run together.
    if (itemType >= 0 && listType >= 0 && target->getItemTypeIndex() < 0 && !top.valueSet && !target->hasChildren())
        target->itemTypeIndex(itemType);
    if (top.valueSet || target->hasChildren() || (itemType >= 0 && target->getItemTypeIndex() >= 0))
        target = &target->add().category(UNDEFINED_CATEGORY);
    if (top.refused)
        target->bitStreamValue(value);
    else
        target->value(value);
    target->dataInfo(info);
    top.valueSet = true;
}

void TreeBuildingHandler::simpleElement(const PWFData& value, const VornWstring& name,
                                        const VornWstring& namespaceURI, unsigned short kind,
                                        const WorkerInfoPtr& startInfo, const WorkerInfoPtr& dataInfo,
                                        const WorkerInfoPtr& endInfo, int32_t elementId, int32_t memberId,
                                        int32_t tagIndex, int32_t typeIndex, int32_t repeatIndex)
{
    MessageTreeNode& node = open(BY_ID, "simpleElement");
    if (name.length() > 0)
        node.name(name);
    else
        nameById(node, elementId);
    node.namespaceURI(namespaceURI).category(kind).tagId(elementId).memberId(memberId).tagIndex(tagIndex);
    node.typeIndex(typeIndex).startInfo(startInfo).dataInfo(dataInfo).endInfo(endInfo).value(value);
    if (repeatIndex > 0) node.repeatIndex(repeatIndex);
    placeMember(node);
    iOpen.pop_back();
    nodeEnded();
}

void TreeBuildingHandler::projectId(const unsigned short* id) { iProjectId = textOf(id); }

void TreeBuildingHandler::projectDependencies(const std::vector<VornWstring>& dependencies)
{
    iDependencies = dependencies;
}
