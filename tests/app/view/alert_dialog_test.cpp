// The in-window alert: its geometry over a 1280 x 720 window, the header, the ways it closes, the
// stacking of several alerts and what the screen below sees of it.

#include "support/async.h"
#include "support/paint_check.h"
#include "support/user_folders.h"
#include "utils.h"
#include "view/component/my_alert_dialog.h"
#include "view/component/overlay_host.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {
// Test data uses a negative number for "not given", so -1 becomes nullopt and the dialog falls
// back to its default size.
std::optional<int> optionalSize(int value) {
    return value < 0 ? std::nullopt : std::optional<int>(value);
}

// The helpers find the dialog's parts by object name; findChild gives null if a name is absent.
QWidget* panelOf(const MyAlertDialog* dialog) {
    return dialog->findChild<QWidget*>(QStringLiteral("alertPanel"));
}
QWidget* headerOf(const MyAlertDialog* dialog) {
    return dialog->findChild<QWidget*>(QStringLiteral("alertHeader"));
}
QLabel* titleOf(const MyAlertDialog* dialog) {
    return dialog->findChild<QLabel*>(QStringLiteral("alertTitle"));
}
QLabel* subTitleOf(const MyAlertDialog* dialog) {
    return dialog->findChild<QLabel*>(QStringLiteral("alertSubTitle"));
}
QToolButton* closeButtonOf(const MyAlertDialog* dialog) {
    return dialog->findChild<QToolButton*>(QStringLiteral("alertCloseButton"));
}

// The ways of trying to close an alert that the dismissal test runs through.
enum class Dismissal { CloseButton, BarrierClick, PanelClick, Escape, BarrierRightClick };
} // namespace

// Needed so QTest::addColumn<Dismissal> and QFETCH can carry the enum.
Q_DECLARE_METATYPE(Dismissal)

class AlertDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QWidget> host_;
    // page_, edit_ and button_ are children of host_, rebuilt by each init and deleted with it in
    // cleanup.
    QWidget* page_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QPushButton* button_ = nullptr;
    // Counts clicks that reach the page's button; it stays 0 while an alert lies over it.
    int buttonClicks_ = 0;

    // Only visible dialogs count, so a dialog that is hidden but still a child of the host is left
    // out.
    QList<MyAlertDialog*> openDialogs() const {
        QList<MyAlertDialog*> open;
        for (MyAlertDialog* dialog : host_->findChildren<MyAlertDialog*>())
            if (dialog->isVisible())
                open.append(dialog);
        return open;
    }

    // Clicks as a person would: through the window, so whatever lies on top gets the click.
    void clickAt(QPoint posInHost, Qt::MouseButton button = Qt::LeftButton) {
        // The click goes to the window handle at the point mapped into window coordinates, so Qt
        // picks the topmost widget there, unlike clicking a widget directly.
        QTest::mouseClick(host_->windowHandle(), button, {},
                          host_->mapTo(host_->window(), posInHost));
    }
    // Types into whatever has the keyboard focus of the window.
    void typeText(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(host_->windowHandle(), c.toLatin1());
    }
    // Clicks at the widget's centre through the window: if an alert covers the widget, the alert
    // gets the click instead.
    void clickOn(QWidget* widget) { clickAt(widget->mapTo(host_.get(), widget->rect().center())); }

    static QPoint centreOf(const QWidget* panel) { return panel->geometry().center(); }

