#pragma once

#include <QString>

// Changes screens for code that has no screen of its own (the failure handler). Does nothing until
// the first screen exists.
class NavigationService {
public:
    // True once the router shows a screen.
    bool hasContext() const;
    // Shows `location` in place of the current screen.
    void navigateTo(const QString& location);
};

// The one navigation service of the process.
NavigationService& navigationService();
