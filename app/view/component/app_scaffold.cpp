/*
 * Lays out a screen as a column of an optional header, banner, criteria and update-bar slots,
 * followed by the content area, all inside a stack widget together with the menu bar. An
 * AppIndicator wraps that stack. Overlays come from process-wide factories: the platform update
 * bar is made in the constructor, while the notice list and the player dialog are built once,
 * either at first show into an already exposed window or queued after the window's first exposed
 * frame. Two resize paths keep the geometry right: resizeEvent for the header, indicator and
 * dialog, and a filter on the stack for the column, menu and notice list.
 */
#include "view/component/app_scaffold.h"

#include "view/component/app_indicator.h"
#include "view/component/app_menu_bar.h"
#include "view/component/my_app_bar.h"

#include <QEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Process-wide factory holders, empty until set; an empty factory means that overlay is not built.
AppScaffold::OverlayFactory& playerDialogFactory() {
    static AppScaffold::OverlayFactory factory;
    return factory;
}

AppScaffold::OverlayFactory& platformUpdateBarFactory() {
    static AppScaffold::OverlayFactory factory;
    return factory;
}

AppScaffold::OverlayFactory& noticeListFactory() {
    static AppScaffold::OverlayFactory factory;
    return factory;
}

// The Maximum vertical policy keeps a slot no taller than its hint, so an empty slot takes no room
// and the content area gets the stretch.
QWidget* makeSlot(const QString& name, QWidget* parent) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(name);
    auto* layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    slot->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return slot;
}
} // namespace

// Factories are read when a scaffold builds its overlays, so they must be set before the scaffolds
// that should use them.
void AppScaffold::setPlayerDialogFactory(OverlayFactory factory) {
    playerDialogFactory() = std::move(factory);
}

void AppScaffold::setPlatformUpdateBarFactory(OverlayFactory factory) {
    platformUpdateBarFactory() = std::move(factory);
}

void AppScaffold::setNoticeListFactory(OverlayFactory factory) {
    noticeListFactory() = std::move(factory);
}

// At least 80 px, otherwise 16% of the height: 400 gives 80 and 1000 gives 160.
int AppScaffold::headerHeightFor(int frameHeight) {
    return std::max(80, qRound(frameHeight * 0.16));
}

AppScaffold::AppScaffold(Fields fields, QWidget* content, QWidget* parent)
    : QWidget(parent), fields_(std::move(fields)), content_(content ? content : new QWidget) {
    setObjectName(QStringLiteral("appScaffold"));

    // The stack has no parent yet; the AppIndicator below takes it as its content and becomes its
    // parent.
    stack_ = new QWidget;
    stack_->setObjectName(QStringLiteral("scaffoldStack"));
    stack_->installEventFilter(this);
    column_ = new QWidget(stack_);
    column_->setObjectName(QStringLiteral("scaffoldColumn"));
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (fields_.showHeader) {
        appBar_ = new MyAppBar(fields_.hideAccountArea, fields_.title, fields_.subTitle,
                               headerHeightFor(0), column_);
        appBar_->setFixedHeight(appBar_->barHeight());
        column->addWidget(appBar_);
        bannerSlot_ = makeSlot(QStringLiteral("bannerSlot"), column_);
        column->addWidget(bannerSlot_);
        if (fields_.showCriteriaSection) {
            criteriaSlot_ = makeSlot(QStringLiteral("criteriaSectionSlot"), column_);
            column->addWidget(criteriaSlot_);
        }
        platformUpdateSlot_ = makeSlot(QStringLiteral("platformUpdateBarSlot"), column_);
        column->addWidget(platformUpdateSlot_);
        gameUpdateSlot_ = makeSlot(QStringLiteral("gameUpdateBarSlot"), column_);
        column->addWidget(gameUpdateSlot_);
    }

    contentArea_ = new QWidget(column_);
    contentArea_->setObjectName(QStringLiteral("contentArea"));
    contentArea_->setAutoFillBackground(true);
    QPalette palette = contentArea_->palette();
    palette.setColor(QPalette::Window, fields_.backgroundColor);
    contentArea_->setPalette(palette);
    auto* contentLayout = new QVBoxLayout(contentArea_);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(content_);
    column->addWidget(contentArea_, 1);

    menuBar_ = new AppMenuBar(stack_);
    // The indicator covers the whole scaffold, so its barrier dims the header and the menu as well
    // as the content.
    indicator_ = new AppIndicator(stack_, this);

    // Only scaffolds with a header have a slot for the platform update bar.
    if (platformUpdateSlot_ && platformUpdateBarFactory())
        setPlatformUpdateBar(platformUpdateBarFactory()(this));
}

