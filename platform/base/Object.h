#pragma once

namespace Osp { namespace Base {

// Common base of the platform's value objects, so that collections can own them.
class Object {
public:
    Object() = default;
    virtual ~Object() = default;
};

}}  // namespace Osp::Base
