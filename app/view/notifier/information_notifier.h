#pragma once

#include "domain/repository/information_repository.h"
#include "view/notifier/state_notifier.h"
#include "view/state/information_state.h"

#include <QCoroTask>

#include <memory>

// The platform's notices: the list with its unread count, the notices dialog (important unread
// notices once at start, every notice from the bell) and the read marks sent to the service.
class InformationNotifier : public StateNotifier<InformationState> {
    Q_OBJECT
public:
    explicit InformationNotifier(std::shared_ptr<InformationRepository> repository);

    // Loads the list of notices; what the dialog shows stays. Overlapping loads each publish
    // their answer as it arrives. The first load of the run that succeeds also opens the
    // important notices not yet read.
    QCoro::Task<void> sync();
    // Opens the dialog on the important notices not yet read, if any.
    void showImportantInformation();
    // Opens the dialog on every notice, or closes it without reloading.
    void toggleAllInformation();
    // Closes the dialog, then reloads the list so the read marks of the notices opened show.
    void hideInformationList();
    // Tells the service the notice was read, unless the list already says so. The list itself
    // changes with the next load.
    QCoro::Task<void> read(qint64 id);

protected:
    // The first load.
    void start() override;

private:
    std::shared_ptr<InformationRepository> repository_;
    bool importantShown_ = false;
};
