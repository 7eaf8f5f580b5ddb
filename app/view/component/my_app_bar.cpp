/*
 * Draws the dark app bar band: logo, title and subtitle at the left and, unless hidden, an account
 * area at the right with the switch-player and notices buttons, an unread badge, the profile image
 * and the user's name. refresh sets texts and visibility on each change of the login user
 * notifier; the unread count comes from the shared NoticeSource. relayout places everything by
 * fractions of the bar's current size and runs after every resize, height change, count change and
 * refresh.
 */
#include "view/component/my_app_bar.h"

#include "view/component/icon_font.h"

#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "view/component/app_logo.h"
#include "view/component/offline_unavailable.h"
#include "view/component/profile_image.h"
#include "view/notifier/login_user_notifier.h"

#include <QFontMetrics>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace {
constexpr QColor kBandColor(0x1f, 0x2a, 0x30);
constexpr QColor kBadgeColor(0xe5, 0x39, 0x35);
// Shown from the icon font when it holds them; otherwise the buttons show the text fallbacks
// passed with them.
constexpr char32_t kSwitchGlyph = 0xE8D3;
constexpr char32_t kBellGlyph = 0xE7F4;
// kNameGap is the vertical gap between the button row and the name; kButtonGap the gap between
// buttons.
constexpr int kNameGap = 16;
constexpr int kButtonGap = 8;

// One source for every bar in the process. A notices click reads toggle from here at click time,
// so it follows a later setNoticeSource, while a bar's unread count connection keeps the functions
// captured when it was built.
MyAppBar::NoticeSource& noticeSource() {
    static MyAppBar::NoticeSource source;
    return source;
}

QToolButton* iconButton(const QString& name, const QString& accessibleName, char32_t glyph,
                        const QString& fallback, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAccessibleName(accessibleName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    const QFont font = MyAppBar::iconFont(24);
    const bool hasGlyph = QFontMetrics(font).inFontUcs4(glyph);
    button->setFont(hasGlyph ? font : QFont());
    button->setText(hasGlyph ? QString::fromUcs4(&glyph, 1) : fallback);
    button->setStyleSheet(
        QStringLiteral("QToolButton { color: white; border: none; background: transparent; }"
                       "QToolButton:hover, QToolButton:focus { background: rgba(255,255,255,40);"
                       " border-radius: 6px; }"));
    return button;
}

void setPixelSize(QLabel* label, int pixelSize) {
    QFont font = label->font();
    // QFont rejects a pixel size below 1, so even a very small bar gets a usable size.
    font.setPixelSize(std::max(1, pixelSize));
    label->setFont(font);
}
} // namespace

void MyAppBar::setNoticeSource(NoticeSource source) {
    noticeSource() = std::move(source);
}

QFont MyAppBar::iconFont(int pixelSize) {
    return IconFont::font(pixelSize);
}

