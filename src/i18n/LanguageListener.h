#pragma once

// Anything that must follow a change of the user-interface language. The
// translation manager does not own its listeners; a listener unregisters
// itself before it goes.
class ILanguageListener {
public:
    virtual void LanguageChanged() = 0;

protected:
    virtual ~ILanguageListener() = default;
};
