#pragma once

#include "view/component/dialog_frame.h"

#include <QPointer>

class InformationList;
class InformationNotifier;
class QPushButton;
struct Information;

// The notices dialog of every screen frame. It follows the notices' informationsToShow: while
// they are not empty it dims the whole of its parent and lists them in the dialog frame. "OK", the
// dimmed area, Escape and the close cross close it through hideInformationList, which reloads the
// notices. Picking a notice marks it read and opens its text in an alert over this dialog.
class InformationListModal : public DialogFrame {
    Q_OBJECT
public:
    InformationListModal(InformationNotifier& notifier, QWidget* parent);

    InformationList* list() const { return list_; }
    QPushButton* okButton() const { return okButton_; }

protected:
    QRect panelRect(QSize available) const override;
    void dismiss() override;
    // Closes without the reload: the screen that follows is the login, maintenance or unreachable
    // one, where it could only fail.
    void dismissWithScreen() override;
    bool event(QEvent* event) override;

private:
    void refresh();
    void retranslate();
    void openDetail(const Information& information);

    QPointer<InformationNotifier> notifier_;
    InformationList* list_ = nullptr;
    QPushButton* okButton_ = nullptr;
};
