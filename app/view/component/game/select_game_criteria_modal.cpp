/*
 * Builds and runs the criteria dialog. The constructor lays out a GameCriteriaListModel in a
 * GameCriteriaGrid, then starts a detached read of the stored language that later sets the model's
 * locale. A tile's chosen signal goes through choose. It toggles that id in the model's current
 * selection, hands the new selection to the notifier as an owned task, and closes the dialog. Both
 * dismiss and a plain close end in closeEvent, which emits closed only the first time.
 */
#include "view/component/game/select_game_criteria_modal.h"

#include "data/app_context.h"
#include "support/async.h"
#include "view/component/game/game_criteria_grid.h"
#include "view/component/game/game_criteria_list_model.h"
#include "view/component/overlay_host.h"
#include "view/notifier/game_list_notifier.h"

#include <QCloseEvent>
#include <QHBoxLayout>

namespace {
// Black at 38 %.
constexpr QColor kBarrierColor(0, 0, 0, 97);
// The grid's share of the panel's width, and the room above and below it.
constexpr int kGridShare = 60;
// Used as the content's top and bottom margins, so the grid sits 16 px below the title and above
// the panel's edge.
constexpr int kVerticalSpace = 16;
} // namespace

SelectGameCriteriaModal::SelectGameCriteriaModal(CriteriaKind kind, GameListNotifier* games,
                                                 QWidget* host, QList<qint64> selection)
    : DialogFrame(host, QStringLiteral("selectCriteria"), kBarrierColor), kind_(kind),
      games_(games) {
    setObjectName(QStringLiteral("selectCriteriaModal"));
    // The dialog is deleted once closed, so a pointer a caller keeps to it dangles after close
    // unless it is guarded.
    setAttribute(Qt::WA_DeleteOnClose);
    // The kind as the title, so the dialog says what is being chosen.
    const QString label = CriteriaKindExt::label(kind_);
    setTitle(label);

    model_ = new GameCriteriaListModel(games, kind_, std::move(selection), this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("selectCriteriaContent"));
    grid_ = new GameCriteriaGrid(model_, content);
    grid_->setAccessibleName(label);
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, kVerticalSpace, 0, kVerticalSpace);
    layout->setSpacing(0);
    // The stretches split the 40 left over equally, 20 on each side of the grid's 60, so the grid
    // takes 60 % of the width.
    layout->addStretch((100 - kGridShare) / 2);
    layout->addWidget(grid_, kGridShare);
    layout->addStretch((100 - kGridShare) / 2);
    setContent(content);

    // Errors thrown by choose are caught here and handed to the failure reporter, so none leaves
    // the slot into Qt's event loop.
    connect(grid_, &GameCriteriaGrid::chosen, this, [this](qint64 criteriaId) {
        try {
            choose(criteriaId);
        } catch (...) {
            Async::reportFailure(std::current_exception());
        }
    });
    // The dialog goes in as a QPointer, so a dialog closed and deleted before the language arrives
    // is not touched.
    Async::startDetached(readLanguage(this));
}

SelectGameCriteriaModal* SelectGameCriteriaModal::open(CriteriaKind kind, GameListNotifier* games,
                                                       QWidget* context) {
    QWidget* host = OverlayHost::of(context);
    // Without an overlay host no dialog is built, and the caller gets null.
    if (!host)
        return nullptr;
    auto* dialog = new SelectGameCriteriaModal(kind, games, host);
    dialog->raise();
    dialog->show();
    return dialog;
}

QCoro::Task<void> SelectGameCriteriaModal::readLanguage(QPointer<SelectGameCriteriaModal> dialog) {
    const std::optional<Language> language = co_await AppContext::language();
    if (!dialog)
        co_return;
    // Japanese unless English is stored: no stored language counts as Japanese.
    const QString locale = language == Language::ENGLISH
                               ? LanguageExt::localeCode(Language::ENGLISH)
                               : LanguageExt::localeCode(Language::JAPANESE);
    dialog->model_->setLocale(QLocale(locale));
}

void SelectGameCriteriaModal::choose(qint64 criteriaId) {
    // Toggles the id: one already chosen is dropped (removeAll also drops repeats), any other is
    // appended. With {3, 7}, id 7 gives {3} and id 9 gives {3, 7, 9}.
    QList<qint64> selection = model_->selection();
    if (selection.contains(criteriaId))
        selection.removeAll(criteriaId);
    else
        selection.append(criteriaId);
    // With the notifier gone the new selection is dropped, but the dialog still closes.
    if (games_)
        games_->startOwned(CriteriaKindExt::setSelectedIds(*games_, kind_, selection));
    close();
}

QRect SelectGameCriteriaModal::panelRect(QSize available) const {
    // 80 % of each side, centred: in 1000×600 the panel is 800×480 at (100, 60).
    const int w = qRound(available.width() * 0.8);
    const int h = qRound(available.height() * 0.8);
    return {(available.width() - w) / 2, (available.height() - h) / 2, w, h};
}

void SelectGameCriteriaModal::dismiss() {
    close();
}

void SelectGameCriteriaModal::closeEvent(QCloseEvent* event) {
    // closed_ keeps a second closeEvent from emitting closed again.
    if (!closed_) {
        closed_ = true;
        emit closed();
    }
    event->accept();
}
