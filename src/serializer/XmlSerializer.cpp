#include "serializer/XmlSerializer.h"

#include "serializer/SerializableList.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"
#include "util/StrUtils.h"

#include <pugixml.hpp>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <istream>
#include <iterator>
#include <ostream>

namespace TXmlSerializer {

namespace {

constexpr const char* ListItemAttr = "IsListItem";

// Writing ------------------------------------------------------------------

std::string FloatToText(double value)
{
    // Whole numbers below 1e15 get plain digits: 100000 gives "100000", where std::to_chars alone
    // would pick the shorter "1e+05". A double holds such numbers exactly, so no digit is lost.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return FormatText("%.0f", value);
    // std::to_chars gives the shortest text that reads back as the same double, 0.1 staying "0.1".
    // That is at most 24 characters, so the buffer suffices and the error code needs no test.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Must not be called for tkClass or tkMethod, which would land in the ordinal case; WriteObject
// filters them out first.
std::string PropertyText(const TPublishedPropItem& prop, const TPublishedObject& object)
{
    switch (prop.Kind) {
    case TTypeKind::tkString:
        return prop.GetString(object);
    case TTypeKind::tkFloat:
        return FloatToText(prop.GetFloat(object));
    default:
        return std::to_string(prop.GetOrdinal(object));
    }
}

bool IsAttributeKind(TTypeKind kind)
{
    return kind != TTypeKind::tkClass && kind != TTypeKind::tkMethod;
}

void WriteObject(pugi::xml_node element, const TPublishedObject& object)
{
    for (const TPublishedPropItem& prop : object.PublishedProps()) {
        if (prop.IsStored && !prop.IsStored(object))
            continue;
        if (IsAttributeKind(prop.Kind)) {
            element.append_attribute(prop.Name.c_str()).set_value(PropertyText(prop, object).c_str());
        } else if (prop.Kind == TTypeKind::tkClass) {
            // The table hands out the referenced object for reading too, hence
            // the non-const access; writing only reads it.
            const TPublishedObject* child = prop.GetObject(const_cast<TPublishedObject&>(object));
            if (child)
                WriteObject(element.append_child(prop.Name.c_str()), *child);
        }
    }
    if (const auto* list = dynamic_cast<const ISerializableList*>(&object)) {
        for (int i = 0; i < list->Count(); ++i) {
            const TPublishedObject* item = list->Items(i);
            pugi::xml_node child = element.append_child(item->ClassName().c_str());
            child.append_attribute(ListItemAttr).set_value("True");
            WriteObject(child, *item);
        }
    }
}

// Only the five markup characters are escaped, as numeric references.
void AppendEscaped(std::string& out, const char* text)
{
    for (; *text; ++text) {
        switch (*text) {
        case '&': out += "&#38;"; break;
        case '<': out += "&#60;"; break;
        case '>': out += "&#62;"; break;
        case '"': out += "&#34;"; break;
        case '\'': out += "&#39;"; break;
        default: out += *text;
        }
    }
}

void AppendElement(std::string& out, const pugi::xml_node& element)
{
    out += '<';
    out += element.name();
    for (const pugi::xml_attribute& attr : element.attributes()) {
        out += ' ';
        out += attr.name();
        out += "=\"";
        AppendEscaped(out, attr.value());
        out += '"';
    }
    out += '>';
    for (const pugi::xml_node& child : element.children(/*elements only*/))
        if (child.type() == pugi::node_element)
            AppendElement(out, child);
    out += "</";
    out += element.name();
    out += '>';
}

std::string DocumentText(const TPublishedObject& object)
{
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child(object.ClassName().c_str());
    WriteObject(root, object);

    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    AppendElement(text, root);
    text += '\n';
    // Every line feed becomes CR LF, those inside values included; the
    // reader's pairing rule below depends on it.
    return TStrUtils::ReplaceAll(text, "\n", "\r\n");
}

// Reading ------------------------------------------------------------------

[[noreturn]] void ConversionFailure(const TPublishedPropItem& prop, const char* value)
{
    throw EConvertError(FormatText("'%s' is not a valid value for property %s", value, prop.Name.c_str()));
}

// The whole trimmed text must be a number, whatever the locale: "1,5" stops at the comma and is
// rejected, as are empty text and values a double cannot hold.
double TextToFloat(const TPublishedPropItem& prop, const char* value)
{
    const std::string text = TStrUtils::Trim(value);
    double result = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, result);
    if (text.empty() || ec != std::errc() || ptr != end)
        ConversionFailure(prop, value);
    return result;
}

int64_t TextToOrdinal(const TPublishedPropItem& prop, const char* value)
{
    int64_t result = 0;
    if (!TIniFile::TryParseInteger(value, result) || result < prop.MinOrdinal || result > prop.MaxOrdinal)
        ConversionFailure(prop, value);
    return result;
}

// The parser turns the CR CR LF that the writer makes of a value's CR LF into
// two line feeds; this turns them back.
std::string RestoreLineBreaks(const char* value)
{
    // A single line feed in a value arrives here as one and stays, since only pairs are replaced.
    return TStrUtils::ReplaceAll(value, "\n\n", "\r\n");
}

bool IsListItem(const pugi::xml_node& element)
{
    return element.attribute(ListItemAttr).as_bool(false);
}

// The object's table decides what is read and in which order. Values are set as they convert, so
// when one throws, those before it have already changed the object. A missing attribute keeps the
// present value.
void ReadObject(const pugi::xml_node& element, TPublishedObject& object)
{
    for (const TPublishedPropItem& prop : object.PublishedProps()) {
        if (prop.Kind == TTypeKind::tkMethod)
            continue;
        if (prop.Kind == TTypeKind::tkClass) {
            const pugi::xml_node child = element.child(prop.Name.c_str());
            // Nested objects are filled in place, not created: where the getter gives null, the
            // element is ignored. The mark test stops a list item from being read as a property of
            // the same name.
            TPublishedObject* target = child && !IsListItem(child) ? prop.GetObject(object) : nullptr;
            if (target)
                ReadObject(child, *target);
            continue;
        }
        const pugi::xml_attribute attr = element.attribute(prop.Name.c_str());
        if (!attr)
            continue;
        switch (prop.Kind) {
        case TTypeKind::tkString:
            prop.SetString(object, RestoreLineBreaks(attr.value()));
            break;
        case TTypeKind::tkFloat:
            prop.SetFloat(object, TextToFloat(prop, attr.value()));
            break;
        default:
            prop.SetOrdinal(object, TextToOrdinal(prop, attr.value()));
        }
    }
    if (auto* list = dynamic_cast<ISerializableList*>(&object)) {
        // The old items go even when the document holds none. The element names of the new ones
        // are not compared with any class; AddNew decides their type.
        list->Clear();
        for (const pugi::xml_node& child : element.children())
            if (child.type() == pugi::node_element && IsListItem(child))
                ReadObject(child, *list->AddNew());
    }
}

void ReadDocument(TPublishedObject& object, const std::string& text)
{
    pugi::xml_document doc;
    // No attribute white-space conversion: line feeds inside values must
    // survive for RestoreLineBreaks.
    const unsigned options = pugi::parse_escapes | pugi::parse_eol;
    // Parsing ends before the first property is set, so malformed XML leaves the object as it was.
    const pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size(), options);
    if (!result)
        throw EXmlParseError(FormatText("Invalid XML document: %s (at offset %lld)", result.description(),
                                        static_cast<long long>(result.offset)));
    ReadObject(doc.document_element(), object);
}

bool IsBlankText(const std::string& text)
{
    // The cast matters where char is signed: UTF-8 bytes above 127 would be negative and count as
    // blank.
    for (const char c : text)
        if (static_cast<unsigned char>(c) > ' ')
            return false;
    return true;
}

}  // namespace

