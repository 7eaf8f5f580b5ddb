#pragma once

#include <QPointer>
#include <QWidget>

class LoginUserNotifier;
class PlatformInfoStateNotifier;
class QLabel;
class QPushButton;

// The launcher's own update under the header: what the service offers and the one action that
// fits ("Download", then "Install"), the running dots while downloading. Takes no space while
// there is nothing to offer. Its height is 6 % of the frame's (`frame`, watched for resizes).
class PlatformInfoUpdateBar : public QWidget {
    Q_OBJECT
public:
    PlatformInfoUpdateBar(PlatformInfoStateNotifier* notifier, LoginUserNotifier* login,
                          QWidget* frame, QWidget* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void press();
    void fitToFrame();

    QPointer<PlatformInfoStateNotifier> notifier_;
    QPointer<QWidget> frame_;
    QLabel* label_;
    QPushButton* action_;
    bool offered_ = false;
};
