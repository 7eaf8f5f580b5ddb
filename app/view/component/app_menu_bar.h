#pragma once

#include "view/component/modal_barrier.h"

class QFrame;
class QLabel;
class QPushButton;

// The account menu: a panel at the top right with the facility and the entries Profile, Language
// and Logout, over a see-through barrier that closes it. Shown while the menu state says so.
class AppMenuBar : public ModalBarrier {
    Q_OBJECT
public:
    explicit AppMenuBar(QWidget* parent = nullptr);

    // The panel's distance from the top, so it opens just below the header.
    void setPanelTop(int top);

protected:
    void resizeEvent(QResizeEvent* event) override;
    QRect panelGeometry() const override;
    // Asks the menu state to hide the menu.
    void dismiss() override;

private:
    void refresh();
    void relayout();
    void openProfile();
    void openLanguage();

    int panelTop_ = 0;
    QWidget* panel_ = nullptr;
    QLabel* facilityName_ = nullptr;
    QLabel* organization_ = nullptr;
    QFrame* divider_ = nullptr;
    QPushButton* profileEntry_ = nullptr;
    QPushButton* languageEntry_ = nullptr;
    QPushButton* logoutEntry_ = nullptr;
};
