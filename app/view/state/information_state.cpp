/*
 * Answers the badge and read questions by scanning the whole notice list each time.
 */
#include "view/state/information_state.h"

#include <algorithm>

int InformationState::informationBadgeCount() const {
    return static_cast<int>(
        std::count_if(informations.cbegin(), informations.cend(),
                      [](const Information& notice) { return !notice.isRead; }));
}

bool InformationState::isUnread(qint64 id) const {
    const auto found = std::find_if(informations.cbegin(), informations.cend(),
                                    [id](const Information& notice) { return notice.id == id; });
    // With duplicate ids, only the first matching notice decides.
    return found == informations.cend() || !found->isRead;
}
