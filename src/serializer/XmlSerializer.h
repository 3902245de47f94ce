#pragma once

#include "serializer/PublishedObject.h"
#include "util/FileUtils.h"

#include <iosfwd>
#include <stdexcept>
#include <string>

// A document that is no well-formed XML.
class EXmlParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An attribute text that does not convert to its property's kind.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file that could not be created or written; it names the file and the
// system's reason.
class EFCreateError : public EFileError {
public:
    using EFileError::EFileError;
};

// Writes the published properties of an object into an XML document and reads
// them back. The text written is fixed to the byte: the declaration line, then
// one line with the object's element (attributes in declaration order, start
// and end tag, no indentation), CR LF line ends throughout. Reading ignores
// attribute order and anything that matches no property. Errors are raised to
// the caller; nothing is caught here and no state is kept between calls.
namespace TXmlSerializer {

void SaveToFile(const TPublishedObject& object, const std::string& fileName);
// A zero-length file leaves the object unchanged.
void LoadFromFile(TPublishedObject& object, const std::string& fileName);

void SaveToStream(const TPublishedObject& object, std::ostream& stream);
// Reads from the stream's position to its end; nothing left means nothing
// happens.
void LoadFromStream(TPublishedObject& object, std::istream& stream);

std::string SaveToString(const TPublishedObject& object);
// Text that is empty once blanks and control characters are trimmed leaves
// the object unchanged.
void LoadFromString(TPublishedObject& object, const std::string& text);

}  // namespace TXmlSerializer
