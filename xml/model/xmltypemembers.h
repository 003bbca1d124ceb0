// Walks over a type's member rows, shared by the element lookups and the
// union walk. A type's members are the consecutive member rows from its first
// member on that name it as their parent; every row is read checked.
#ifndef XMLTYPEMEMBERS_H
#define XMLTYPEMEMBERS_H

#include "xmldictionaryinfo.h"

#include <cstddef>
#include <cstdint>

namespace xmltypemembers {

// The type's own identifier.
inline int32_t typeIdOf(const XMLDictionaryInfo& d, int32_t type)
{
    return d.prf_getSMDTypeDefinition(type).typeId;
}

// True when row is a member row of the type typeId.
inline bool belongsTo(const XMLDictionaryInfo& d, int32_t row, int32_t typeId)
{
    if (row < 0 || static_cast<size_t>(row) >= d.iTypeMemberDefs.size()) return false;
    return d.prf_getSMDTypeMemberDefinition(row).parentTypeId == typeId;
}

// The first member row of a type, or -1 when it has none. A row the type
// names that belongs to another type ends the list.
inline int32_t firstMemberOf(const XMLDictionaryInfo& d, int32_t type)
{
    const prf_SMD_TYPE_DEFINITION& t = d.prf_getSMDTypeDefinition(type);
    if (t.firstMemberIndex < 0) return -1;
    return d.prf_getSMDTypeMemberDefinition(t.firstMemberIndex).parentTypeId == t.typeId ? t.firstMemberIndex : -1;
}

// The member row after row when it still belongs to the type typeId, else -1.
inline int32_t nextMemberOf(const XMLDictionaryInfo& d, int32_t row, int32_t typeId)
{
    return belongsTo(d, row + 1, typeId) ? row + 1 : -1;
}

}  // namespace xmltypemembers

#endif
