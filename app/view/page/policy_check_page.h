#pragma once

#include <QWidget>

class LaunchButton;
class LinkText;

// "/check-policy": the privacy policy link; Agree is usable once the user opened it in this run.
class PolicyCheckPage : public QWidget {
    Q_OBJECT
public:
    explicit PolicyCheckPage(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();

    LinkText* policyLink_ = nullptr;
    LaunchButton* backButton_ = nullptr;
    LaunchButton* agreeButton_ = nullptr;
};
