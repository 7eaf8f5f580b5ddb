/*
 * Builds a modal for one game: a dark strip with the game's logo or name and a close button, above
 * a scrolling column with the description, body parts, moves and credits. The constructor builds
 * the strip and the body. Event filters on both rerun relayoutHeader and relayoutBody on each
 * resize, and these size the button, fonts and margins from the current size. showLogo asks the
 * image cache for a logo fitted to the strip, and the cache's imageReady signal calls it again
 * when that URL arrives. paintPanel gives the panel's top corners the strip's colour, and
 * closeEvent emits closed at most once.
 */
#include "view/component/game/game_detail_modal.h"

#include "data/json_cache_manager.h"
#include "l10n/s.h"
#include "support/async.h"
#include "view/component/icon_font.h"
#include "view/component/overlay_host.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
constexpr QColor kBarrierColor(0, 0, 0, 138);
constexpr QColor kHeaderColor(0x14, 0x16, 0x16);
constexpr QColor kTextColor(0x21, 0x21, 0x21);
// Header and body share the panel's height 2 : 9.
constexpr int kHeaderShare = 2;
constexpr int kBodyShare = 9;

// Creates a wrapping label owned by parent, with an object name for lookup and styling. Its text
// is also its accessible name, and it is drawn in kTextColor.
QLabel* makeText(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Texts from the platform are shown as they are, never as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    label->setAccessibleName(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kTextColor);
    label->setPalette(palette);
    return label;
}
} // namespace

