#include "xmlordersdictionary.h"

XMLOrdersDictionary::XMLOrdersDictionary()
{
    DictBuilder& b = builder;
    const wchar_t* const uri = L"urn:example:orders";
    b.name(L"XML order sample").messageSet(L"XML_ORDERS_SET").namespaceFlag(1);
    ordersNs = b.addNamespace(uri);
    b.namespaceProperty(ordersNs, L"Preferred Prefix", L"ord");
    // Nulls of texts and of numbers are written and read as xsi:nil="true".
    b.messageSetProperty(L"Encoding Null Non-num", 5);
    b.messageSetProperty(L"Encoding Null Num", 5);

    // The simple types carry the XML Schema names: the writer picks the
    // written form of a date-time by its type's name.
    string = b.simpleType(L"string", LT_STRING);
    integer = b.simpleType(L"int", LT_INTEGER);
    decimal = b.simpleType(L"decimal", LT_DECIMAL);
    dateTime = b.simpleType(L"dateTime", LT_DATETIME);
    codeList = b.listType(DictBuilder::qualifiedName(uri, L"codeList").c_str(), integer);
    quantityType = b.unionType(DictBuilder::qualifiedName(uri, L"quantityType").c_str());
    orderType = b.complexType(DictBuilder::qualifiedName(uri, L"OrderType").c_str());
    addressType = b.complexType(DictBuilder::qualifiedName(uri, L"Address").c_str());
    // USAddress extends Address by a zip code; xsi:type names it.
    usAddressType = b.complexType(DictBuilder::qualifiedName(uri, L"USAddress").c_str());
    b.type(usAddressType).baseTypeId = b.typeId(addressType);
    itemType = b.complexType(DictBuilder::qualifiedName(uri, L"ItemType").c_str());

    // The union's member types are its members without an element, tried
    // in this order: an integer first, else any text.
    b.localMember(quantityType, L"", integer, TagClass::SimpleElement);
    b.localMember(quantityType, L"", string, TagClass::SimpleElement);

    // Elements in the namespace, each with its XML name; attributes in none.
    auto element = [&](const wchar_t* local, int32_t type) {
        const int32_t e = b.namespacedElement(ordersNs, local, type);
        b.tagProperty(e, L"XML Name", local);
        return e;
    };
    auto attribute = [&](const wchar_t* local, int32_t type) {
        const int32_t e = b.element(local, type);
        b.attribute(e);
        b.tagProperty(e, L"XML Name", local);
        return e;
    };
    id = attribute(L"id", integer);
    sku = attribute(L"sku", string);
    date = element(L"date", dateTime);
    shipTo = element(L"shipTo", addressType);
    street = element(L"street", string);
    city = element(L"city", string);
    zip = element(L"zip", string);
    item = element(L"item", itemType);
    price = element(L"price", decimal);
    qty = element(L"qty", integer);
    codes = element(L"codes", codeList);
    quantity = element(L"quantity", quantityType);
    note = element(L"note", string);
    b.nillable(note);
    remark = element(L"remark", string);
    order = b.message(L"order", orderType);
    b.elementNamespace(order, ordersNs);
    b.tagProperty(order, L"XML Name", L"order");

    // A member is found by its own XML name; render 1 makes it an attribute.
    auto member = [&](int32_t type, int32_t tag, const wchar_t* name, int32_t minOccurs, int32_t maxOccurs,
                      bool asAttribute = false) {
        const int32_t m = b.member(type, tag, minOccurs, maxOccurs);
        b.memberProperty(m, L"XML Name", name);
        if (asAttribute) b.memberProperty(m, L"Render", 1);
        return m;
    };
    member(orderType, id, L"id", 1, 1, true);
    member(orderType, date, L"date", 1, 1);
    member(orderType, shipTo, L"shipTo", 1, 1);
    member(orderType, item, L"item", 1, Occurs::Unbounded);
    member(orderType, codes, L"codes", 0, 1);
    member(orderType, quantity, L"quantity", 0, 1);
    member(orderType, note, L"note", 0, 1);
    member(orderType, remark, L"remark", 0, 1);
    member(addressType, street, L"street", 1, 1);
    member(addressType, city, L"city", 1, 1);
    member(usAddressType, street, L"street", 1, 1);
    member(usAddressType, city, L"city", 1, 1);
    member(usAddressType, zip, L"zip", 1, 1);
    member(itemType, sku, L"sku", 1, 1, true);
    member(itemType, price, L"price", 1, 1);
    member(itemType, qty, L"qty", 1, 1);
}
