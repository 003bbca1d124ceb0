// The sample CUSTOMERS message set: a customer master file as a mainframe
// batch job writes it, in EBCDIC (code page 37), big-endian, with
// base-16-exponent hexadecimal floats and packed decimals most significant
// byte first.
//
// The file is one message, CustomerFile: customer records one after the
// other up to the end of the file. A record (79 bytes, plus 13 per
// transaction) holds
//
//   RecordType   PIC X(2)                 "CU"
//   CustomerId   PIC 9(9) COMP            4-byte unsigned binary
//   Name         PIC X(20)                blank-padded text
//   Initial      PIC X                    a blank initial is null
//   Active       PIC X                    'Y' true, 'N' false
//   Balance      PIC S9(7)V99 COMP-3      5-byte packed, two decimals
//   CreditLimit  PIC S9(7)                7-byte zoned, sign in the last zone
//   Rating       COMP-1                   4-byte hexadecimal float
//   OpenedOn     PIC 9(9) COMP-3          5-byte packed date, yyyyMMdd
//   TxnCount     PIC S9(4) COMP           2-byte signed binary
//   Transaction  OCCURS DEPENDING ON TxnCount
//     TxnDate    PIC 9(8)                 zoned date, yyyyMMdd
//     Amount     PIC S9(5)V99 COMP-3      4-byte packed, two decimals
//     Kind       PIC X                    'D' debit, 'C' credit
//   Contact      REDEFINES: 28 bytes that are either
//     Phone      country code X(3) and number X(12), or
//     Address    street X(20) and post code X(8)
//
// A record does not say which form Contact has, so a parse hands it to the
// host as one opaque value.
#ifndef CUSTOMERSDICTIONARY_H
#define CUSTOMERSDICTIONARY_H

#include "datacnv.h"
#include "quilldictbuilder.h"

struct CustomersDictionary {
    QuillDictBuilder builder;
    QuillDictBuilder::Message& file;
    int32_t customer, recordType, customerId, name, initial, active, balance, creditLimit, rating, openedOn, txnCount;
    int32_t transaction, txnDate, amount, kind;
    int32_t contact, phone, phoneCountry, phoneNumber, address, street, postCode;

    CustomersDictionary() : file(builder.message(L"CustomerFile"))
    {
        builder.projectId(L"CUSTOMERS").codePage(37).endian(L'B').packedByteOrder(L'B').floatFormat(L'S');
        builder.booleanTrue({0xE8}).booleanFalse({0xD5}).booleanNull({0x40});
        customer = file.add(QuillField::structure(L"Customer").repeatToEnd());
        recordType = file.add(customer, QuillField::fixedString(L"RecordType", 2));
        customerId = file.add(customer, QuillField::binary(L"CustomerId", 4));
        name = file.add(customer, QuillField::fixedString(L"Name", 20));
        initial = file.add(customer, QuillField::fixedString(L"Initial", 1).nullable(QUILL_NULL_PADDING));
        active = file.add(customer, QuillField::boolean(L"Active", 1));
        balance = file.add(customer, QuillField::packed(L"Balance", 5).sign(SIGN_SIGNED).decimals(2));
        creditLimit = file.add(customer, QuillField::zoned(L"CreditLimit", 7).sign(SIGN_SIGNED).pad(L"0"));
        rating = file.add(customer, QuillField::floating(L"Rating", 4));
        openedOn = file.add(customer, QuillField::packed(L"OpenedOn", 5).logical(LT_DATETIME).format(L"yyyyMMdd"));
        txnCount = file.add(customer, QuillField::binary(L"TxnCount", 2).sign(SIGN_SIGNED));
        transaction = file.add(customer, QuillField::structure(L"Transaction").repeatFrom(txnCount));
        txnDate = file.add(transaction, QuillField::zoned(L"TxnDate", 8).logical(LT_DATETIME).format(L"yyyyMMdd"));
        amount = file.add(transaction, QuillField::packed(L"Amount", 4).sign(SIGN_SIGNED).decimals(2));
        kind = file.add(transaction, QuillField::fixedString(L"Kind", 1));
        contact = file.add(customer, QuillField::choice(L"Contact"));
        phone = file.add(contact, QuillField::structure(L"Phone"));
        phoneCountry = file.add(phone, QuillField::fixedString(L"PhoneCountry", 3));
        phoneNumber = file.add(phone, QuillField::fixedString(L"PhoneNumber", 12));
        address = file.add(contact, QuillField::structure(L"Address"));
        street = file.add(address, QuillField::fixedString(L"Street", 20));
        postCode = file.add(address, QuillField::fixedString(L"PostCode", 8));
    }
};

#endif