void AppScaffold::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Runs once: it does nothing after the overlays exist or while a first-frame wait is armed.
    if (overlaysBuilt_ || firstFrameWindow_)
        return;
    QWindow* shownIn = window()->windowHandle();
    if (!shownIn || shownIn->isExposed()) {
        // A screen of a window already on screen: the overlays are there for its first frame,
        // which may need one (a dialog left open).
        buildOverlays();
        return;
    }
    // Otherwise the build waits for the window's expose event through eventFilter.
    firstFrameWindow_ = shownIn;
    shownIn->installEventFilter(this);
}

void AppScaffold::buildOverlays() {
    if (overlaysBuilt_)
        return;
    overlaysBuilt_ = true;
    // The window is no longer watched, and the guard above keeps a second queued call from
    // building twice.
    if (firstFrameWindow_)
        firstFrameWindow_->removeEventFilter(this);
    firstFrameWindow_ = nullptr;
    if (noticeListFactory())
        setNoticeList(noticeListFactory()(stack_));
    if (playerDialogFactory())
        setPlayerDialog(playerDialogFactory()(this));
}

// Clears the slot, deleting each widget already in it, then adds the new widget. Without the slot
// (no header, or criteria off) the widget is deleted.
void AppScaffold::fillSlot(QWidget* slot, QWidget* widget) {
    if (!slot) {
        delete widget;
        return;
    }
    QLayout* layout = slot->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (widget)
        layout->addWidget(widget);
}

void AppScaffold::setBanner(QWidget* widget) {
    fillSlot(bannerSlot_, widget);
}
void AppScaffold::setCriteriaSection(QWidget* widget) {
    fillSlot(criteriaSlot_, widget);
}
void AppScaffold::setPlatformUpdateBar(QWidget* widget) {
    fillSlot(platformUpdateSlot_, widget);
}
void AppScaffold::setGameUpdateBar(QWidget* widget) {
    fillSlot(gameUpdateSlot_, widget);
}

void AppScaffold::setNoticeList(QWidget* widget) {
    // The previous widget is deleted; the new one is parented to the stack, sized to it and raised
    // above the column and the menu.
    delete noticeList_;
    noticeList_ = widget;
    if (widget) {
        widget->setParent(stack_);
        widget->setGeometry(stack_->rect());
        widget->raise();
    }
}

void AppScaffold::setPlayerDialog(QWidget* widget) {
    delete playerDialog_;
    playerDialog_ = widget;
    if (widget) {
        widget->setParent(this);
        widget->setGeometry(rect());
        widget->raise();
    }
}

void AppScaffold::resizeEvent(QResizeEvent*) {
    relayout();
}

void AppScaffold::relayout() {
    if (appBar_) {
        // The header height, and with it the menu panel's top, follows the scaffold's height each
        // time it resizes.
        const int headerHeight = headerHeightFor(height());
        appBar_->setBarHeight(headerHeight);
        appBar_->setFixedHeight(headerHeight);
        menuBar_->setPanelTop(headerHeight);
    }
    indicator_->setGeometry(rect());
    if (playerDialog_)
        playerDialog_->setGeometry(rect());
}

void AppScaffold::relayoutStack() {
    const QRect area = stack_->rect();
    column_->setGeometry(area);
    menuBar_->setGeometry(area);
    if (noticeList_)
        noticeList_->setGeometry(area);
}

bool AppScaffold::eventFilter(QObject* watched, QEvent* event) {
    // The stack has no layout, so its children are sized here on each of its resizes.
    if (watched == stack_ && event->type() == QEvent::Resize)
        relayoutStack();
    if (watched == firstFrameWindow_ && event->type() == QEvent::Expose &&
        firstFrameWindow_->isExposed()) {
        // The window paints and shows its first frame while it handles this event; the overlays
        // are built right after.
        QMetaObject::invokeMethod(this, &AppScaffold::buildOverlays, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
