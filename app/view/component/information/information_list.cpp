/*
 * Implements the notices list. A private model holds the notices and answers the roles
 * InformationList declares, and a delegate paints each row from those roles. The view ties them
 * together and turns a click, or Enter, Return or Space on the current row, into picked.
 * setInformations either resets the model or patches only the changed rows. A language change
 * re-sets the accessible name and marks every row changed, so descriptions and badge texts come
 * out in the new language.
 */
#include "view/component/information/information_list.h"

#include "l10n/s.h"
#include "view/component/list_row_background.h"

#include <QAbstractListModel>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {
constexpr int kRowHeight = 64;
constexpr int kPadding = 20;
constexpr int kIconSize = 28;
constexpr int kTitlePixelSize = 18;
constexpr int kBadgePixelSize = 12;
constexpr int kBadgeHeight = 22;
constexpr int kBadgePadding = 9;
constexpr QColor kTitleColor(0x21, 0x2b, 0x2b);
constexpr QColor kImportantColor(0xe5, 0x39, 0x35);
constexpr QColor kInfoColor(0x1e, 0x88, 0xe5);
constexpr QColor kBadgeColor(0xe5, 0x39, 0x35);
constexpr QColor kSeparatorColor(0xe3, 0xea, 0xea);

// An important unread notice gives "<important>, <unread>"; a read ordinary one gives an empty
// string.
QString descriptionOf(const Information& notice) {
    QStringList parts;
    if (notice.isImportant)
        parts << S::current().label__important();
    if (!notice.isRead)
        parts << S::current().label__unread();
    return parts.join(QStringLiteral(", "));
}

// Holds its own copy of the notices; a row is the notice's position in that list, in a single
// column.
class InformationListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The same notices in the same order only change the rows that differ (a reload brings new
    // read marks); anything else is a new list.
    void setInformations(const QList<Information>& informations) {
        if (informations == informations_)
            return;
        // The two-range std::equal also compares lengths, so a list that grew or shrank resets the
        // model. Ids [4, 5] to [4, 5] with 5 now read emit dataChanged for row 1 only; [4, 5] to
        // [5, 4] resets.
        const bool sameRows =
            std::equal(informations.cbegin(), informations.cend(), informations_.cbegin(),
                       informations_.cend(),
                       [](const Information& a, const Information& b) { return a.id == b.id; });
        if (!sameRows) {
            beginResetModel();
            informations_ = informations;
            endResetModel();
            return;
        }
        for (int row = 0; row < informations.size(); ++row) {
            if (informations.at(row) == informations_.at(row))
                continue;
            informations_[row] = informations.at(row);
            emit dataChanged(index(row), index(row));
        }
    }

    const Information* at(const QModelIndex& index) const {
        // The pointer goes into informations_ and is valid only until the list next changes; it is
        // null for an invalid index or a row past the end.
        if (!index.isValid() || index.row() >= informations_.size())
            return nullptr;
        return &informations_.at(index.row());
    }

    // The descriptions are texts of the current language.
    void retranslate() {
        // The check keeps an empty list from signalling a last row of -1.
        if (!informations_.isEmpty())
            emit dataChanged(index(0), index(static_cast<int>(informations_.size()) - 1));
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // A flat list: a valid parent has no children.
        return parent.isValid() ? 0 : static_cast<int>(informations_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        const Information* notice = at(index);
        if (!notice)
            return {};
        // The title serves both display and screen readers; the description is built on each call,
        // so it follows the current language.
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return notice->title;
        case Qt::AccessibleDescriptionRole:
            return descriptionOf(*notice);
        case InformationList::IsImportantRole:
            return notice->isImportant;
        case InformationList::IsUnreadRole:
            return !notice->isRead;
        case InformationList::RowNameRole:
            return QString(QStringLiteral("informationRow_") + QString::number(notice->id));
        case InformationList::InformationIdRole:
            return notice->id;
        default:
            return {};
        }
    }

private:
    QList<Information> informations_;
};

// Paints a row from the model's roles at fixed sizes: the icon on the left, the title up to the
// badge or the padding, and a separator.
class InformationRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // Every row is the view's width and kRowHeight high, in line with the view's uniform item
        // sizes.
        return {option.rect.width(), kRowHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // save and restore keep the pen, brush, font and hints set here from carrying into the
        // next row's painting.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::TextAntialiasing);
        const QRect row = option.rect;
        ListRowBackground::paint(*painter, option);

        // Centred vertically: in a 64 px row the 28 px icon starts (64 − 28) / 2 = 18 px below the
        // top.
        const QRectF icon(row.left() + kPadding, row.top() + (row.height() - kIconSize) / 2.0,
                          kIconSize, kIconSize);
        if (index.data(InformationList::IsImportantRole).toBool())
            drawShield(painter, icon);
        else
            drawInfo(painter, icon);

        // The text starts after the padding, the icon and three quarters of the padding: 20 + 28 +
        // 15 = 63 px from the row's left.
        QRect text(row.left() + kPadding + kIconSize + kPadding * 3 / 4, row.top(), 0,
                   row.height());
        text.setRight(row.right() - kPadding);
        if (index.data(InformationList::IsUnreadRole).toBool()) {
            // The badge is drawn first, so the title can be cut to end one padding before the
            // badge.
            const QRect badge = drawUnreadBadge(painter, row, option.font);
            text.setRight(badge.left() - kPadding);
        }

        QFont titleFont = option.font;
        titleFont.setPixelSize(kTitlePixelSize);
        painter->setFont(titleFont);
        painter->setPen(kTitleColor);
        // The title is elided to the text area's width; max keeps a negative width from being
        // passed when the badge leaves no room.
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(titleFont).elidedText(index.data(Qt::DisplayRole).toString(),
                                                             Qt::ElideRight,
                                                             std::max(0, text.width())));

        // A thin line between rows; none below the last.
        if (index.row() + 1 < index.model()->rowCount()) {
            painter->setPen(QPen(kSeparatorColor, 1));
            // QRect::bottom is top + height − 1, so adding 0.5 centres the 1 px pen on the row's
            // last pixel row and it covers that row exactly under antialiasing.
            const qreal y = row.bottom() + 0.5;
            painter->drawLine(QPointF(row.left() + kPadding, y),
                              QPointF(row.right() - kPadding, y));
        }
        painter->restore();
    }

