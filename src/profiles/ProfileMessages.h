#pragma once

// Texts the profile rules show to the user: each with its key in the message
// catalogue ("Strings" section of a language file) and its English text, so
// that they can be looked up once the catalogue is in place.
struct TCatalogueText {
    const char* Key;
    const char* English;
};

namespace TProfileMessages {

inline constexpr TCatalogueText ProfileNameCannotBeEmpty{"ProfileNameCannotBeEmpty",
                                                         "Please enter the name of profile."};
inline constexpr TCatalogueText ProfileAlreadyExists{"ProfileAlreadyExists", "The name of profile already exists."};
inline constexpr TCatalogueText SaveProfileAsCaption{"SaveProfileAsCaption", "Save Profile As"};
inline constexpr TCatalogueText RenameProfileCaption{"RenameProfileCaption", "Rename Profile"};
// Argument 0: the profile's name.
inline constexpr TCatalogueText QueryDeleteFmt{"QueryDeleteFmt", "Are you sure you want to delete '%0:s'?"};

}  // namespace TProfileMessages
