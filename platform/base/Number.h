#pragma once
// Number parsing from platform strings. Nothing throws: a text that is not a
// whole number of the asked kind gives E_NUM_FORMAT and leaves the output alone.

#include "platform/base/String.h"

namespace Osp { namespace Base {

class Integer {
public:
    // Decimal with an optional sign; surrounding blanks are not allowed.
    static result Parse(const String& text, int& value);
    // Decimal, or hexadecimal with a "0x"/"0X" (or "#") prefix, optional sign.
    static result Decode(const String& text, int& value);
};

class Long {
public:
    static result Parse(const String& text, long long& value);
};

class Double {
public:
    static result Parse(const String& text, double& value);
};

class Float {
public:
    static result Parse(const String& text, float& value);
};

}}  // namespace Osp::Base