private:
    // A red shield with an exclamation mark, drawn so it needs no glyph of the icon font.
    static void drawShield(QPainter* painter, const QRectF& box) {
        // Maps fractions of the box to points, so the shield scales with the box.
        const auto at = [&box](qreal x, qreal y) {
            return QPointF(box.left() + box.width() * x, box.top() + box.height() * y);
        };
        QPainterPath shield;
        shield.moveTo(at(0.5, 0.04));
        shield.lineTo(at(0.9, 0.19));
        shield.lineTo(at(0.9, 0.46));
        shield.cubicTo(at(0.9, 0.71), at(0.73, 0.88), at(0.5, 0.97));
        shield.cubicTo(at(0.27, 0.88), at(0.1, 0.71), at(0.1, 0.46));
        shield.lineTo(at(0.1, 0.19));
        shield.closeSubpath();
        painter->setPen(Qt::NoPen);
        painter->setBrush(kImportantColor);
        painter->drawPath(shield);
        painter->setBrush(Qt::white);
        // The bar is 12 % of the box's width, and the dot's radius is 62 % of the bar.
        const qreal bar = box.width() * 0.12;
        painter->drawRoundedRect(
            QRectF(at(0.5, 0.24).x() - bar / 2, at(0.5, 0.24).y(), bar, box.height() * 0.36),
            bar / 2, bar / 2);
        painter->drawEllipse(at(0.5, 0.74), bar * 0.62, bar * 0.62);
    }

    // A blue disc with a white "i".
    static void drawInfo(QPainter* painter, const QRectF& box) {
        // Inset 6 % on every side, so the disc spans 88 % of the box.
        const QRectF disc = box.adjusted(box.width() * 0.06, box.height() * 0.06,
                                         -box.width() * 0.06, -box.height() * 0.06);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kInfoColor);
        painter->drawEllipse(disc);
        painter->setBrush(Qt::white);
        const qreal bar = box.width() * 0.12;
        const QPointF centre = disc.center();
        painter->drawEllipse(QPointF(centre.x(), disc.top() + disc.height() * 0.27), bar * 0.62,
                             bar * 0.62);
        painter->drawRoundedRect(QRectF(centre.x() - bar / 2, disc.top() + disc.height() * 0.42,
                                        bar, disc.height() * 0.34),
                                 bar / 2, bar / 2);
    }

    // The "Unread" badge at the row's end; where it lies.
    static QRect drawUnreadBadge(QPainter* painter, const QRect& row, const QFont& base) {
        QFont font = base;
        font.setPixelSize(kBadgePixelSize);
        font.setBold(true);
        const QString text = S::current().label__unread();
        // The badge is the text's advance plus 9 px on each side. QRect's right is left + width −
        // 1, hence the + 1: the badge's right edge lands exactly kPadding inside the row's right.
        const int width = QFontMetrics(font).horizontalAdvance(text) + 2 * kBadgePadding;
        const QRect badge(row.right() - kPadding - width + 1,
                          row.top() + (row.height() - kBadgeHeight) / 2, width, kBadgeHeight);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kBadgeColor);
        // A radius of half the height rounds the ends fully, into a pill.
        painter->drawRoundedRect(badge, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
        painter->setFont(font);
        painter->setPen(Qt::white);
        painter->drawText(badge, Qt::AlignCenter, text);
        return badge;
    }
};

InformationListModel* modelOf(const QAbstractItemView* view) {
    // Relies on the view's model being the InformationListModel the constructor installs.
    return static_cast<InformationListModel*>(view->model());
}
} // namespace

InformationList::InformationList(QWidget* parent) : QListView(parent) {
    setObjectName(QStringLiteral("informationList"));
    setModel(new InformationListModel(this));
    setItemDelegate(new InformationRowDelegate(this));
    setUniformItemSizes(true);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    // Rows are never selected; they are picked by click or key.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::PointingHandCursor);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::white);
    setPalette(palette);
    // Sets the accessible name before any language change arrives.
    retranslate();

    connect(this, &QListView::clicked, this, &InformationList::pick);
}

void InformationList::setInformations(const QList<Information>& informations) {
    modelOf(this)->setInformations(informations);
}

QModelIndex InformationList::rowNamed(const QString& name) const {
    // Looks for one exact match of the row-name role, starting at the first row.
    const QModelIndexList found =
        model()->match(model()->index(0, 0), RowNameRole, name, 1, Qt::MatchExactly);
    return found.isEmpty() ? QModelIndex() : found.constFirst();
}

void InformationList::pick(const QModelIndex& index) {
    if (const Information* notice = modelOf(this)->at(index))
        emit picked(Information(*notice));
}

void InformationList::retranslate() {
    setAccessibleName(S::current().label__information());
    modelOf(this)->retranslate();
}

bool InformationList::event(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    return QListView::event(event);
}

void InformationList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The keys pick only when there is a current row; otherwise, as for every other key, the
        // base class handles them.
        if (currentIndex().isValid()) {
            pick(currentIndex());
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}
