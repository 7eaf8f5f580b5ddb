#pragma once

#include <QListView>
#include <QPointer>

class LoginUserNotifier;

// The facility's players, one row each: name with kana, email, a check mark on the player who is
// switched in. Clicking a row switches to that player; the session decides when the dialog closes.
class AppUserList : public QListView {
    Q_OBJECT
public:
    // What a row offers besides its title (Qt::DisplayRole).
    enum Role {
        SubtitleRole = Qt::UserRole + 1,
        IsCurrentRole, // bool: the check mark is shown
        RowNameRole,   // "appUserRow_<id>", the row's name for tests and automation
        UserIdRole,
    };

    explicit AppUserList(QWidget* parent = nullptr);

    // The row named `name` (see RowNameRole); invalid when there is none.
    QModelIndex rowNamed(const QString& name) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void switchTo(const QModelIndex& index);

    QPointer<LoginUserNotifier> notifier_;
};