void SaveToFile(const TPublishedObject& object, const std::string& fileName)
{
    if (!TFileUtils::WriteFileAtomically(fileName, DocumentText(object))) {
        const std::string reason = std::strerror(errno);
        throw EFCreateError(FormatText("Cannot create file \"%s\": %s", fileName.c_str(), reason.c_str()), fileName,
                            reason);
    }
}

void LoadFromFile(TPublishedObject& object, const std::string& fileName)
{
    std::string content;
    if (!TFileUtils::ReadFileBytes(fileName, content))
        throw EFOpenError(FormatText("Cannot open file \"%s\"", fileName.c_str()));
    // A file of nothing but blanks still goes to the parser, unlike such a text in LoadFromString.
    if (!content.empty())
        ReadDocument(object, content);
}

void SaveToStream(const TPublishedObject& object, std::ostream& stream)
{
    stream << DocumentText(object);
}

void LoadFromStream(TPublishedObject& object, std::istream& stream)
{
    const std::string content{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    if (!content.empty())
        ReadDocument(object, content);
}

std::string SaveToString(const TPublishedObject& object)
{
    return DocumentText(object);
}

void LoadFromString(TPublishedObject& object, const std::string& text)
{
    if (!IsBlankText(text))
        ReadDocument(object, text);
}

}  // namespace TXmlSerializer