private slots:
    void initTestCase() { TestSupport::useBuildAssets(); }

    // Each test starts with a fresh 1280 x 720 host whose page holds a line edit and a button; the
    // edit holds the focus, which the tests expect back once every alert has closed.
    void init() {
        host_ = std::make_unique<QWidget>();
        host_->setObjectName(QStringLiteral("host"));
        host_->resize(1280, 720);
        page_ = new QWidget(host_.get());
        page_->setObjectName(QStringLiteral("page"));
        auto* pageLayout = new QVBoxLayout(page_);
        edit_ = new QLineEdit(QStringLiteral("typed before"), page_);
        button_ = new QPushButton(QStringLiteral("Press"), page_);
        button_->setMinimumSize(200, 80);
        pageLayout->addWidget(edit_);
        pageLayout->addWidget(button_);
        auto* hostLayout = new QVBoxLayout(host_.get());
        hostLayout->setContentsMargins(0, 0, 0, 0);
        hostLayout->addWidget(page_);
        buttonClicks_ = 0;
        connect(button_, &QPushButton::clicked, this, [this] { ++buttonClicks_; });

        host_->show();
        // The window must be active before keys sent to its handle reach the focused widget.
        QApplication::setActiveWindow(host_.get());
        QVERIFY(QTest::qWaitForWindowActive(host_.get()));
        edit_->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), edit_);
    }

    // Deleting the host also deletes any alert still open on it.
    void cleanup() { host_.reset(); }

    // OverlayHost::of gives the window of any widget inside it, the window itself for the window,
    // and null for null; the alert then covers the whole host.
    void overlaysGoOnTheWindowOfTheContext() {
        QCOMPARE(OverlayHost::of(button_), host_.get());
        QCOMPARE(OverlayHost::of(host_.get()), host_.get());
        QCOMPARE(OverlayHost::of(nullptr), nullptr);

        MyAlertDialog* dialog = utils::showAlert(QStringLiteral("text"), button_);
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), host_.get());
        QCOMPARE(dialog->geometry(), host_->rect());
    }

    // Without a size the panel takes 90 % of the window: 1280 x 720 gives 1152 x 648 and 1000 x
    // 600 gives 900 x 540; a size larger than the window is cut down to the window.
    void geometry_data() {
        QTest::addColumn<QSize>("hostSize");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("expected");

        QTest::newRow("given size") << QSize(1280, 720) << 400 << 200 << QSize(400, 200);
        QTest::newRow("90 % of the window") << QSize(1280, 720) << -1 << -1 << QSize(1152, 648);
        QTest::newRow("only width given") << QSize(1280, 720) << 500 << -1 << QSize(500, 648);
        QTest::newRow("only height given") << QSize(1280, 720) << -1 << 300 << QSize(1152, 300);
        QTest::newRow("smaller window") << QSize(1000, 600) << -1 << -1 << QSize(900, 540);
        QTest::newRow("odd sizes") << QSize(1111, 777) << 333 << 211 << QSize(333, 211);
        QTest::newRow("larger than the window")
            << QSize(1280, 720) << 2000 << 900 << QSize(1280, 720);
    }

    void geometry() {
        QFETCH(QSize, hostSize);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, expected);
        host_->resize(hostSize);
        QTRY_COMPARE(host_->size(), hostSize);

        // Arguments: content, context widget, title, subtitle, width, height.
        MyAlertDialog* dialog =
            utils::showWidgetAlert(new QWidget, page_, QStringLiteral("Title"), std::nullopt,
                                   optionalSize(width), optionalSize(height));
        QVERIFY(dialog);
        QCOMPARE(dialog->geometry(), host_->rect());

        const QWidget* panel = panelOf(dialog);
        QCOMPARE(panel->size(), expected);
        // QRect centres round down, so a difference of one pixel still counts as centred.
        const QPoint offset = panel->geometry().center() - host_->rect().center();
        QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1, "panel not centred");

        // The header takes 2/14 of the panel's height: 200 gives qRound(28.57) = 29 and 648 gives
        // qRound(92.57) = 93.
        const int headerHeight = qRound(expected.height() * 2.0 / 14.0);
        QCOMPARE(headerOf(dialog)->geometry(), QRect(0, 0, expected.width(), headerHeight));
        // The body ends above the rounded corners.
        QCOMPARE(dialog->content()->geometry(),
                 QRect(0, headerHeight, expected.width(),
                       expected.height() - headerHeight - DialogFrame::kCornerRadius));
        QCOMPARE(dialog->content()->parentWidget(), panel);

        // The cross sits at the right end of the header, wholly inside it.
        const QToolButton* close = closeButtonOf(dialog);
        QVERIFY(close->isVisible());
        const QRect closeRect(close->mapTo(panel, QPoint(0, 0)), close->size());
        QVERIFY2(QRect(0, 0, expected.width(), headerHeight).contains(closeRect),
                 "close button outside the header");
        // Its left edge lies past the middle of the header, so the cross is on the right.
        QVERIFY(closeRect.left() > expected.width() / 2);
        QVERIFY(!close->icon().isNull());
    }

    void followsTheWindowSize_data() {
        QTest::addColumn<QSize>("newSize");
        QTest::newRow("smaller") << QSize(1000, 600);
        QTest::newRow("larger") << QSize(1600, 900);
        QTest::newRow("narrow and tall") << QSize(640, 800);
    }

    void followsTheWindowSize() {
        QFETCH(QSize, newSize);
        MyAlertDialog* dialog = utils::showWidgetAlert(new QWidget, page_, QStringLiteral("Title"),
                                                       QStringLiteral("Subtitle"));
        QCOMPARE(titleOf(dialog)->font().pixelSize(), 26); // 2 % of 1280
        // 1.5 % of 1280 is 19.2, rounded to 19.
        QCOMPARE(subTitleOf(dialog)->font().pixelSize(), 19);

        host_->resize(newSize);
        QTRY_COMPARE(dialog->geometry(), QRect(QPoint(0, 0), newSize));
        // With no size given the panel stays at 90 % after the resize: 640 x 800 gives 576 x 720.
        const QSize panelSize(qRound(newSize.width() * 0.9), qRound(newSize.height() * 0.9));
        QCOMPARE(panelOf(dialog)->size(), panelSize);
        const QPoint offset = panelOf(dialog)->geometry().center() - host_->rect().center();
        QVERIFY(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1);
        QCOMPARE(headerOf(dialog)->height(), qRound(panelSize.height() * 2.0 / 14.0));
        // At 1600 wide the title is 32 and the subtitle 24.
        QCOMPARE(titleOf(dialog)->font().pixelSize(), qRound(newSize.width() * 0.02));
        QCOMPARE(subTitleOf(dialog)->font().pixelSize(), qRound(newSize.width() * 0.015));
    }

    void titleAndSubtitle_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subTitle");
        QTest::newRow("both") << QStringLiteral("Facility Account Input")
                              << QStringLiteral("Please enter the necessary information");
        QTest::newRow("title only") << QStringLiteral("Please select language") << QString();
        QTest::newRow("subtitle only") << QString() << QStringLiteral("A note");
        QTest::newRow("neither") << QString() << QString();
    }

    void titleAndSubtitle() {
        QFETCH(QString, title);
        QFETCH(QString, subTitle);
        // A null QString in the data means "not passed", which is nullopt; QString() is null,
        // unlike an empty literal.
        const auto given = [](const QString& text) {
            return text.isNull() ? std::nullopt : std::optional<QString>(text);
        };
        MyAlertDialog* dialog =
            utils::showWidgetAlert(new QWidget, page_, given(title), given(subTitle));
        const QLabel* titleLabel = titleOf(dialog);
        const QLabel* subTitleLabel = subTitleOf(dialog);
        QTRY_COMPARE(titleLabel->isVisible(), !title.isNull());
        QCOMPARE(subTitleLabel->isVisible(), !subTitle.isNull());
        if (!title.isNull())
            QCOMPARE(titleLabel->text(), title);
        if (!subTitle.isNull())
            QCOMPARE(subTitleLabel->text(), subTitle);
        if (!title.isNull() && !subTitle.isNull())
            QCOMPARE(subTitleLabel->y() - titleLabel->geometry().bottom() - 1, 8);
        // The text block is centred in the header band.
        const QWidget* header = headerOf(dialog);
        for (const QLabel* label : {titleLabel, subTitleLabel}) {
            if (!label->isVisible())
                continue;
            const QRect inHeader(label->mapTo(header, QPoint(0, 0)), label->size());
            QVERIFY(header->rect().contains(inHeader));
        }
    }

    void longTitleIsElidedOnOneLine() {
        // Twenty repeats make a title far wider than the 600-pixel panel.
        const QString title = QStringLiteral("A very long title ").repeated(20).trimmed();
        MyAlertDialog* dialog =
            utils::showWidgetAlert(new QWidget, page_, title, QStringLiteral("Subtitle"), 600, 400);
        const QLabel* label = titleOf(dialog);
        // The shown text is a start of the title followed by U+2026, the ellipsis, it stays on one
        // line and fits the label, and the full title goes to the tool tip.
        QTRY_VERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->text().size() < title.size());
        QVERIFY(title.startsWith(label->text().chopped(1)));
        QVERIFY(!label->wordWrap());
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
        QCOMPARE(label->toolTip(), title);

        // The cross is not pushed out by the title.
        const QWidget* header = headerOf(dialog);
        const QToolButton* close = closeButtonOf(dialog);
        QVERIFY(header->rect().contains(QRect(close->mapTo(header, QPoint(0, 0)), close->size())));
        // The label's right edge ends at or before the cross.
        QVERIFY(label->mapTo(header, QPoint(label->width(), 0)).x() <= close->x());

        // A wider window enlarges the font of the fixed-width panel: the title is cut anew.
        const QString shownBefore = label->text();
        host_->resize(1600, 720);
        // 2 % of 1600 is 32; the panel stays 600 wide, so the larger font fits less text and the
        // title is cut at a new point.
        QTRY_COMPARE(label->font().pixelSize(), 32);
        QVERIFY(label->text() != shownBefore);
        QVERIFY(label->text().endsWith(QChar(0x2026)));
        QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= label->width());
    }

    void dismissal_data() {
        QTest::addColumn<Dismissal>("how");
        QTest::addColumn<bool>("closes");
        QTest::newRow("close button") << Dismissal::CloseButton << true;
        QTest::newRow("click on the barrier") << Dismissal::BarrierClick << true;
        QTest::newRow("click on the panel") << Dismissal::PanelClick << false;
        QTest::newRow("escape") << Dismissal::Escape << true;
        QTest::newRow("right click on the barrier") << Dismissal::BarrierRightClick << false;
    }

    // The default alert panel is 400 x 200, centred at left 440 on 1280, so besidePanel sits at x
    // = 220 on the barrier, at the height of the page's button. A click that went through the
    // barrier would press the button, which buttonClicks_ == 0 rules out in every case.
    void dismissal() {
        QFETCH(Dismissal, how);
        QFETCH(bool, closes);
        QPointer<MyAlertDialog> dialog = utils::showAlert(
            QStringLiteral("An error has occurred. Please try again later"), page_);
        QVERIFY(dialog);
        QSignalSpy closed(dialog.data(), &MyAlertDialog::closed);
        const QRect panel = panelOf(dialog)->geometry();
        // Beside the panel, right over the page's button.
        const QPoint besidePanel(panel.left() / 2,
                                 button_->mapTo(host_.get(), button_->rect().center()).y());
        QVERIFY(button_->geometry().contains(page_->mapFrom(host_.get(), besidePanel)));

        switch (how) {
        case Dismissal::CloseButton:
            // Sent straight to the cross, not through the window.
            QTest::mouseClick(closeButtonOf(dialog), Qt::LeftButton);
            break;
        case Dismissal::BarrierClick:
            clickAt(besidePanel);
            break;
        case Dismissal::PanelClick:
            clickAt(panel.center());
            // A second click near the panel's bottom-left corner, still inside the panel.
            clickAt(panel.topLeft() + QPoint(10, panel.height() - 10));
            break;
        case Dismissal::Escape:
            QTest::keyClick(host_->windowHandle(), Qt::Key_Escape);
            break;
        case Dismissal::BarrierRightClick:
            clickAt(besidePanel, Qt::RightButton);
            break;
        }

        if (closes) {
            // A closed alert is deleted, which empties the QPointer, and closed is emitted exactly
            // once.
            QTRY_VERIFY(dialog.isNull());
            QCOMPARE(closed.size(), 1);
        } else {
            // Leaves time for a close that should not happen to show up.
            QTest::qWait(50);
            QVERIFY(dialog);
            QVERIFY(dialog->isVisible());
            QCOMPARE(closed.size(), 0);
        }
        QCOMPARE(buttonClicks_, 0);
    }

    void closeActionRunsInsteadOfClosing() {
        int runs = 0;
        QPointer<MyAlertDialog> dialog;
        // The QPointer is captured by reference so the action sees the dialog once assigned. A
        // close action takes the place of closing on the cross: the first press only runs it, and
        // the action itself closes on the second.
        dialog = utils::showWidgetAlert(new QWidget, page_, QStringLiteral("Form"), std::nullopt,
                                        std::nullopt, std::nullopt, [&runs, &dialog] {
                                            // The second press finishes the form.
                                            if (++runs == 2)
                                                dialog->close();
                                        });
        QVERIFY(dialog);

        QTest::mouseClick(closeButtonOf(dialog), Qt::LeftButton);
        QCOMPARE(runs, 1);
        QTest::qWait(50);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());

        QTest::mouseClick(closeButtonOf(dialog), Qt::LeftButton);
        QCOMPARE(runs, 2);
        QTRY_VERIFY(dialog.isNull());

        // The barrier still closes a dialog with a close action, without running it.
        runs = 10;
        dialog = utils::showWidgetAlert(new QWidget, page_, std::nullopt, std::nullopt, 400, 200,
                                        [&runs] { ++runs; });
        // (20, 20) lies outside the 400 x 200 panel, which starts at (440, 260).
        clickAt(QPoint(20, 20));
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(runs, 10);
    }

    void alertsStackAndCloseOneByOne() {
        QPointer<MyAlertDialog> first = utils::showAlert(QStringLiteral("first"), page_);
        QPointer<MyAlertDialog> second = utils::showAlert(QStringLiteral("second"), page_);
        QVERIFY(first && second);
        QCOMPARE(openDialogs().size(), 2);

        const QPoint centre = host_->rect().center();
        // The later alert lies on top: the widget at the window's centre and the focus both belong
        // to it.
        QWidget* onTop = host_->childAt(centre);
        QVERIFY(onTop);
        QVERIFY(second->isAncestorOf(onTop));
        QVERIFY(second->isAncestorOf(QApplication::focusWidget()));

        // A click beside the top alert closes only that one.
        clickAt(QPoint(20, 20));
        QTRY_VERIFY(second.isNull());
        QVERIFY(first);
        QVERIFY(first->isVisible());
        // Once the top alert has gone, hit-testing and focus pass to the one below.
        QVERIFY(first->isAncestorOf(host_->childAt(centre)));
        QVERIFY(first->isAncestorOf(QApplication::focusWidget()));

        QTest::mouseClick(closeButtonOf(first), Qt::LeftButton);
        QTRY_VERIFY(first.isNull());
        QVERIFY(openDialogs().isEmpty());
        // With no alert left, focus goes back to the field that had it before.
        QCOMPARE(QApplication::focusWidget(), edit_);
        QCOMPARE(buttonClicks_, 0);
    }

    void screenBelowIsBlockedThenUnchanged() {
        // A full-size alert lies over both controls of the page.
        QPointer<MyAlertDialog> dialog =
            utils::showWidgetAlert(new QWidget, page_, QStringLiteral("Title"));
        QVERIFY(dialog);
        const QRect panel = panelOf(dialog)->geometry();
        QVERIFY(panel.contains(button_->mapTo(host_.get(), button_->rect().center())));
        QVERIFY(panel.contains(edit_->mapTo(host_.get(), edit_->rect().center())));
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));

        // Neither the pointer nor the keyboard reaches the screen below.
        clickOn(button_);
        clickOn(edit_);
        QCOMPARE(buttonClicks_, 0);
        QVERIFY(dialog);
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        // Typed keys go into the dialog, and Tab and Backtab keep the focus within it; the edit's
        // text stays as it was.
        typeText(QStringLiteral("xyz"));
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(host_->windowHandle(), Qt::Key_Tab);
            QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(host_->windowHandle(), Qt::Key_Backtab);
        QVERIFY(dialog->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(edit_->text(), QStringLiteral("typed before"));

        QTest::keyClick(host_->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(dialog.isNull());

        // After the close the same page widgets are still there, visible and enabled, and both the
        // keyboard and the pointer reach them again.
        QCOMPARE(host_->findChild<QWidget*>(QStringLiteral("page")), page_);
        for (QWidget* widget :
             {page_, static_cast<QWidget*>(edit_), static_cast<QWidget*>(button_)}) {
            QVERIFY(widget->isVisible());
            QVERIFY(widget->isEnabled());
        }
        QCOMPARE(edit_->text(), QStringLiteral("typed before"));
        QCOMPARE(QApplication::focusWidget(), edit_);
        typeText(QStringLiteral("!"));
        QCOMPARE(edit_->text(), QStringLiteral("typed before!"));
        clickOn(button_);
        QCOMPARE(buttonClicks_, 1);
    }

    void focusCyclesThroughTheContent() {
        auto* form = new QWidget;
        auto* layout = new QVBoxLayout(form);
        auto* name = new QLineEdit(form);
        auto* mail = new QLineEdit(form);
        layout->addWidget(name);
        layout->addWidget(mail);
        QPointer<MyAlertDialog> dialog =
            utils::showWidgetAlert(form, page_, QStringLiteral("Account Input"));
        // On opening, the focus goes to the first field of the content.
        QCOMPARE(QApplication::focusWidget(), name);

        typeText(QStringLiteral("Ann"));
        QCOMPARE(name->text(), QStringLiteral("Ann"));

        QToolButton* close = closeButtonOf(dialog);
        // The cross drawn without focus, to compare with how it looks once it has focus.
        const QImage crossWithoutFocus = close->grab().toImage();
        QList<QWidget*> visited;
        // Six Tabs go round the two fields and the cross, never leaving the dialog.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(host_->windowHandle(), Qt::Key_Tab);
            visited.append(QApplication::focusWidget());
            // One can see where the keyboard is.
            if (QApplication::focusWidget() == close)
                QVERIFY(close->grab().toImage() != crossWithoutFocus);
        }
        for (QWidget* widget : visited)
            QVERIFY(dialog->isAncestorOf(widget));
        QVERIFY(visited.contains(mail));
        QVERIFY(visited.contains(closeButtonOf(dialog)));
        QVERIFY(visited.contains(name));

        // Escape from a field closes the dialog too.
        QTest::keyClick(host_->windowHandle(), Qt::Key_Escape);
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(QApplication::focusWidget(), edit_);
    }

    // Scrolled content never leaves traces along the panel's rounded edges: what the window shows
    // after each step is what painting it afresh gives.
    void scrollingLeavesNoTrace_data() {
        QTest::addColumn<bool>("list");
        QTest::newRow("form in a scroll area") << false;
        QTest::newRow("list") << true;
    }

    void scrollingLeavesNoTrace() {
        QFETCH(bool, list);
        QAbstractScrollArea* scrolling = nullptr;
        // 80 rows or 40 labels are more than the panel holds, so the content has to scroll.
        if (list) {
            auto* rows = new QListWidget;
            rows->setFrameShape(QFrame::NoFrame);
            for (int i = 0; i < 80; ++i)
                rows->addItem(QStringLiteral("Player %1").arg(i));
            scrolling = rows;
        } else {
            auto* area = new QScrollArea;
            area->setWidgetResizable(true);
            area->setFrameShape(QFrame::NoFrame);
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            for (int i = 0; i < 40; ++i)
                layout->addWidget(new QLabel(QStringLiteral("Field %1").arg(i)));
            area->setWidget(column);
            scrolling = area;
        }
        MyAlertDialog* dialog = utils::showWidgetAlert(scrolling, page_, QStringLiteral("Form"),
                                                       QStringLiteral("Scrolls"));
        QVERIFY(dialog);
        // tracesAfterScrolling returns one description for each place where the window differs
        // from a fresh paint; an empty list means none.
        const QStringList traces =
            TestSupport::tracesAfterScrolling(host_.get(), scrolling, panelOf(dialog)->geometry());
        QVERIFY2(traces.isEmpty(), qPrintable(traces.join(u'\n')));
    }

    // showAlert uses a 400 x 200 panel without title or subtitle, and a centred, word-wrapped
    // label with 40-pixel side margins, which leaves 400 - 80 = 320 pixels for the text.
    void showAlertLaysOutTheText() {
        const QString text = QStringLiteral("An error has occurred. Please try again later");
        MyAlertDialog* dialog = utils::showAlert(text, page_);
        QVERIFY(dialog);
        QCOMPARE(panelOf(dialog)->size(), QSize(400, 200));
        QVERIFY(!titleOf(dialog)->isVisible());
        QVERIFY(!subTitleOf(dialog)->isVisible());

        auto* label = qobject_cast<QLabel*>(dialog->content());
        QVERIFY(label);
        QCOMPARE(label->text(), text);
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(label->wordWrap());
        QCOMPARE(label->contentsMargins().left(), 40);
        QCOMPARE(label->contentsMargins().right(), 40);
        QCOMPARE(label->contentsRect().width(), 400 - 80);
        // The whole text fits: wrapped inside the margins, not cut.
        const QRect needed = label->fontMetrics().boundingRect(
            label->contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, text);
        QVERIFY(label->contentsRect().contains(needed));
    }

    // Without a context no alert is made and null is returned; the given content is deleted, which
    // QTRY waits for, and the focus does not move.
    void withoutContextNothingIsShown() {
        QVERIFY(!utils::showAlert(QStringLiteral("text"), nullptr));
        QPointer<QWidget> content = new QWidget;
        QVERIFY(!utils::showWidgetAlert(content, nullptr, QStringLiteral("Title")));
        QTRY_VERIFY(content.isNull());
        QVERIFY(host_->findChildren<MyAlertDialog*>().isEmpty());
        QCOMPARE(QApplication::focusWidget(), edit_);
    }

    void closeActionFailureStaysInTheDialog() {
        QPointer<MyAlertDialog> dialog =
            utils::showWidgetAlert(new QWidget, page_, std::nullopt, std::nullopt, std::nullopt,
                                   std::nullopt, [] { throw std::runtime_error("form failed"); });
        QStringList reported;
        // The close action's exception goes to the Async failure handler exactly once and the
        // dialog stays open; the handler is cleared right after so that later tests do not report
        // into this list.
        Async::setFailureHandler(
            [&reported](std::exception_ptr error) { reported << Async::describe(error); });
        QTest::mouseClick(closeButtonOf(dialog), Qt::LeftButton);
        Async::setFailureHandler({});
        QCOMPARE(reported.size(), 1);
        QVERIFY(reported.constFirst().contains(QStringLiteral("form failed")));
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
    }

    void spacer_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("both") << 24 << 8;
        QTest::newRow("horizontal only") << 16 << 0;
        QTest::newRow("vertical only") << 0 << 40;
    }

    void spacer() {
        QFETCH(int, width);
        QFETCH(int, height);
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* before = new QLabel(QStringLiteral("a"), &row);
        // A spacer is a widget of fixed size, minimum equal to maximum, so the layout gives it
        // exactly the size asked for.
        QWidget* gap = utils::spacer(width, height);
        layout->addWidget(before);
        layout->addWidget(gap);
        layout->addStretch();
        row.resize(400, 200);
        row.show();
        QCOMPARE(gap->size(), QSize(width, height));
        QCOMPARE(gap->minimumSize(), gap->maximumSize());

        // Without arguments the spacer is fixed at 0 x 0.
        std::unique_ptr<QWidget> plain(utils::spacer());
        QCOMPARE(plain->minimumSize(), QSize(0, 0));
        QCOMPARE(plain->maximumSize(), QSize(0, 0));
    }
};

QTEST_MAIN(AlertDialogTest)
#include "alert_dialog_test.moc"
