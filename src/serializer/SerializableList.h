#pragma once

class TPublishedObject;

// A list whose items the XML serializer writes as child elements marked
// IsListItem="True" after the list's own properties, and reads back in
// document order.
class ISerializableList {
public:
    virtual TPublishedObject* AddNew() = 0;  // creates, appends and returns a new item
    virtual void Clear() = 0;
    virtual int Count() const = 0;
    virtual TPublishedObject* Items(int index) const = 0;

protected:
    ~ISerializableList() = default;
};
