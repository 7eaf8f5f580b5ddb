#pragma once

#include "domain/model/facility.h"
#include "domain/model/user.h"
#include "domain/repository/facility_repository.h"
#include "domain/repository/user_repository.h"
#include "view/notifier/state_notifier.h"
#include "view/state/facility_profile_state.h"
#include "view/state/login_user_state.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// The facility profile with its person in charge. It loads nothing itself: the login session
// fills it from a facility account and resets it for any other account.
class FacilityProfileStateNotifier : public StateNotifier<FacilityProfileState> {
    Q_OBJECT
public:
    // The login session as this holder needs it: its current state, and a way to start its
    // synchronisation without waiting.
    using LoginStateReader = std::function<LoginUserState()>;
    using SessionSync = std::function<void()>;

    FacilityProfileStateNotifier(std::shared_ptr<FacilityRepository> facilityRepository,
                                 std::shared_ptr<UserRepository> userRepository,
                                 LoginStateReader loginState, SessionSync syncSession);

    // Saves the person in charge and the facility of the logged-in facility account, then starts
    // the session's sync, which refills the form. Without a facility account it does nothing;
    // invalid input fails with a ValidationException and leaves the messages published.
    QCoro::Task<void> updateProfile();
    void addServiceFormat(qint64 format);
    void removeServiceFormat(qint64 format);

    // Writes the saved values into the current buffers; the messages stay.
    void fill(const Facility& facility, const User& user);
    // A fresh form: new empty buffers, no formats, no messages.
    void reset();

private:
    // Publishes the messages of the current inputs; true when there is any.
    bool isInvalidInput();

    std::shared_ptr<FacilityRepository> facilityRepository_;
    std::shared_ptr<UserRepository> userRepository_;
    LoginStateReader loginState_;
    SessionSync syncSession_;
};
