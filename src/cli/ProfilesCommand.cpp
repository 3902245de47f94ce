#include "cli/CliCommand.h"

#include "profiles/ProfileCombo.h"
#include "profiles/ProfileList.h"
#include "util/StrUtils.h"

#include <ostream>

// convoy-cli profiles: the display names of every system and user profile, one
// a line, in the order of the profile box; `convert --profile` takes them.
int RunProfilesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    if (!args.empty()) {
        err << "usage: convoy-cli profiles\n";
        return CliExitUsage;
    }
    TProfileList profiles;
    profiles.LoadProfiles();
    const TProfileCombo::TContent combo = TProfileCombo::Build(profiles, "");
    for (const TProfileCombo::TItem& item : combo.Items)
        out << TStrUtils::Printable(item.Text) << '\n';
    return CliExitSuccess;
}
