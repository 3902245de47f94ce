/*
 * Expands message placeholders in one pass from left to right; inserted arguments are not scanned
 * again, so a "%" in a file name stays as it is.
 */
#include "i18n/MessageCatalogue.h"

#include <cctype>

namespace TlxMessageFormat {

std::string Format(std::string_view format, const std::vector<std::string>& args)
{
    std::string result;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            result += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            result += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        size_t index = next;
        if (std::isdigit(static_cast<unsigned char>(format[j]))) {
            size_t value = 0;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
                value = value * 10 + static_cast<size_t>(format[j++] - '0');
            if (j >= format.size() || format[j] != ':') {
                // Only the "%" is copied here; the loop goes on with the digits as plain text, so
                // "%12x" comes out unchanged.
                result += format[i];
                continue;
            }
            index = value;
            ++j;
        }
        if (j >= format.size() || format[j] != 's') {
            result += format[i];
            continue;
        }
        if (index < args.size())
            result += args[index];
        // With "%1:s %s" the first placeholder takes argument 1 and the second argument 2.
        next = index + 1;
        i = j;
    }
    return result;
}

}  // namespace TlxMessageFormat
