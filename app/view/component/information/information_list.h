#pragma once

#include "domain/model/information.h"

#include <QList>
#include <QListView>

// The notices of the notices dialog, one row each: the importance icon, the title and an "Unread"
// badge on notices not yet read. A click, Enter or Space on a row picks it.
class InformationList : public QListView {
    Q_OBJECT
public:
    // What a row offers besides its title (Qt::DisplayRole).
    enum Role {
        IsImportantRole = Qt::UserRole + 1,
        IsUnreadRole,
        RowNameRole, // "informationRow_<id>", the row's name for tests and automation
        InformationIdRole,
    };

    explicit InformationList(QWidget* parent = nullptr);

    void setInformations(const QList<Information>& informations);
    // The row named `name` (see RowNameRole); invalid when there is none.
    QModelIndex rowNamed(const QString& name) const;

signals:
    void picked(const Information& information);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pick(const QModelIndex& index);
    void retranslate();
};
