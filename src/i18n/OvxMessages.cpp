#include "i18n/OvxMessages.h"

#include "i18n/lxMultiLang.h"

#include <stdexcept>

const TOvxRSStore& TOvxRSStore::Instance()
{
    static const TOvxRSStore instance;
    return instance;
}

const TMessageTable& TOvxRSStore::Messages()
{
    static const TMessageTable messages = {
        {"ConvertResult_Wait", "Wait"},
        {"ConvertResult_Finish", "Finish"},
        {"ConvertResult_Error", "Error"},
        {"QueryCancelConvert", "Are you sure you want to cancel convert files?"},
        {"CopyrightFmt", "Copyright(C) %0:s %1:s"},
        {"SelectOutputFolderCaption", "Please select a output folder:"},
        {"ProfileNameCannotBeEmpty", "Please enter the name of profile."},
        {"ProfileAlreadyExists", "The name of profile already exists."},
        {"SaveProfileAsCaption", "Save Profile As"},
        {"RenameProfileCaption", "Rename Profile"},
        {"QueryDeleteFmt", "Are you sure you want to delete '%0:s'?"},
    };
    return messages;
}

std::string TOvxRSStore::Get(std::string_view key) const
{
    for (const auto& message : Messages()) {
        if (message.Key == key)
            return TlxMultiLang::Instance().GetString(message.Key, message.English);
    }
    throw std::invalid_argument("Unknown message key: " + std::string(key));
}

std::string TOvxRSStore::ConvertResult_Wait() const { return Get("ConvertResult_Wait"); }
std::string TOvxRSStore::ConvertResult_Finish() const { return Get("ConvertResult_Finish"); }
std::string TOvxRSStore::ConvertResult_Error() const { return Get("ConvertResult_Error"); }
std::string TOvxRSStore::QueryCancelConvert() const { return Get("QueryCancelConvert"); }
std::string TOvxRSStore::CopyrightFmt() const { return Get("CopyrightFmt"); }
std::string TOvxRSStore::SelectOutputFolderCaption() const { return Get("SelectOutputFolderCaption"); }
std::string TOvxRSStore::ProfileNameCannotBeEmpty() const { return Get("ProfileNameCannotBeEmpty"); }
std::string TOvxRSStore::ProfileAlreadyExists() const { return Get("ProfileAlreadyExists"); }
std::string TOvxRSStore::SaveProfileAsCaption() const { return Get("SaveProfileAsCaption"); }
std::string TOvxRSStore::RenameProfileCaption() const { return Get("RenameProfileCaption"); }
std::string TOvxRSStore::QueryDeleteFmt() const { return Get("QueryDeleteFmt"); }
