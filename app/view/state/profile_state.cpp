#include "view/state/profile_state.h"

#include "view/state/date_format.h"

QString ProfileState::profileSelectLabel() const {
    // The same word in every UI language.
    return birthday ? birthday->toString(DATE_FORMAT) : QStringLiteral("選択");
}
