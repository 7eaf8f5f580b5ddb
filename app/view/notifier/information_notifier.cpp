#include "view/notifier/information_notifier.h"

InformationNotifier::InformationNotifier(std::shared_ptr<InformationRepository> repository)
    : repository_(std::move(repository)) {}

void InformationNotifier::start() {
    startOwned(sync());
}

QCoro::Task<void> InformationNotifier::sync() {
    const auto keep = keepAlive();
    QList<Information> informations = co_await repository_->list();
    update([&](InformationState& state) { state.informations = std::move(informations); });
    // Once per run, after the first load that succeeds: the holder is built with the first
    // screen, before anyone has logged in, so its own first load may well be refused.
    if (!importantShown_) {
        importantShown_ = true;
        showImportantInformation();
    }
}

void InformationNotifier::showImportantInformation() {
    update([](InformationState& state) {
        QList<Information> important;
        for (const Information& notice : std::as_const(state.informations)) {
            if (notice.isImportant && !notice.isRead)
                important.append(notice);
        }
        state.informationsToShow = std::move(important);
    });
}

void InformationNotifier::toggleAllInformation() {
    update([](InformationState& state) {
        state.informationsToShow =
            state.informationsToShow.isEmpty() ? state.informations : QList<Information>();
    });
}

void InformationNotifier::hideInformationList() {
    update([](InformationState& state) { state.informationsToShow = {}; });
    startOwned(sync());
}

QCoro::Task<void> InformationNotifier::read(qint64 id) {
    const auto keep = keepAlive();
    if (!state().isUnread(id))
        co_return;
    co_await repository_->read(id);
}
