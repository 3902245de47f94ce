#pragma once

#include "serializer/PublishedPropItem.h"

#include <string>

// An object whose published properties the XML serializer can write and
// read. Each class answers its own class name (the element name it is written
// under) and its property table, usually a function-local static.
class TPublishedObject {
public:
    virtual ~TPublishedObject() = default;
    virtual std::string ClassName() const = 0;
    virtual const TPublishedPropList& PublishedProps() const = 0;

protected:
    TPublishedObject() = default;
    TPublishedObject(const TPublishedObject&) = default;
    TPublishedObject& operator=(const TPublishedObject&) = default;
};
