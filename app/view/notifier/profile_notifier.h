#pragma once

#include "domain/repository/body_part_repository.h"
#include "domain/repository/user_repository.h"
#include "view/notifier/state_notifier.h"
#include "view/state/profile_state.h"

#include <QCoroTask>

#include <memory>

// The player profile: loads the account of the token in use with the injury-site choices,
// validates the inputs and saves them.
class ProfileNotifier : public StateNotifier<ProfileState> {
    Q_OBJECT
public:
    ProfileNotifier(std::shared_ptr<UserRepository> userRepository,
                    std::shared_ptr<BodyPartRepository> bodyPartRepository);

    // Loads the account and the body parts; the inputs get new buffers with the loaded values.
    QCoro::Task<void> sync();
    // Publishes the messages of the current inputs; an empty map when all is valid.
    void validate();
    // Validates; with errors it completes without sending anything, else it saves and syncs.
    QCoro::Task<void> updateProfile();

    void selectCountry(std::optional<QString> country);
    void setBirthday(std::optional<QDate> birthday);
    void setIsEpilepsy(bool isEpilepsy);
    void setDesiredPart(std::optional<qint64> bodyPartId);

private:
    std::shared_ptr<UserRepository> userRepository_;
    std::shared_ptr<BodyPartRepository> bodyPartRepository_;
};
