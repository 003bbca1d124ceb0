// The exception classes: each is the record of one message (source file,
// line, function, message source and number, texts and inserts, nested
// records) and is thrown with throwThis(), which throws a copy of itself.
#ifndef VORNEXCEPTION_H
#define VORNEXCEPTION_H

#include "vornlog.h"

class VornException : public VornLog::ComplexItem {
public:
    using ComplexItem::ComplexItem;
    [[noreturn]] virtual void throwThis() const;
    // Texts and inserts, keeping the exception's own type for throwThis.
    template <class T>
    VornException& operator<<(const T& v)
    {
        Item::operator<<(v);
        return *this;
    }
};

// What a worker may catch and report in its own words.
class VornRecoverableException : public VornException {
public:
    using VornException::VornException;
    [[noreturn]] void throwThis() const override;
};

// A failure of a parse or a write.
class VornParserException : public VornRecoverableException {
public:
    using VornRecoverableException::VornRecoverableException;
    [[noreturn]] void throwThis() const override;
};

// A failed conversion between physical and logical values.
class VornConversionException : public VornRecoverableException {
public:
    using VornRecoverableException::VornRecoverableException;
    [[noreturn]] void throwThis() const override;
};

// A failure that no worker should paper over.
class VornFatalException : public VornException {
public:
    using VornException::VornException;
    [[noreturn]] void throwThis() const override;
};

#endif