// The dialog keeps its own copy of the game. Both parts ignore their size hints vertically, so the
// stretches 2 and 9 alone split the column: 1100 pixels give the strip 200 and the body 900.
GameDetailModal::GameDetailModal(Game game, QWidget* host)
    : DialogFrame(host, QStringLiteral("gameDetail"), kBarrierColor), game_(std::move(game)) {
    setObjectName(QStringLiteral("gameDetailModal"));
    // Once closed the dialog deletes itself, so a pointer returned by open must not be used after
    // closed is emitted.
    setAttribute(Qt::WA_DeleteOnClose);
    // The strip built below replaces the frame's own header.
    setHeaderShown(false);
    panel()->setAccessibleName(game_.name);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("gameDetailContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(), kHeaderShare);
    column->addWidget(buildBody(), kBodyShare);
    setContent(content);

    // Every image the cache finishes fires this slot, but only the one whose URL matches the logo
    // refreshes the strip. Exceptions are reported instead of leaving the slot.
    connect(&JsonCacheManager::instance(), &JsonCacheManager::imageReady, this,
            [this](const QUrl& url) {
                try {
                    if (game_.logoUrl && QUrl(*game_.logoUrl) == url)
                        showLogo();
                } catch (...) {
                    Async::reportFailure(std::current_exception());
                }
            });
}

// When context has no overlay host, nothing is created and null is returned. Otherwise the dialog
// is a child of the host, raised above its siblings and shown.
GameDetailModal* GameDetailModal::open(const Game& game, QWidget* context) {
    QWidget* host = OverlayHost::of(context);
    if (!host)
        return nullptr;
    auto* dialog = new GameDetailModal(game, host);
    dialog->raise();
    dialog->show();
    return dialog;
}

// The strip has no layout. Its children are placed by relayoutHeader whenever the strip resizes,
// so logo_ and name_ stay hidden until showLogo chooses which one shows.
QWidget* GameDetailModal::buildHeader() {
    header_ = new QWidget;
    // Not "…Header" and "…CloseButton": those name the frame's own header, hidden here.
    header_->setObjectName(QStringLiteral("gameDetailBanner"));
    // The strip and the body share the height by their stretch alone.
    header_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    header_->setAutoFillBackground(true);
    QPalette palette = header_->palette();
    palette.setColor(QPalette::Window, kHeaderColor);
    palette.setColor(QPalette::WindowText, Qt::white);
    header_->setPalette(palette);
    header_->installEventFilter(this);

    logo_ = new QLabel(header_);
    logo_->setObjectName(QStringLiteral("gameDetailLogo"));
    logo_->setAlignment(Qt::AlignCenter);
    logo_->setAccessibleName(game_.name);
    logo_->hide();
    name_ = new QLabel(header_);
    name_->setObjectName(QStringLiteral("gameDetailName"));
    name_->setTextFormat(Qt::PlainText);
    name_->setAlignment(Qt::AlignCenter);
    name_->setAccessibleName(game_.name);
    name_->hide();

    closeButton_ = new QToolButton(header_);
    closeButton_->setObjectName(QStringLiteral("gameDetailBannerClose"));
    closeButton_->setCursor(Qt::PointingHandCursor);
    closeButton_->setFocusPolicy(Qt::StrongFocus);
    closeButton_->setAutoRaise(true);
    closeButton_->setAccessibleName(closeText());
    closeButton_->setToolTip(closeText());
    // close goes through closeEvent, so the cross emits closed the same way as any other
    // dismissal.
    connect(closeButton_, &QToolButton::clicked, this, [this] {
        try {
            close();
        } catch (...) {
            Async::reportFailure(std::current_exception());
        }
    });
    return header_;
}

// Fills a scrolling column with the description, then a heading and a text for the body parts, the
// moves and the credit. Each label is added to headings_ or texts_ so that relayoutBody can resize
// its font.
QWidget* GameDetailModal::buildBody() {
    const S& s = S::current();
    body_ = new QScrollArea;
    body_->setObjectName(QStringLiteral("gameDetailBody"));
    body_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    body_->setFrameShape(QFrame::NoFrame);
    body_->setWidgetResizable(true);
    body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body_->setAccessibleName(game_.name);
    bodyContent_ = new QWidget;
    bodyContent_->setObjectName(QStringLiteral("gameDetailBodyContent"));
    bodyContent_->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(bodyContent_);
    column->setSpacing(0);

    QStringList bodyParts;
    // Null body-part entries are skipped. Body-part names are joined with an ideographic comma,
    // and moves are listed one per line.
    for (const BodyPartPtr& part : std::as_const(game_.bodyParts)) {
        if (part)
            bodyParts << part->name();
    }
    QStringList moves;
    for (const Move& move : std::as_const(game_.moves))
        moves << move.name();

    const auto heading = [this](const QString& name, const QString& text) {
        QLabel* label = makeText(name, text, bodyContent_);
        headings_ << label;
        return label;
    };
    const auto text = [this](const QString& name, const QString& value) {
        QLabel* label = makeText(name, value, bodyContent_);
        texts_ << label;
        return label;
    };
    column->addSpacing(16);
    column->addWidget(text(QStringLiteral("gameDetailText"), game_.text));
    column->addSpacing(32);
    column->addWidget(heading(QStringLiteral("gameDetailBodyPartsHeading"),
                              u"▼ " + s.text__body_parts_on_this_app()));
    column->addWidget(text(QStringLiteral("gameDetailBodyParts"), bodyParts.join(u"、")));
    column->addSpacing(32);
    column->addWidget(
        heading(QStringLiteral("gameDetailMovesHeading"), u"▼ " + s.text__moves_on_this_app()));
    column->addWidget(text(QStringLiteral("gameDetailMoves"), moves.join(u'\n')));
    column->addSpacing(48);
    column->addWidget(
        heading(QStringLiteral("gameDetailCreditHeading"), u"■　" + s.label__credit()));
    column->addWidget(text(QStringLiteral("gameDetailCredit"), game_.credit()));
    // The trailing stretch keeps the sections at the top when they are shorter than the viewport.
    column->addStretch(1);
    body_->setWidget(bodyContent_);
    body_->installEventFilter(this);
    return body_;
}

// Returns early while the strip has no size, because the box the logo is requested at is derived
// from it.
void GameDetailModal::showLogo() {
    const QSize strip = header_->size();
    if (strip.isEmpty())
        return;
    std::optional<QImage> logo;
    bool loading = false;
    if (game_.logoUrl && !game_.logoUrl->isEmpty()) {
        // Centred between room for the cross on either side, inside the strip's height.
        const int inset = strip.width() - closeButton_->geometry().left();
        const QSize box(std::max(1, strip.width() - 2 * inset),
                        std::max(1, strip.height() - strip.height() / 5));
        // The request is made in device pixels so the cached image matches the screen. The pixmap
        // gets the same ratio back so it draws at box size.
        const qreal ratio = devicePixelRatioF();
        const JsonCacheManager::Lookup found = JsonCacheManager::instance().request(
            QUrl(*game_.logoUrl), box * ratio, Qt::KeepAspectRatio);
        if (found.status == JsonCacheManager::Lookup::Status::Ready && !found.image.isNull())
            logo = found.image;
        // While the cache is still loading, neither the logo nor the name shows, and imageReady
        // calls this again later.
        loading = found.status == JsonCacheManager::Lookup::Status::Loading;
    }
    if (logo) {
        QPixmap pixmap = QPixmap::fromImage(*logo);
        pixmap.setDevicePixelRatio(devicePixelRatioF());
        logo_->setPixmap(pixmap);
    }
    logo_->setVisible(logo.has_value());
    // The name stands in for a game without logo, and for a logo that cannot be had.
    name_->setVisible(!logo && !loading);
}

// For a strip 1000 by 200: buttonSide is clamp(120, 24, 56) = 56, iconSide is 37 and margin is 72.
// The cross then sits at (872, 72), inset is 128, and the middle rectangle is (128, 0, 744, 200).
void GameDetailModal::relayoutHeader() {
    const QSize strip = header_->size();
    const int buttonSide = std::clamp(strip.height() * 6 / 10, 24, 56);
    const int iconSide = std::clamp(buttonSide * 2 / 3, 18, 40);
    const int margin = std::max(8, (strip.height() - buttonSide) / 2);
    closeButton_->setGeometry(strip.width() - margin - buttonSide,
                              (strip.height() - buttonSide) / 2, buttonSide, buttonSide);
    // The icon and style sheet are rebuilt only when the icon size changes or no icon exists yet,
    // so repeated resizes at one height reuse the cross. A radius of half the side makes the hover
    // background a circle.
    if (closeButton_->iconSize().width() != iconSide || closeButton_->icon().isNull()) {
        closeButton_->setIconSize(QSize(iconSide, iconSide));
        closeButton_->setIcon(
            QIcon(IconFont::closeCross(iconSide, std::max(1.0, devicePixelRatioF()), Qt::white)));
        closeButton_->setStyleSheet(
            QStringLiteral(
                "QToolButton { border: none; border-radius: %1px; background: transparent; }"
                "QToolButton:hover { background: rgba(255, 255, 255, 36); }"
                "QToolButton:focus { background: rgba(255, 255, 255, 56); }"
                "QToolButton:pressed { background: rgba(255, 255, 255, 80); }")
                .arg(buttonSide / 2));
    }
    const int inset = strip.width() - closeButton_->geometry().left();
    // The logo and name share a rectangle centred between equal insets, which keeps them clear of
    // the cross.
    const QRect middle(inset, 0, std::max(0, strip.width() - 2 * inset), strip.height());
    logo_->setGeometry(middle);
    name_->setGeometry(middle);
    QFont font = name_->font();
    const int hostWidth = parentWidget() ? parentWidget()->width() : width();
    // The name uses the smaller of two fifths of the strip height and a fortieth of the host
    // width, but no less than 12 pixels. A strip 200 high in a host 1200 wide gives min(80, 30) =
    // 30.
    font.setPixelSize(std::max(12, std::min(strip.height() * 2 / 5, hostWidth / 40)));
    font.setWeight(QFont::DemiBold);
    name_->setFont(font);
    QPalette palette = name_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    name_->setPalette(palette);
    // The name is elided on the right to fit the middle rectangle.
    name_->setText(name_->fontMetrics().elidedText(game_.name, Qt::ElideRight, middle.width()));
    // showLogo runs last because its box depends on the cross's new geometry.
    showLogo();
}

// Each side margin is a tenth of the body width, and text is 1.8 % of the width, clamped to 13–20
// pixels. A body 900 wide gets 90-pixel margins, qRound(16.2) = 16-pixel text and 18-pixel bold
// headings.
void GameDetailModal::relayoutBody() {
    const int width = body_->width();
    const int side = width / 10;
    bodyContent_->layout()->setContentsMargins(side, 0, side, 24);
    const int pixelSize = std::clamp(qRound(width * 0.018), 13, 20);
    for (QLabel* label : std::as_const(texts_)) {
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        label->setFont(font);
        // An empty list still takes its line under the heading.
        label->setMinimumHeight(QFontMetrics(font).lineSpacing());
    }
    for (QLabel* label : std::as_const(headings_)) {
        QFont font = label->font();
        font.setPixelSize(pixelSize + 2);
        font.setWeight(QFont::Bold);
        label->setFont(font);
    }
}

void GameDetailModal::paintPanel(QPainter& painter, const QRectF& panel) {
    // The strip's rounded top corners are painted dark, not white under the dark strip: the
    // white edge would show as a light fringe around it.
    const qreal strip = header_->height();
    // The first clip lets the frame paint the panel only below the strip. The second limits the
    // rounded rectangle to the strip, so only the top corners are rounded and the strip's lower
    // edge stays straight. save and restore hand the painter back unchanged.
    painter.save();
    painter.setClipRect(
        QRectF(panel.left(), panel.top() + strip, panel.width(), panel.height() - strip));
    DialogFrame::paintPanel(painter, panel);
    painter.setClipRect(QRectF(panel.left(), panel.top(), panel.width(), strip));
    painter.setBrush(kHeaderColor);
    painter.drawRoundedRect(panel, kCornerRadius, kCornerRadius);
    painter.restore();
}

// Only resizes of the strip and the body are acted on here. Every event still goes to
// DialogFrame's filter, and its answer is returned.
bool GameDetailModal::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize) {
        if (watched == header_)
            relayoutHeader();
        else if (watched == body_)
            relayoutBody();
    }
    return DialogFrame::eventFilter(watched, event);
}

// The panel takes 80 % of each side and is centred: 1000 by 700 available gives an 800 by 560
// panel at (100, 70).
QRect GameDetailModal::panelRect(QSize available) const {
    const int w = qRound(available.width() * 0.8);
    const int h = qRound(available.height() * 0.8);
    return {(available.width() - w) / 2, (available.height() - h) / 2, w, h};
}

// The frame's dismissal goes through close, so it reaches closeEvent and emits closed like the
// cross does.
void GameDetailModal::dismiss() {
    close();
}

void GameDetailModal::closeEvent(QCloseEvent* event) {
    // closed_ makes a second close emit nothing. The event is always accepted, so a close is never
    // refused.
    if (!closed_) {
        closed_ = true;
        emit closed();
    }
    event->accept();
}