MyAppBar::MyAppBar(bool hideAccountArea, Text title, Text subTitle, int barHeight, QWidget* parent)
    : QWidget(parent), hideAccountArea_(hideAccountArea), title_(std::move(title)),
      subTitle_(std::move(subTitle)), barHeight_(barHeight) {
    setObjectName(QStringLiteral("myAppBar"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBandColor);
    palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(palette);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    logo_ = new AppLogo(0, this);

    const auto makeLabel = [this](const QString& name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // A long subtitle takes a second line rather than being cut off mid-word.
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    };
    titleLabel_ = makeLabel(QStringLiteral("appBarTitle"));
    subTitleLabel_ = makeLabel(QStringLiteral("appBarSubTitle"));

    accountArea_ = new QWidget(this);
    accountArea_->setObjectName(QStringLiteral("accountArea"));
    // With hideAccountArea_ the area's children are never created and stay null, which is why
    // every later use of them sits behind the same flag, including the early return in relayout.
    accountArea_->setVisible(!hideAccountArea_);
    if (!hideAccountArea_) {
        switchPlayerButton_ =
            iconButton(QStringLiteral("switchPlayerButton"), S::current().label__switch_player(),
                       kSwitchGlyph, QStringLiteral("⇄"), accountArea_);
        // The click only starts the toggle, detached; what it opens is up to the notifier.
        connect(switchPlayerButton_, &QToolButton::clicked, this, [] {
            Async::startDetached(
                Providers::instance().loginUserNotifier().toggleAppUserListModal());
        });
        noticesButton_ =
            iconButton(QStringLiteral("noticesButton"), S::current().label__information(),
                       kBellGlyph, QStringLiteral("!"), accountArea_);
        connect(noticesButton_, &QToolButton::clicked, this, [] {
            // The toggle runs synchronously in the slot; an exception goes to Async::reportFailure
            // rather than out of Qt's signal delivery.
            try {
                if (noticeSource().toggle)
                    noticeSource().toggle();
            } catch (...) {
                Async::reportFailure(std::current_exception());
            }
        });
        // A child of the notices button, so relayout places it in that button's coordinates at its
        // top-right corner.
        badge_ = new QLabel(noticesButton_);
        badge_->setObjectName(QStringLiteral("noticesBadge"));
        badge_->setAlignment(Qt::AlignCenter);
        badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
        badge_->hide();
        profileImage_ = new ProfileImage(accountArea_);
        userNameLabel_ = new QLabel(accountArea_);
        userNameLabel_->setObjectName(QStringLiteral("userNameLabel"));
        userNameLabel_->setTextFormat(Qt::PlainText);
        userNameLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

        const NoticeSource& source = noticeSource();
        // The bar keeps the source it was built with.
        if (source.changes && source.unreadCount)
            connect(source.changes.data(), &StateNotifierBase::changed, this,
                    [this, count = source.unreadCount] { setUnreadCount(count()); });
        // Seeds the count directly instead of through setUnreadCount; a negative value becomes 0,
        // and refresh below builds the description and badge from it.
        if (source.unreadCount)
            unreadCount_ = std::max(0, source.unreadCount());
    }

    connect(&Providers::instance().loginUserNotifier(), &StateNotifierBase::changed, this,
            &MyAppBar::refresh);
    refresh();
}

QSize MyAppBar::sizeHint() const {
    return {width(), barHeight_};
}

void MyAppBar::setBarHeight(int barHeight) {
    if (barHeight == barHeight_)
        return;
    barHeight_ = barHeight;
    // Fixes the height so parent layouts honour it, and announces the new size hint.
    setFixedHeight(barHeight);
    updateGeometry();
    relayout();
}

void MyAppBar::setUnreadCount(int count) {
    count = std::max(0, count);
    if (count == unreadCount_)
        return;
    unreadCount_ = count;
    if (!hideAccountArea_)
        describeNotices();
    relayout();
}

void MyAppBar::refresh() {
    // title_ and subTitle_ are called again on every refresh, so their text is rebuilt whenever
    // the login user state changes.
    titleLabel_->setText(title_ ? title_() : QString());
    subTitleLabel_->setText(subTitle_ ? subTitle_() : QString());
    if (!hideAccountArea_) {
        const LoginUserState& state = Providers::instance().loginUserNotifier().state();
        // Hidden during temporary auth, with no user, or for a user without a workplace.
        switchPlayerButton_->setVisible(!state.isLoggedInToTemporaryAuth() && state.user &&
                                        state.user->workplace.has_value());
        const bool hasName = state.user && state.user->fullName.has_value();
        // Example: a fullName of "X" gives label__user_name() + ": X"; without a name the text is
        // empty and the label hidden.
        userNameText_ =
            hasName ? S::current().label__user_name() + QStringLiteral(": ") + *state.user->fullName
                    : QString();
        userNameLabel_->setVisible(hasName);
        userNameLabel_->setAccessibleName(userNameText_);
        switchPlayerButton_->setAccessibleName(S::current().label__switch_player());
        OfflineUnavailable::apply(switchPlayerButton_, state.offline);
        profileImage_->setAccessibleName(S::current().label__account_menu());
        describeNotices();
    }
    relayout();
}

void MyAppBar::describeNotices() {
    const S& s = S::current();
    noticesButton_->setAccessibleName(s.label__information());
    // Example: 3 unread gives label__unread() + ": 3"; 0 gives an empty description.
    noticesButton_->setAccessibleDescription(
        unreadCount_ > 0 ? s.label__unread() + u": " + QString::number(unreadCount_) : QString());
}

void MyAppBar::resizeEvent(QResizeEvent*) {
    relayout();
}

void MyAppBar::relayout() {
    const int w = width();
    const int h = height();
    // Example: a 1280x80 bar has side margins of 26 and top and bottom margins of 8, so inner is
    // 1228x64 at (26, 8).
    const int side = qRound(w * 0.02);
    const int vertical = qRound(h * 0.10);
    const QRect inner(side, vertical, std::max(0, w - 2 * side), std::max(0, h - 2 * vertical));

    const int logoWidth = qRound(w * 0.10);
    logo_->setLogoWidth(logoWidth);
    // The logo's height follows its width through the logo's own ratio, capped at the inner height
    // and centred vertically.
    const int logoHeight = std::min(inner.height(), logo_->heightForLogoWidth(logoWidth));
    logo_->setGeometry(inner.left(), inner.center().y() - logoHeight / 2, logoWidth, logoHeight);

    // Each font size is the smaller of a share of the width and of the height, so neither a narrow
    // nor a short bar gets oversized text; for 1280x80 the title is min(25.6, 19.2), rounded to 19
    // px.
    setPixelSize(titleLabel_, qRound(std::min(w * 0.02, h * 0.24)));
    setPixelSize(subTitleLabel_, qRound(std::min(w * 0.016, h * 0.20)));
    const int blockLeft = inner.left() + logoWidth + side;
    const int blockWidth = qRound(w * 0.50);
    // The title always keeps its full wrapped height; only the subtitle is fitted to what is left.
    const int titleHeight = titleLabel_->heightForWidth(blockWidth);
    // A subtitle that does not fit the band at its size is made smaller, never cut off.
    const int subTitleRoom = std::max(0, inner.height() - titleHeight - 8);
    // Steps the subtitle down one pixel at a time while it is too tall, stopping at 10 px; the
    // height below is then capped at the room.
    for (int size = qRound(std::min(w * 0.016, h * 0.20));
         size > 10 && subTitleLabel_->heightForWidth(blockWidth) > subTitleRoom; --size)
        setPixelSize(subTitleLabel_, size - 1);
    const int subTitleHeight = std::min(subTitleLabel_->heightForWidth(blockWidth), subTitleRoom);
    const int blockHeight = titleHeight + 8 + subTitleHeight;
    // Title and subtitle are centred as one block, never starting above the inner top.
    const int blockTop = std::max(inner.top(), inner.center().y() - blockHeight / 2);
    titleLabel_->setGeometry(blockLeft, blockTop, blockWidth, titleHeight);
    subTitleLabel_->setGeometry(blockLeft, blockTop + titleHeight + 8, blockWidth, subTitleHeight);

    // A fixed 24 % of the width, right-aligned in inner; its children use coordinates relative to
    // it.
    const int areaWidth = qRound(w * 0.24);
    accountArea_->setGeometry(inner.right() + 1 - areaWidth, inner.top(), areaWidth,
                              inner.height());
    if (hideAccountArea_)
        return;

    // The row of buttons, right-aligned; the user's name sits 16 below it.
    const int nameHeight =
        userNameLabel_->isVisibleTo(this) ? QFontMetrics(userNameLabel_->font()).height() : 0;
    // The row takes what is left above the name, clamped to 24–40 px. Example: inner height 64
    // with a 17 px name line gives 64 − 33 = 31.
    const int rowHeight =
        std::clamp(inner.height() - (nameHeight ? nameHeight + kNameGap : 0), 24, 40);
    // Widgets are laid right to left from the area's right edge: profile image, notices, switch;
    // hidden ones are skipped and leave no gap.
    int x = areaWidth;
    const auto place = [&](QWidget* widget, int widgetWidth) {
        if (!widget->isVisibleTo(this))
            return;
        x -= widgetWidth;
        widget->setGeometry(x, 0, widgetWidth, rowHeight);
        x -= kButtonGap;
    };
    place(profileImage_, profileImage_->sizeHint().width());
    place(noticesButton_, rowHeight + 8);
    place(switchPlayerButton_, rowHeight);

    // Example: a row of 31 gives a 15 px circle and a 10 px bold font; the badge grows wider than
    // 15 only when the digits plus 8 px of padding need it.
    const int badgeSize = std::max(14, rowHeight / 2);
    QFont badgeFont = badge_->font();
    badgeFont.setPixelSize(std::max(9, badgeSize * 2 / 3));
    badgeFont.setBold(true);
    badge_->setFont(badgeFont);
    badge_->setText(QString::number(unreadCount_));
    const int badgeWidth =
        std::max(badgeSize, QFontMetrics(badgeFont).horizontalAdvance(badge_->text()) + 8);
    // A style sheet polishes and repaints the label: set only when the circle's size changes.
    if (badge_->height() != badgeSize || badge_->styleSheet().isEmpty())
        badge_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: white;"
                                             " border-radius: %2px; }")
                                  .arg(kBadgeColor.name())
                                  .arg(badgeSize / 2));
    badge_->setGeometry(noticesButton_->width() - badgeWidth, 0, badgeWidth, badgeSize);
    // Text and geometry are kept current even at 0; only visibility follows the count.
    badge_->setVisible(unreadCount_ > 0);

    setPixelSize(userNameLabel_, std::max(10, qRound(std::min(w * 0.011, h * 0.14))));
    const int nameTop = rowHeight + kNameGap;
    userNameLabel_->setGeometry(0, nameTop, areaWidth,
                                QFontMetrics(userNameLabel_->font()).height());
    // Elided to the area's width so a long name ends in an ellipsis instead of running past the
    // area.
    userNameLabel_->setText(
        QFontMetrics(userNameLabel_->font()).elidedText(userNameText_, Qt::ElideRight, areaWidth));
}
