/*
 * Shows the facility's users from the login-user notifier in a list view and switches to the one
 * picked. refresh copies the notifier's users and the switched-in id into a flat model whenever
 * the notifier reports a change. The delegate draws each row from the model's roles as a
 * fixed-height title and email, with a check on the current user. A click, or Return, Enter or
 * Space on the current row, starts that user's switch without waiting for it; the rows change only
 * through a later refresh.
 */
#include "view/component/switch_user/app_user_list.h"

#include "view/component/icon_font.h"
#include "view/component/list_row_background.h"

#include "l10n/s.h"
#include "providers.h"
#include "support/async.h"
#include "view/notifier/login_user_notifier.h"

#include <QAbstractListModel>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include <optional>

namespace {
constexpr int kRowHeight = 72;
constexpr int kPadding = 16;
constexpr int kCheckSize = 24;
constexpr int kTitlePixelSize = 16;
constexpr int kSubtitlePixelSize = 14;
constexpr QColor kTitleColor(0x21, 0x21, 0x21);
constexpr QColor kSubtitleColor(0x75, 0x75, 0x75);
constexpr QColor kCheckColor(0x9e, 0x9e, 0x9e);
constexpr char32_t kCheckGlyph = 0xE5CA;

// The name, then the kana in parentheses; a missing part is left empty while the parentheses stay.
QString titleOf(const User& user) {
    return QString(user.fullName.value_or(QString()) + u'(' +
                   user.fullNameKana.value_or(QString()) + u')');
}

class AppUserListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setUsers(const QList<UserPtr>& users, std::optional<qint64> currentId) {
        // Equal input skips the reset, which would otherwise drop the view's current row, and with
        // it the keyboard position, on every notifier change.
        if (users == users_ && currentId == currentId_)
            return;
        beginResetModel();
        users_ = users;
        currentId_ = currentId;
        endResetModel();
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: no index has children.
        return parent.isValid() ? 0 : static_cast<int>(users_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // A row past the end, or one holding a null user, has no data.
        if (!index.isValid() || index.row() >= users_.size() || !users_.at(index.row()))
            return {};
        const User& user = *users_.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return titleOf(user);
        case AppUserList::SubtitleRole:
        case Qt::AccessibleDescriptionRole:
            return user.email;
        case AppUserList::IsCurrentRole:
            // False for every row while no user is switched in.
            return currentId_.has_value() && *currentId_ == user.id;
        case AppUserList::RowNameRole:
            return QString(QStringLiteral("appUserRow_") + QString::number(user.id));
        case AppUserList::UserIdRole:
            return user.id;
        default:
            return {};
        }
    }

private:
    QList<UserPtr> users_;
    std::optional<qint64> currentId_;
};

class AppUserRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Fixed row height; with uniform item sizes set, the view can use it for every row.
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        const QRect row = option.rect;
        ListRowBackground::paint(*painter, option);

        const bool current = index.data(AppUserList::IsCurrentRole).toBool();
        QRect text = row.adjusted(kPadding, 0, -kPadding, 0);
        // The check is 24 square, 16 in from the right edge and centred in height. For a row
        // spanning x 0 to 399 it covers 360 to 383, and the text then stops at 344.
        if (current) {
            const QRect check(row.right() - kPadding - kCheckSize + 1,
                              row.top() + (row.height() - kCheckSize) / 2, kCheckSize, kCheckSize);
            drawCheck(painter, check);
            text.setRight(check.left() - kPadding);
        }

        QFont titleFont = option.font;
        titleFont.setPixelSize(kTitlePixelSize);
        QFont subtitleFont = option.font;
        subtitleFont.setPixelSize(kSubtitlePixelSize);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(subtitleFont);
        // The title and subtitle, with a 4-pixel gap, are centred as one block. With heights of,
        // say, 19 and 17 the block is 40 high and starts 16 below the row's top.
        const int blockHeight = titleMetrics.height() + 4 + subtitleMetrics.height();
        const int top = row.top() + (row.height() - blockHeight) / 2;

        painter->setFont(titleFont);
        painter->setPen(kTitleColor);
        // Elided on the right to the text width, which is narrower on the current row because of
        // the check.
        painter->drawText(QRect(text.left(), top, text.width(), titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                  Qt::ElideRight, text.width()));
        painter->setFont(subtitleFont);
        painter->setPen(kSubtitleColor);
        painter->drawText(
            QRect(text.left(), top + titleMetrics.height() + 4, text.width(),
                  subtitleMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            subtitleMetrics.elidedText(index.data(AppUserList::SubtitleRole).toString(),
                                       Qt::ElideRight, text.width()));
        // Undoes the font and pen changes before the next row is painted.
        painter->restore();
    }

private:
    static void drawCheck(QPainter* painter, const QRect& box) {
        if (IconFont::hasGlyph(kCheckGlyph, box.height())) {
            painter->setFont(IconFont::font(box.height()));
            painter->setPen(kCheckColor);
            painter->drawText(box, Qt::AlignCenter, QString::fromUcs4(&kCheckGlyph, 1));
            return;
        }
        // Without the icon font: the same tick, drawn.
        QPen pen(kCheckColor, box.height() / 10.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter->setPen(pen);
        const QRectF r(box);
        const QPointF points[] = {
            {r.left() + r.width() * 0.18, r.top() + r.height() * 0.53},
            {r.left() + r.width() * 0.38, r.top() + r.height() * 0.72},
            {r.left() + r.width() * 0.82, r.top() + r.height() * 0.28},
        };
        painter->drawPolyline(points, 3);
    }
};
} // namespace

AppUserList::AppUserList(QWidget* parent)
    : QListView(parent), notifier_(&Providers::instance().loginUserNotifier()) {
    setObjectName(QStringLiteral("appUserList"));
    // Parented to the view, so the model and the delegate are deleted with it.
    setModel(new AppUserListModel(this));
    setItemDelegate(new AppUserRowDelegate(this));
    setUniformItemSizes(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Nothing is selected, but the current index still moves with the keyboard; keyPressEvent
    // relies on it.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::PointingHandCursor);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::white);
    setPalette(palette);

    // A request that is still running does not block further clicks: each click starts its own.
    connect(this, &QListView::clicked, this, &AppUserList::switchTo);
    connect(notifier_, &StateNotifierBase::changed, this, &AppUserList::refresh);
    // Fills the list once now; later fills come from the notifier's changed signal.
    refresh();
}

QModelIndex AppUserList::rowNamed(const QString& name) const {
    // An exact match on the row name, first hit only, searching from row 0.
    const QModelIndexList found =
        model()->match(model()->index(0, 0), RowNameRole, name, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.constFirst();
}

void AppUserList::refresh() {
    // The session publishes every language change too.
    setAccessibleName(S::current().label__players());
    // The accessible name above is set even when the notifier is gone.
    if (!notifier_)
        return;
    const LoginUserState& state = notifier_->state();
    // Without temporary authentication there is no switched-in user, so no row gets the check.
    const std::optional<qint64> currentId =
        state.temporaryAuth ? state.temporaryAuth->appUserId : std::nullopt;
    static_cast<AppUserListModel*>(model())->setUsers(state.facilityUsers, currentId);
}

void AppUserList::switchTo(const QModelIndex& index) {
    if (!index.isValid() || !notifier_)
        return;
    // Started detached and not awaited; the rows are updated only by refresh.
    Async::startDetached(notifier_->switchUser(index.data(UserIdRole).toLongLong()));
}

void AppUserList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Without a current row the key goes on to QListView.
        if (currentIndex().isValid()) {
            switchTo(currentIndex());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}
