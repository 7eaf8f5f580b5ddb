#pragma once

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppLogo;
class ProfileImage;
class QLabel;
class QToolButton;
class StateNotifierBase;

// The header band: logo, title and subtitle, and the account area (switch player, notices with
// their unread badge, account picture, the user's name). Texts are read anew whenever the login
// state changes, so a language change shows at once.
class MyAppBar : public QWidget {
    Q_OBJECT
public:
    // Texts are fetched at the moment they are shown; an empty function is an absent text.
    using Text = std::function<QString()>;

    // Where the notices come from; the notices list plugs itself in here. `changes` announces a
    // new unread count, `unreadCount` reads it, `toggle` shows or hides the notice list.
    struct NoticeSource {
        std::function<int()> unreadCount;
        QPointer<StateNotifierBase> changes;
        std::function<void()> toggle;
    };
    // Bars built afterwards use it; set it before the screens are built.
    static void setNoticeSource(NoticeSource source);

    MyAppBar(bool hideAccountArea, Text title, Text subTitle, int barHeight,
             QWidget* parent = nullptr);

    void setBarHeight(int barHeight);
    int barHeight() const { return barHeight_; }
    void setUnreadCount(int count);
    int unreadCount() const { return unreadCount_; }

    // The icon font of the assets at `pixelSize`; the platform's default font when it is missing.
    static QFont iconFont(int pixelSize);

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void relayout();
    // The bell's accessible texts in the current language, with the unread count.
    void describeNotices();

    bool hideAccountArea_;
    Text title_;
    Text subTitle_;
    int barHeight_;
    int unreadCount_ = 0;

    AppLogo* logo_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* subTitleLabel_ = nullptr;
    QWidget* accountArea_ = nullptr;
    QToolButton* switchPlayerButton_ = nullptr;
    QToolButton* noticesButton_ = nullptr;
    QLabel* badge_ = nullptr;
    ProfileImage* profileImage_ = nullptr;
    QLabel* userNameLabel_ = nullptr;
    QString userNameText_;
};
