// The sample XML order message set: a message "order" in the namespace
// urn:example:orders (preferred prefix "ord"), whose document shows the
// features the XML plug-in reads:
//
//   <ord:order id="1042" ...>             id: an attribute member (integer)
//     <ord:date>                          a date-time
//     <ord:shipTo xsi:type="ord:USAddress">  an Address, typed by xsi:type
//       <ord:street/> <ord:city/> <ord:zip/>  (zip only in USAddress)
//     <ord:item sku="...">                repeats; sku an attribute member
//       <ord:price/> <ord:qty/>           a decimal and an integer
//     <ord:codes>3 5 8</ord:codes>        a list of integers
//     <ord:quantity>                      a union of integer and string
//     <ord:note xsi:nil="true"/>          nillable; nulls are xsi:nil
//     <ord:remark>                        a string
//
// Attributes are unqualified. An attribute the dictionary does not define
// (priority in order.xml) is read as a self-defined one.
//
// The builder is shared by the sample dictionary program, the tests, the
// fuzz target and the benchmark, so that all of them parse the same model.
#ifndef XMLORDERSDICTIONARY_H
#define XMLORDERSDICTIONARY_H

#include "xmldictbuilder.h"

struct XMLOrdersDictionary {
    DictBuilder builder = xmlDictBuilder();
    // The namespace row of urn:example:orders.
    int32_t ordersNs = -1;
    // Element rows.
    int32_t order = -1, id = -1, date = -1, shipTo = -1, street = -1, city = -1, zip = -1, item = -1, sku = -1,
            price = -1, qty = -1, codes = -1, quantity = -1, note = -1, remark = -1;
    // Type rows.
    int32_t string = -1, integer = -1, decimal = -1, dateTime = -1, codeList = -1, quantityType = -1,
            orderType = -1, addressType = -1, usAddressType = -1, itemType = -1;

    XMLOrdersDictionary();
};

#endif
