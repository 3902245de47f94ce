#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TPublishedObject;

// The kind of a published property; it decides how the XML serializer writes
// and reads the property.
enum class TTypeKind {
    tkInteger,      // ordinal kinds: written as the decimal ordinal
    tkChar,
    tkEnumeration,  // Boolean included
    tkSet,          // the bit mask
    tkWChar,
    tkInt64,
    tkFloat,        // dates included (day count)
    tkString,
    tkClass,        // a child element holding the referenced object
    tkMethod,       // event handlers and other kinds that are never stored
};

// One published property: its name, kind and accessors. Only the accessors
// of the property's kind are set. Ordinal kinds carry the range that a read
// value must fall into.
struct TPublishedPropItem {
    std::string Name;
    TTypeKind Kind = TTypeKind::tkMethod;
    int64_t MinOrdinal = 0;
    int64_t MaxOrdinal = 0;
    std::function<int64_t(const TPublishedObject&)> GetOrdinal;  // ordinal kinds and tkInt64
    std::function<void(TPublishedObject&, int64_t)> SetOrdinal;
    std::function<double(const TPublishedObject&)> GetFloat;
    std::function<void(TPublishedObject&, double)> SetFloat;
    std::function<std::string(const TPublishedObject&)> GetString;
    std::function<void(TPublishedObject&, const std::string&)> SetString;
    std::function<TPublishedObject*(TPublishedObject&)> GetObject;  // may answer nullptr
    // Whether the property is written; empty: always. A property added after
    // files were first written is left out while it holds its default, so
    // those files and the ones written now read the same.
    std::function<bool(const TPublishedObject&)> IsStored;
};

// A class's published properties in declaration order, parent class first.
using TPublishedPropList = std::vector<TPublishedPropItem>;

// Builders for property tables. `get` and `set` are anything std::invoke can
// call with the object (member function pointers or lambdas), so a read
// accessor may compute its value.
namespace TTypInfoUtils {

namespace detail {
template <class T, class Get, class Set>
void SetOrdinalAccessors(TPublishedPropItem& item, Get get, Set set)
{
    item.GetOrdinal = [get](const TPublishedObject& o) {
        return static_cast<int64_t>(std::invoke(get, static_cast<const T&>(o)));
    };
    item.SetOrdinal = [set](TPublishedObject& o, int64_t v) { std::invoke(set, static_cast<T&>(o), v); };
}
}  // namespace detail

template <class T, class Get, class Set>
TPublishedPropItem StringProp(std::string name, Get get, Set set)
{
    TPublishedPropItem item;
    item.Name = std::move(name);
    item.Kind = TTypeKind::tkString;
    item.GetString = [get](const TPublishedObject& o) {
        return std::string(std::invoke(get, static_cast<const T&>(o)));
    };
    item.SetString = [set](TPublishedObject& o, const std::string& v) { std::invoke(set, static_cast<T&>(o), v); };
    return item;
}

template <class T, class Get, class Set>
TPublishedPropItem IntegerProp(std::string name, Get get, Set set)
{
    TPublishedPropItem item;
    item.Name = std::move(name);
    item.Kind = TTypeKind::tkInteger;
    item.MinOrdinal = INT32_MIN;
    item.MaxOrdinal = INT32_MAX;
    detail::SetOrdinalAccessors<T>(item, get, [set](T& o, int64_t v) { std::invoke(set, o, static_cast<int32_t>(v)); });
    return item;
}

template <class T, class Get, class Set>
TPublishedPropItem Int64Prop(std::string name, Get get, Set set)
{
    TPublishedPropItem item;
    item.Name = std::move(name);
    item.Kind = TTypeKind::tkInt64;
    item.MinOrdinal = INT64_MIN;
    item.MaxOrdinal = INT64_MAX;
    detail::SetOrdinalAccessors<T>(item, get, set);
    return item;
}

// An enumeration with `valueCount` values, stored by position from 0.
template <class T, class E, class Get, class Set>
TPublishedPropItem EnumProp(std::string name, int valueCount, Get get, Set set)
{
    TPublishedPropItem item;
    item.Name = std::move(name);
    item.Kind = TTypeKind::tkEnumeration;
    item.MinOrdinal = 0;
    item.MaxOrdinal = valueCount - 1;
    detail::SetOrdinalAccessors<T>(item, get, [set](T& o, int64_t v) { std::invoke(set, o, static_cast<E>(v)); });
    return item;
}

template <class T, class Get, class Set>
TPublishedPropItem BoolProp(std::string name, Get get, Set set)
{
    TPublishedPropItem item;
    item.Name = std::move(name);
    item.Kind = TTypeKind::tkEnumeration;
    item.MinOrdinal = 0;
    item.MaxOrdinal = 1;
    detail::SetOrdinalAccessors<T>(item, get, [set](T& o, int64_t v) { std::invoke(set, o, v != 0); });
    return item;
}

// A set of up to 32 elements, stored as its bit mask.
template <class T, class Get, class Set>
TPublishedPropItem SetProp(std::string name, int elementCount, Get get, Set set)
{
    TPublishedPropItem item;
    item.Name = std::move(name);
    item.Kind = TTypeKind::tkSet;
    item.MinOrdinal = 0;
    item.MaxOrdinal = (int64_t{1} << elementCount) - 1;
    detail::SetOrdinalAccessors<T>(item, get, [set](T& o, int64_t v) { std::invoke(set, o, static_cast<uint32_t>(v)); });
    return item;
}

template <class T, class Get, class Set>
TPublishedPropItem FloatProp(std::string name, Get get, Set set)
{
    TPublishedPropItem item;
    item.Name = std::move(name);
    item.Kind = TTypeKind::tkFloat;
    item.GetFloat = [get](const TPublishedObject& o) {
        return static_cast<double>(std::invoke(get, static_cast<const T&>(o)));
    };
    item.SetFloat = [set](TPublishedObject& o, double v) { std::invoke(set, static_cast<T&>(o), v); };
    return item;
}

// A reference to an object that the owner keeps; the serializer reads into
// the referenced object and never replaces it.
template <class T, class Get>
TPublishedPropItem ObjectProp(std::string name, Get get)
{
    TPublishedPropItem item;
    item.Name = std::move(name);
    item.Kind = TTypeKind::tkClass;
    item.GetObject = [get](TPublishedObject& o) -> TPublishedObject* { return std::invoke(get, static_cast<T&>(o)); };
    return item;
}

// `item`, written only while `stored` answers true for the object.
template <class T, class Stored>
TPublishedPropItem StoredWhen(TPublishedPropItem item, Stored stored)
{
    item.IsStored = [stored](const TPublishedObject& o) { return std::invoke(stored, static_cast<const T&>(o)); };
    return item;
}

// A property of a kind the serializer passes over (an event handler, say).
inline TPublishedPropItem UnstoredProp(std::string name)
{
    TPublishedPropItem item;
    item.Name = std::move(name);
    item.Kind = TTypeKind::tkMethod;
    return item;
}

}  // namespace TTypInfoUtils
